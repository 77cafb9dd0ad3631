#pragma once
// An apply on a real site, one driver for quenzal-cli's `apply` and the plan
// dialog: the scans (on the WAN with the planned addresses beyond the range),
// the sends of each round in batches of PlanRun::SendBatch,
// PlanRun::SendPauseMs apart, the rescans (made again, up to
// PlanRun::VerifyScans per round, while they hear fewer replies than the
// first scan), a cancel that stops between terminals, and the rule that a
// send that failed ends the rounds after a rescan. It runs on the event loop
// of its thread and never blocks it.
//
// The site (ApplySite) is the caller's sockets and scan: the CLI's session
// or the main window. The records of a scan are the status replies the site
// hands to reply() while the scan runs, in arrival order, whatever a list
// shows of them.
//
//   ApplyDriver driver(&site, plan);
//   driver.dryRun();     // a scan and the first comparison: compared()
//   driver.apply();      // the rounds: finished()
#include "core/plan/planrun.h"
#include "core/transport/packets.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>

namespace quenzal {

class ApplySite
{
public:
    virtual ~ApplySite() = default;
    // Starts a scan of the site (the LAN query, or the queries to the WAN
    // range). While it runs the site hands each status reply to
    // ApplyDriver::reply(); it calls queriesSent() once its own queries are
    // out and scanEnded() once the replies have stopped.
    virtual void startScan() = 0;
    // WAN: the planned addresses outside the range the scan asks, each to be
    // queried too (a terminal that took its planned IP answers there).
    virtual std::vector<QHostAddress> plannedBeyondRange(const std::vector<PlanEntry> &plan) = 0;
    // Sends one datagram: on the LAN to the group, on the WAN to `to`. False,
    // with why, when it did not leave.
    virtual bool send(const QByteArray &bytes, const QHostAddress &to, QString *why) = 0;
    // The packet the site writes its commands into.
    virtual SingleTerminalPacket packet() const = 0;
    // Once a scan's replies (the beyond addresses' included) have stopped:
    // false when the scan does not count (the site says why), which ends the
    // run.
    virtual bool scanUsable() { return true; }
};

class ApplyDriver : public QObject
{
    Q_OBJECT

public:
    // `beyondWaitMs`: how long the answers of the planned addresses beyond
    // the range are waited for after the last of those queries or answers.
    ApplyDriver(ApplySite *site, std::vector<PlanEntry> plan, bool wan, int beyondWaitMs, QObject *parent = nullptr);

    // A scan and the first comparison; compared() when it is there.
    void dryRun();
    // The rounds, after a dry run without problems; finished() at the end.
    void apply();
    // Stops the rounds between terminals (nothing while a dry run scans).
    void cancel();

    // From the site, during its scan.
    void reply(const TerminalTexts &record);
    // Another scan began over the site's own (a user's): the replies so far
    // are forgotten, the new scan's count.
    void scanRestarted();
    void queriesSent();
    void scanEnded();

    bool running() const { return m_phase != Phase::Idle; }
    bool applied() const { return m_applied; }
    bool cancelled() const { return m_cancel; }
    // A scan the site found unusable ended the run.
    bool scanFailed() const { return m_scanFailed; }
    const PlanRun &run() const { return m_run; }
    // The records of the last scan.
    const std::vector<TerminalTexts> &records() const { return m_records; }
    // Rows (indices of the comparison's rows) whose sends were left out or
    // did not leave.
    const QSet<int> &skippedRows() const { return m_skipped; }
    const QSet<int> &failedRows() const { return m_failed; }
    int datagrams() const { return m_datagrams; }
    int scans() const { return m_scans; }

Q_SIGNALS:
    void scanning(int round);
    void progress(int round, int sent, int total);
    // A command to the terminal `mac` did not leave.
    void sendFailed(const QString &mac, const QString &why);
    // The query to a planned address beyond the range did not leave.
    void queryFailed(const QString &address, const QString &why);
    void compared();
    void finished();

private:
    enum class Phase { Idle, DryScan, Sending, Verify };

    void scan();
    void queryBeyond();
    void maybeEndScan();
    void takeRecords();
    void nextRound();
    void sendSome();
    void finish();

    ApplySite *m_site;
    PlanRun m_run;
    bool m_wan;
    std::vector<PlanSend> m_sends; // the round under way
    size_t m_next = 0;
    QTimer m_pause;
    std::vector<QHostAddress> m_beyond;
    size_t m_beyondNext = 0;
    QTimer m_beyondPause;
    QTimer m_beyondWait; // restarted by every answer while it runs
    bool m_siteQuiet = false; // the site's scan has ended
    std::vector<TerminalTexts> m_records;
    Phase m_phase = Phase::Idle;
    bool m_scanning = false;
    bool m_applied = false;
    bool m_cancel = false;
    bool m_stopAfterScan = false;
    bool m_scanFailed = false;
    int m_verifyScans = 0;
    int m_datagrams = 0;
    int m_scans = 0;
    QSet<int> m_skipped;
    QSet<int> m_failed;
};

} // namespace quenzal
