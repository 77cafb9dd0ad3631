// The diagnosis's verdict (which row speaks for the run) and the checks it
// makes on the replies: subnets, the host's own address, shared values.
#include "core/diagnosis/diagnosis.h"

#include <QTest>

using namespace quenzal;

// Registers CheckStatus as a metatype, so it can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(quenzal::CheckStatus)

namespace {

// Only the ID, IP and MAC columns are filled; the reply checks below read nothing else.
TerminalTexts terminal(const char *id, const char *ip, const char *mac)
{
    TerminalTexts t;
    t[ColId] = QString::fromLatin1(id);
    t[ColIp] = QString::fromLatin1(ip);
    t[ColMac] = QString::fromLatin1(mac);
    return t;
}

// "name=status" items, the rest of checkNames() ok.
std::vector<CheckResult> rows(const QStringList &items)
{
    std::vector<CheckResult> out;
    // Every check starts as Ok with the detail "<name> detail" and no fix, so verdict can predict
    // the text of whichever row wins.
    for (const QString &name : checkNames())
        out.push_back(CheckResult { name, CheckStatus::Ok, name + QStringLiteral(" detail"), QString() });
    for (const QString &item : items) {
        // "lan=fail" splits into ["lan", "fail"]. Any status other than fail or warn becomes Skip,
        // and every listed item gets the fix "<name> fix", even a skip. A name missing from
        // checkNames() changes nothing.
        const QStringList kv = item.split(QLatin1Char('='));
        for (CheckResult &c : out) {
            if (c.check != kv.at(0))
                continue;
            c.status = kv.at(1) == QLatin1String("fail") ? CheckStatus::Fail
                : kv.at(1) == QLatin1String("warn")      ? CheckStatus::Warn
                                                         : CheckStatus::Skip;
            c.fix = c.check + QStringLiteral(" fix");
        }
    }
    return out;
}

QNetworkAddressEntry subnet(const char *ip, int prefix)
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(QString::fromLatin1(ip)));
    e.setPrefixLength(prefix);
    return e;
}

} // namespace

class TestDiagnosisChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Among failures, the rows expect this order: interface, firewall, other-interfaces, wan,
    // own-address, then lan. Any failure beats every warning, and among warnings the order is
    // subnet, duplicates, then loss ahead of the rest, such as wan.
    void verdict_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("check"); // empty: discovery works
        QTest::addColumn<CheckStatus>("status");
        QTest::newRow("all ok") << QStringList() << QString() << CheckStatus::Ok;
        // Skipped checks alone still count as a working discovery.
        QTest::newRow("skips only") << QStringList { QStringLiteral("wan=skip"), QStringLiteral("firewall=skip") }
                                    << QString() << CheckStatus::Ok;
        QTest::newRow("interface before everything") << QStringList { QStringLiteral("lan=fail"),
            QStringLiteral("ports=fail"), QStringLiteral("interface=fail") }
                                                     << QStringLiteral("interface") << CheckStatus::Fail;
        QTest::newRow("firewall before other-interfaces and lan") << QStringList { QStringLiteral("lan=fail"),
            QStringLiteral("other-interfaces=fail"), QStringLiteral("firewall=fail") }
                                                                  << QStringLiteral("firewall") << CheckStatus::Fail;
        QTest::newRow("other-interfaces before wan") << QStringList { QStringLiteral("wan=fail"),
            QStringLiteral("other-interfaces=fail"), QStringLiteral("lan=fail") }
                                                     << QStringLiteral("other-interfaces") << CheckStatus::Fail;
        QTest::newRow("wan before own-address and lan") << QStringList { QStringLiteral("lan=fail"),
            QStringLiteral("own-address=fail"), QStringLiteral("wan=fail") }
                                                        << QStringLiteral("wan") << CheckStatus::Fail;
        QTest::newRow("own-address before lan")
            << QStringList { QStringLiteral("lan=fail"), QStringLiteral("own-address=fail") }
            << QStringLiteral("own-address") << CheckStatus::Fail;
        QTest::newRow("a failure before any warning")
            << QStringList { QStringLiteral("subnet=warn"), QStringLiteral("lan=fail") } << QStringLiteral("lan")
            << CheckStatus::Fail;
        QTest::newRow("subnet first of the warnings") << QStringList { QStringLiteral("loss=warn"),
            QStringLiteral("duplicates=warn"), QStringLiteral("subnet=warn") }
                                                      << QStringLiteral("subnet") << CheckStatus::Warn;
        QTest::newRow("duplicates before loss")
            << QStringList { QStringLiteral("loss=warn"), QStringLiteral("duplicates=warn") }
            << QStringLiteral("duplicates") << CheckStatus::Warn;
        QTest::newRow("other warnings after those")
            << QStringList { QStringLiteral("wan=warn"), QStringLiteral("loss=warn") } << QStringLiteral("loss")
            << CheckStatus::Warn;
    }

    void verdict()
    {
        QFETCH(QStringList, statuses);
        QFETCH(QString, check);
        QFETCH(CheckStatus, status);
        // The interface name "eth1" and the count 7 must both appear in the success text.
        const DiagnosisVerdict v = verdictOf(rows(statuses), QStringLiteral("eth1"), 7);
        QCOMPARE(v.check, check);
        QCOMPARE(v.status, status);
        if (check.isEmpty()) {
            QCOMPARE(v.text, QStringLiteral("discovery works: 7 terminals answer on eth1"));
            QVERIFY(v.fix.isEmpty());
        } else {
            // A failing or warning verdict copies the winning row's detail and fix, as built by
            // rows().
            QCOMPARE(v.text, check + QStringLiteral(" detail"));
            QCOMPARE(v.fix, check + QStringLiteral(" fix"));
        }
    }

    void replyChecks_data()
    {
        QTest::addColumn<std::vector<TerminalTexts>>("terminals");
        QTest::addColumn<QString>("check");
        QTest::addColumn<CheckStatus>("status");
        QTest::addColumn<QString>("detailHas");

        const std::vector<TerminalTexts> none;
        const std::vector<TerminalTexts> inside { terminal("001", "192.168.001.010", "02:00:00:00:00:01"),
            terminal("002", "192.168.1.11", "02:00:00:00:00:02") };
        std::vector<TerminalTexts> outside = inside;
        outside.push_back(terminal("003", "010.005.000.009", "02:00:00:00:00:03"));
        outside.push_back(terminal("004", "10.5.0.7", "02:00:00:00:00:04"));
        std::vector<TerminalTexts> own = inside;
        own.push_back(terminal("009", "192.168.001.002", "02:00:00:00:00:09"));
        std::vector<TerminalTexts> shared = inside;
        // This record reuses ID 001 of the first terminal and the MAC of the second with a new IP,
        // giving two that share an ID, none an IP and two a MAC.
        shared.push_back(terminal("001", "192.168.1.12", "02:00:00:00:00:02"));

        // A row with no terminals is added for each reply check, and each of them must Skip.
        for (const char *check : { "subnet", "own-address", "duplicates" })
            QTest::addRow("%s, nobody answered", check)
                << none << QString::fromLatin1(check) << CheckStatus::Skip << QStringLiteral("no terminal answered");
        QTest::newRow("subnet, all inside") << inside << QStringLiteral("subnet") << CheckStatus::Ok
                                            << QStringLiteral("all 2 terminals in 192.168.1.0/24");
        QTest::newRow("subnet, two outside, padded or not")
            << outside << QStringLiteral("subnet") << CheckStatus::Warn
            << QStringLiteral("2 of 4 terminals outside 192.168.1.0/24: 10.5.0.7 to 10.5.0.9");
        QTest::newRow("own-address, none")
            << inside << QStringLiteral("own-address") << CheckStatus::Ok << QStringLiteral("no terminal uses");
        QTest::newRow("own-address, the host's") << own << QStringLiteral("own-address") << CheckStatus::Fail
                                                 << QStringLiteral("02:00:00:00:00:09 (ID 009) uses 192.168.1.2");
        QTest::newRow("duplicates, none")
            << inside << QStringLiteral("duplicates") << CheckStatus::Ok << QStringLiteral("none shares");
        QTest::newRow("duplicates, an ID and a MAC")
            << shared << QStringLiteral("duplicates") << CheckStatus::Warn
            << QStringLiteral("2 terminals share an ID, 0 an IP, 2 a MAC (ID 001)");
    }

    void replyChecks()
    {
        QFETCH(std::vector<TerminalTexts>, terminals);
        QFETCH(QString, check);
        QFETCH(CheckStatus, status);
        QFETCH(QString, detailHas);
        CheckResult r;
        if (check == QLatin1String("subnet"))
            r = subnetCheck(terminals, { subnet("192.168.1.2", 24) });
        else if (check == QLatin1String("own-address"))
            r = ownAddressCheck(terminals, { QHostAddress(QStringLiteral("192.168.1.2")) });
        else
            r = duplicatesCheck(terminals);
        QCOMPARE(r.check, check);
        QCOMPARE(r.status, status);
        // Checks only a part of the detail, and prints the whole detail when it is missing.
        QVERIFY2(r.detail.contains(detailHas), qPrintable(r.detail));
        // A row that asks for action says which.
        QCOMPARE(r.fix.isEmpty(), status == CheckStatus::Ok || status == CheckStatus::Skip);
    }
};

// Builds a main with a QCoreApplication, since these checks need no GUI.
QTEST_GUILESS_MAIN(TestDiagnosisChecks)
#include "tst_diagnosischecks.moc"
