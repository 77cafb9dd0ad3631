// The apply driver on a scripted site, on a real event loop: the rules the
// CLI and the window share. A send that fails still gets a rescan (the rows
// describe the site as it is) and no round after it; the planned addresses
// beyond the WAN range are asked after the scan's own queries, in batches,
// and their answers are waited for; a rescan that hears fewer terminals is
// made again; a cancel leaves the rest of the round out; a scan the site
// finds unusable ends the run.
#include <QtTest>

#include "core/plan/applydriver.h"
#include "core/plan/planread.h"
#include "plantestdata.h"

#include <QSignalSpy>

using namespace quenzal;

namespace {

// A site whose scans answer with scripted records, one list per scan (the
// last one repeats), and whose sends succeed unless told otherwise.
class ScriptedSite : public ApplySite
{
public:
    ApplyDriver *driver = nullptr;
    std::vector<std::vector<TerminalTexts>> scans;
    std::vector<QHostAddress> beyond;
    std::vector<TerminalTexts> beyondAnswers; // come after the last beyond query
    bool sendsFail = false;
    bool usable = true;
    int scansStarted = 0;
    std::vector<QHostAddress> sentTo;
    int commands = 0;

    void startScan() override
    {
        const std::vector<TerminalTexts> records = scans.at(std::min(size_t(scansStarted), scans.size() - 1));
        ++scansStarted;
        QTimer::singleShot(1, &m_context, [this, records] {
            for (const TerminalTexts &r : records)
                driver->reply(r);
            driver->queriesSent();
            QTimer::singleShot(5, &m_context, [this] { driver->scanEnded(); });
        });
    }
    std::vector<QHostAddress> plannedBeyondRange(const std::vector<PlanEntry> &) override { return beyond; }
    bool send(const QByteArray &bytes, const QHostAddress &to, QString *why) override
    {
        if (bytes.size() > 1 && quint8(bytes[1]) == SingleTerminalPacket::KindQuery) {
            sentTo.push_back(to);
            if (sentTo.size() == beyond.size())
                QTimer::singleShot(20, &m_context, [this] {
                    for (const TerminalTexts &r : beyondAnswers)
                        driver->reply(r);
                });
            return true;
        }
        ++commands;
        if (sendsFail && why)
            *why = QStringLiteral("Network is unreachable");
        return !sendsFail;
    }
    SingleTerminalPacket packet() const override
    {
        SingleTerminalPacket p;
        p.writeStartupBytes();
        return p;
    }
    bool scanUsable() override { return usable; }

private:
    QObject m_context;
};

std::vector<PlanEntry> planOf(const char *csv)
{
    const PlanReadResult read = readPlanCsv(csv);
    return read.entries;
}

const QString Net(QStringLiteral(" 255.255.0.0 0.0.0.0 0.0.0.0"));

QString record(const char *mac, int id, const char *ip)
{
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(mac)).arg(id).arg(QLatin1String(ip)) + Net;
}

// Runs the dry run and, unless it found problems, the rounds.
bool runToEnd(ApplyDriver &driver, bool cancelAtFirstProgress = false)
{
    QSignalSpy compared(&driver, &ApplyDriver::compared);
    driver.dryRun();
    if (!compared.wait(5000))
        return false;
    if (driver.scanFailed() || driver.run().first().problems)
        return true;
    QSignalSpy finished(&driver, &ApplyDriver::finished);
    if (cancelAtFirstProgress)
        QObject::connect(&driver, &ApplyDriver::progress, &driver, [&driver](int, int sent, int) {
            if (sent > 0)
                driver.cancel();
        });
    driver.apply();
    return finished.count() > 0 || finished.wait(5000);
}

} // namespace

