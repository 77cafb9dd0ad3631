#pragma once
// The rounds of the plan dialog on the main window's sockets and scan.
//
// The run is the core's ApplyDriver, the same the CLI's `apply` drives; this
// class is its site: the main window's own scan ("扫描设备": the list is
// cleared and shows every reply), on the WAN over the window's range, and
// the window's transport for the sends (to the group on the LAN, to each
// terminal's address on the WAN). The driver takes a scan's records from the
// replies themselves, in the order they came, as the list appends them
// (whatever a filter hides and however the list sorts them); a scan the user
// starts meanwhile replaces the run's, as it replaces the list.
//
// cancel() stops between terminals: the sends of the terminal under way go
// out, the rest of the round does not, and a rescan shows where the site
// stands; the terminals whose sends were left out are "skipped". A send
// that fails ends the rounds the same way, after a rescan, and its terminal
// is "failed".
#include "core/plan/applydriver.h"

#include <QObject>
#include <QSet>

#include <memory>

class ToolForKX;

class PlanSiteRun : public QObject, private quenzal::ApplySite
{
    Q_OBJECT

public:
    explicit PlanSiteRun(ToolForKX *window, QObject *parent = nullptr);
    ~PlanSiteRun() override;

    // A scan and the first comparison; compared() when it is there.
    void dryRun(std::vector<quenzal::PlanEntry> plan);
    // The rounds, after a dry run without problems; finished() at the end.
    void apply();
    // Stops the rounds between terminals (nothing while a dry run scans).
    void cancel();

    bool running() const { return m_driver && m_driver->running(); }
    bool applied() const { return m_driver && m_driver->applied(); }
    bool cancelled() const { return m_driver && m_driver->cancelled(); }
    // Null before the first dry run.
    const quenzal::PlanRun *run() const { return m_driver ? &m_driver->run() : nullptr; }
    // Rows (indices of the comparison's rows) whose sends were left out or
    // did not leave.
    const QSet<int> &skippedRows() const;
    const QSet<int> &failedRows() const;
    int datagrams() const { return m_driver ? m_driver->datagrams() : 0; }
    int scans() const { return m_driver ? m_driver->scans() : 0; }

Q_SIGNALS:
    void scanning(int round);
    void progress(int round, int sent, int total);
    // A command to `to` (a MAC), or a query to a planned address beyond the
    // range (`to` an address), did not leave.
    void sendFailed(const QString &to, const QString &why);
    void compared();
    void finished();

private:
    // The site.
    void startScan() override;
    std::vector<QHostAddress> plannedBeyondRange(const std::vector<quenzal::PlanEntry> &plan) override;
    bool send(const QByteArray &bytes, const QHostAddress &to, QString *why) override;
    quenzal::SingleTerminalPacket packet() const override;

    void scanQuiet();

    ToolForKX *m_window;
    std::unique_ptr<quenzal::ApplyDriver> m_driver;
    bool m_scanning = false; // a scan of the run's is under way
    bool m_starting = false; // the window's scan starting is the run's own
};
