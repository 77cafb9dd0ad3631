// apply: scan, compare with the plan, send what differs in rounds verified
// by a rescan (the core's ApplyDriver, as the plan dialog runs them), print
// the statuses and write the report.
#include "cli/cmd_apply.h"

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/session.h"
#include "core/discovery/scanrange.h"
#include "core/plan/applydriver.h"
#include "core/plan/planread.h"

#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

#include <climits>
#include <deque>

namespace quenzal::cli {

namespace {

// The site as quenzal-cli sees it: the session's sockets and its scan, which
// blocks in an event loop of its own; the driver's pauses and waits run in
// the command's.
class CliSite : public ApplySite
{
public:
    CliSite(Session &session, const ApplyOptions &o)
        : m_session(session)
        , m_o(o)
    {
        // Answers that come outside the session's scan (those of the planned
        // addresses beyond the range) go to the driver; the scan takes its
        // own.
        QObject::connect(&m_session.transport(), &UdpTransport::datagramsReady, &m_context, [this] { drain(); });
    }

    ApplyDriver *driver = nullptr;
    int failed = ExitOk; // the exit code of a scan that did not count

    void startScan() override
    {
        // Not inside the driver's call: the scan runs its own loop.
        QTimer::singleShot(0, &m_context, [this] { runScan(); });
    }
    std::vector<QHostAddress> plannedBeyondRange(const std::vector<PlanEntry> &plan) override
    {
        return m_o.scan.wan ? planAddressesBeyondRange(m_o.scan.range, m_o.scan.count, plan)
                            : std::vector<QHostAddress>();
    }
    bool send(const QByteArray &bytes, const QHostAddress &to, QString *why) override
    {
        return m_o.scan.wan ? m_session.sendWan(bytes, to, why) : m_session.sendLan(bytes, why);
    }
    SingleTerminalPacket packet() const override { return m_session.packet(); }
    bool scanUsable() override
    {
        // Replies lost while the planned addresses were asked count as the
        // scan's: the run must not take a terminal for missing that answered
        // into a full queue.
        m_scanned.dropped += m_session.transport().dropped() - m_droppedAfterScan;
        m_scanned.systemDropped += m_session.transport().systemDropped() - m_systemDroppedAfterScan;
        reportLosses(m_scanned);
        if ((failed = scanOutcome(m_scanned, m_o.scan)))
            return false;
        if (m_session.sendFailures() > m_sendFailuresAfterScan) {
            printError(QStringLiteral("%1 queries could not be sent (%2)")
                           .arg(m_session.sendFailures() - m_sendFailuresAfterScan)
                           .arg(m_session.lastSendError()));
            failed = ExitFailure;
            return false;
        }
        return true;
    }

private:
    void runScan()
    {
        m_inScan = true;
        m_scanned = m_session.scan(m_o.scan);
        m_inScan = false;
        m_droppedAfterScan = m_session.transport().dropped();
        m_systemDroppedAfterScan = m_session.transport().systemDropped();
        m_sendFailuresAfterScan = m_session.sendFailures();
        for (const TerminalTexts &record : inArrivalOrder(m_scanned))
            driver->reply(record);
        if (m_scanned.sendFailures == 0)
            driver->queriesSent();
        driver->scanEnded();
    }

    void drain()
    {
        if (m_inScan)
            return;
        const UdpTransport::Socket mode = m_o.scan.wan ? UdpTransport::Wan : UdpTransport::Lan;
        std::deque<UdpTransport::Datagram> batch;
        m_session.transport().take(batch, INT_MAX);
        for (const UdpTransport::Datagram &d : batch)
            if (d.source == mode && isStatusReply(d.data))
                driver->reply(decodeStatusReply(d.data).texts);
    }

    Session &m_session;
    const ApplyOptions &m_o;
    QObject m_context;
    bool m_inScan = false;
    ScanResult m_scanned;
    quint64 m_droppedAfterScan = 0;
    quint64 m_systemDroppedAfterScan = 0;
    int m_sendFailuresAfterScan = 0;
};

bool writeReport(const std::vector<ApplyRow> &rows, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(applyReport(rows, path)) < 0 || !file.commit()) {
        printError(QStringLiteral("cannot write the report %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int runApply(const ApplyOptions &o)
{
    const PlanReadResult plan = o.database.isEmpty() ? readPlanFile(o.plan) : readPlanDatabase(o.database);
    if (!plan.ok) {
        printError(plan.error + QStringLiteral("; nothing sent"));
        return ExitUsage;
    }
    Session session;
    if (!session.open(o.scan.wan, o.scan.interface))
        return ExitFailure;
    CliSite site(session, o);
    ApplyDriver driver(&site, plan.entries, o.scan.wan, int(o.scan.waitMs));
    site.driver = &driver;
    bool sendFailed = false;
    QObject::connect(&driver, &ApplyDriver::sendFailed, &driver, [&sendFailed](const QString &mac, const QString &why) {
        printError(QStringLiteral("a command to %1 could not be sent: %2").arg(mac, why));
        sendFailed = true;
    });
    QEventLoop loop;
    QObject::connect(&driver, &ApplyDriver::compared, &loop, &QEventLoop::quit);
    QObject::connect(&driver, &ApplyDriver::finished, &loop, &QEventLoop::quit);
    driver.dryRun();
    if (driver.running())
        loop.exec();
    if (driver.scanFailed())
        return site.failed;
    const PlanRun &run = driver.run();
    const PlanComparison &first = run.first();
    if (!first.problems && !o.dryRun) {
        driver.apply();
        if (driver.running())
            loop.exec();
    }

    const std::vector<ApplyRow> rows = run.rows(o.dryRun);
    if (!writeOut(applyOutput(rows, o.scan.format == Format::Json)))
        return ExitFailure; // said by finishOutput()
    printNote(QStringLiteral("%1 planned, %2 replies: %3; %4 datagrams sent in %5 round(s), %6 scan(s)")
                  .arg(plan.entries.size())
                  .arg(driver.records().size())
                  .arg(applySummary(rows))
                  .arg(driver.datagrams())
                  .arg(run.rounds())
                  .arg(driver.scans()));
    if (!o.report.isEmpty() && !writeReport(rows, o.report))
        return ExitFailure;
    if (driver.scanFailed())
        return site.failed;
    if (sendFailed)
        return ExitFailure;
    if (first.problems)
        return ExitDifferences;
    if (o.dryRun)
        return ExitOk;
    QStringList notVerified;
    for (size_t i = 0; i < plan.entries.size(); ++i)
        if (rows[i].status != PlanStatus::Ok)
            notVerified << rows[i].row.mac;
    if (notVerified.isEmpty())
        return ExitOk;
    printError(QStringLiteral("not on the plan: %1").arg(notVerified.join(QStringLiteral(", "))));
    return ExitNotVerified;
}

} // namespace quenzal::cli