class TestApplyDriver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedSendStillRescans()
    {
        ScriptedSite site;
        site.sendsFail = true;
        const QString before = record("02:00:00:00:00:01", 1, "10.0.0.1") + QLatin1Char(';')
            + record("02:00:00:00:00:02", 2, "10.0.0.2");
        site.scans = { scanOf(before) };
        ApplyDriver driver(&site, planOf("mac,id\n02:00:00:00:00:01,11\n02:00:00:00:00:02,12\n"), false, 50);
        site.driver = &driver;
        QSignalSpy failed(&driver, &ApplyDriver::sendFailed);
        QVERIFY(runToEnd(driver));
        QCOMPARE(failed.count(), 2);
        QCOMPARE(failed.first().at(1).toString(), QStringLiteral("Network is unreachable"));
        QCOMPARE(driver.run().rounds(), 1);
        QCOMPARE(site.scansStarted, 2); // the dry run's and the rescan after the failures
        QCOMPARE(driver.failedRows(), (QSet<int> { 0, 1 }));
        QCOMPARE(driver.run().last().rows.size(), size_t(2));
    }

    void beyondRangeAskedAndWaitedFor()
    {
        // 20 addresses: two batches; the answer comes 20 ms after the last
        // query, within the wait.
        ScriptedSite site;
        for (int i = 0; i < 20; ++i)
            site.beyond.push_back(QHostAddress(quint32(0x0A010000 + i)));
        site.scans = { scanOf(record("02:00:00:00:00:01", 1, "10.0.0.1")) };
        site.beyondAnswers = scanOf(record("02:00:00:00:00:02", 2, "10.1.0.19"));
        ApplyDriver driver(&site, planOf("mac,id\n02:00:00:00:00:01,1\n02:00:00:00:00:02,2\n"), true, 200);
        site.driver = &driver;
        QVERIFY(runToEnd(driver));
        QCOMPARE(site.sentTo, site.beyond);
        QCOMPARE(driver.records().size(), size_t(2));
        QCOMPARE(driver.run().first().rows.at(1).status, PlanStatus::Ok);
        QCOMPARE(site.commands, 0);
    }

    void quieterRescanMadeAgain()
    {
        // The first rescan hears one of two terminals; the second hears both.
        ScriptedSite site;
        const QString one = record("02:00:00:00:00:01", 11, "10.0.0.1");
        const QString both = one + QLatin1Char(';') + record("02:00:00:00:00:02", 2, "10.0.0.2");
        site.scans = { scanOf(record("02:00:00:00:00:01", 1, "10.0.0.1") + QLatin1Char(';')
                           + record("02:00:00:00:00:02", 2, "10.0.0.2")),
            scanOf(one), scanOf(both) };
        ApplyDriver driver(&site, planOf("mac,id\n02:00:00:00:00:01,11\n"), false, 50);
        site.driver = &driver;
        QVERIFY(runToEnd(driver));
        QCOMPARE(site.scansStarted, 3);
        QCOMPARE(driver.run().rounds(), 1);
        QCOMPARE(driver.records().size(), size_t(2));
    }

    void cancelLeavesTheRestOut()
    {
        // Twenty terminals to move: the cancel comes with the first batch's
        // progress; the terminals after it are skipped, and a rescan follows.
        ScriptedSite site;
        QString scan;
        QByteArray plan("mac,id\n");
        for (int i = 1; i <= 20; ++i) {
            const QByteArray mac = QStringLiteral("02:00:00:00:00:%1").arg(i, 2, 16, QLatin1Char('0')).toLatin1();
            scan += record(mac.constData(), i, "10.0.0.1") + QLatin1Char(';');
            plan += mac + ',' + QByteArray::number(100 + i) + '\n';
        }
        site.scans = { scanOf(scan) };
        ApplyDriver driver(&site, planOf(plan.constData()), false, 50);
        site.driver = &driver;
        QVERIFY(runToEnd(driver, true));
        QVERIFY(driver.cancelled());
        QCOMPARE(site.commands, PlanRun::SendBatch);
        QCOMPARE(driver.skippedRows().size(), 20 - PlanRun::SendBatch);
        QCOMPARE(site.scansStarted, 2);
    }

    void unusableScanEndsTheRun()
    {
        ScriptedSite site;
        site.usable = false;
        site.scans = { scanOf(record("02:00:00:00:00:01", 1, "10.0.0.1")) };
        ApplyDriver driver(&site, planOf("mac,id\n02:00:00:00:00:01,11\n"), false, 50);
        site.driver = &driver;
        QVERIFY(runToEnd(driver));
        QVERIFY(driver.scanFailed());
        driver.apply();
        QVERIFY(!driver.running());
        QCOMPARE(site.commands, 0);
    }
};

QTEST_GUILESS_MAIN(TestApplyDriver)
#include "tst_applydriver.moc"
