#pragma once
// Watching a site: the terminals queried at intervals, followed by MAC, and
// what happens to them said as events, one driver for quenzal-cli's `watch`
// and the window.
//
// Every interval a cycle begins: the LAN query to the group, or on the WAN
// the query to every address of the range, paced as a scan is (ScanRun); a
// cycle whose range is still being asked when the next is due begins once
// the last query is out. The site hands every status reply to reply(),
// whenever it comes and on whichever socket. From those replies the watcher
// says:
//
//   online     a MAC heard for the first time in this watch, and not known
//              from the earlier watch it was restored from
//   offline    no reply for offlineAfterMs; before that, the terminal is
//              asked directly (the WAN query to port 12685 of the IP in its
//              last reply) and given half an interval to answer, so a lost
//              reply to the group does not raise it; the other half is room
//              for a burst of replies that holds the event loop up, so the
//              offline comes within offline-after plus one interval
//   back       an offline terminal answers again (detail away_s: seconds
//              since its last reply before it went offline)
//   changed    a field of its reply differs from its last reply (detail
//              {key: [before, after]}, the keys and texts of the JSON export)
//   duplicate  two online terminals now share an ID or an IP, or one MAC
//              answers with two different IDs or IPs (clones); once per new
//              clash, the newcomer's MAC
//   replaced   an ID or IP that a terminal had when it went offline is now
//              answered by another MAC (the newcomer's; detail old_mac and
//              field, "id" when it took both)
//   drift      with a plan: a planned setting differs (detail {field: [now,
//              planned]}), once per wrong value
//   unplanned  with a plan: a terminal it does not name, once
//   missing    with a plan: a planned terminal not heard within
//              offlineAfterMs of the start, once
//   flapping   the third offline or back of a terminal within the flap
//              window, said instead of it; its further offline and back are
//              not said until a whole window has passed without one, which
//              gives steady (detail state: online or offline); those kept
//              quiet come as quietEvent() (said false), for a history
//
// A watch may begin from an earlier one's terminals (restore(), from a
// history): those give no online; one that was offline and answers gives
// back, one whose reply differs from its last gives changed, and one that
// was online and no longer answers goes offline offlineAfterMs after the
// start (asked directly first, as always).
//
// A MAC that answers as two devices (clones) keeps one reply per ID and IP it
// answers with; each is compared only with its own earlier replies, and one
// not heard for offlineAfterMs is forgotten while another still answers.
//
// The watcher runs on the event loop of its thread and never blocks it. Time
// comes from the site (nowMs()), so a test with a clock of its own drives the
// watcher by calling advance() after moving it; with the site's real clock
// the watcher's timer calls advance() when the next cycle or deadline is due.
#include "core/discovery/scanrange.h"
#include "core/discovery/scanrun.h"
#include "core/plan/plan.h"
#include "core/transport/statusreply.h"
#include "core/watch/watchevent.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace quenzal {

class WatchSite
{
public:
    virtual ~WatchSite() = default;
    // Milliseconds since 1970-01-01 UTC; never goes back.
    virtual qint64 nowMs() const = 0;
    // The LAN query to the group; false, with why, when it did not leave.
    virtual bool sendLanQuery(QString *why) = 0;
    // The WAN query to `to`, port 12685; false, with why, when it did not
    // leave.
    virtual bool sendWanQuery(const QHostAddress &to, QString *why) = 0;
};

struct WatchSettings
{
    int intervalMs = 2000;
    int offlineAfterMs = 6000; // at least two intervals
    int flapWindowMs = 600000;
    bool wan = false;
    ScanFields range; // WAN: the range asked every cycle
    int count = 0; // WAN: its addresses
};

// A terminal as a watch last knew it.
struct WatchKnownTerminal
{
    TerminalTexts texts; // its last reply
    qint64 lastMs = 0; // when it came
    bool online = true;
};

class Watcher : public QObject
{
    Q_OBJECT

public:
    Watcher(WatchSite *site, const WatchSettings &settings, QObject *parent = nullptr);

    // The plan the terminals are compared with (before start()): every
    // event then says whether it names the terminal.
    void setPlan(const std::vector<PlanEntry> &plan);

    // The terminals of an earlier watch (before start()).
    void restore(const std::vector<WatchKnownTerminal> &known);
    // What the watch knows of a MAC; false for one it does not know.
    bool knownTerminal(const QString &mac, WatchKnownTerminal *out) const;
    // The site's clock.
    qint64 nowMs() const { return m_site->nowMs(); }

    // The first cycle, at once; then one every interval.
    void start();
    // No further query, event or timer.
    void stop();
    bool running() const { return m_running; }

    // A status reply, from the site (any socket).
    void reply(const TerminalTexts &texts);
    // Begins the cycle that is due and deals with the deadlines that have
    // passed (direct queries, offline), then sets the timer for the next.
    void advance();

    int cycles() const { return m_cycles; }
    int terminals() const { return int(m_terminals.size()); }
    int onlineCount() const;
    // Queries that did not leave since start().
    int sendFailures() const { return m_sendFailures; }
    const WatchSettings &settings() const { return m_settings; }

Q_SIGNALS:
    void event(const quenzal::WatchEvent &event);
    // An offline or back that flapping keeps from being said (said false).
    void quietEvent(const quenzal::WatchEvent &event);
    // A cycle began: its query (LAN) or the first of its queries (WAN) is due.
    void cycleStarted(int cycle);
    // A query to `to` (the group's address for the LAN query) did not leave.
    void sendFailed(const QHostAddress &to, const QString &why);

private:
    // One device behind a MAC: the last reply it gave with this ID and IP.
    struct Variant
    {
        TerminalTexts texts;
        qint64 lastMs = 0;
        int cycle = 0;
    };
    struct Terminal
    {
        QString mac;
        std::vector<Variant> variants; // a clone answers as several
        qint64 lastMs = 0; // its last reply
        qint64 watchedFromMs = 0; // restored: the start of this watch, its deadlines' base
        bool online = true;
        qint64 requeryMs = -1; // when it was asked directly; -1: not since its last reply
        bool cloneSaid = false; // the clash of its variants was said
        QSet<QString> keys; // its ID and IP in the clash index ("id:005", "ip:…")
        QSet<QString> keysWhenOffline; // what it held when it went offline
        std::vector<qint64> changes; // its offline and back within the flap window
        bool flapping = false;
        qint64 lastChangeMs = 0; // its last offline or back
        bool unplannedSaid = false;
        QHash<int, QString> driftSaid; // planned field to the wrong value said
    };

    void beginCycle();
    void checkDeadlines(qint64 now);
    void schedule();
    void requery(Terminal &t, qint64 now);
    // Counts an offline or back; false when it is not to be said (the
    // terminal flaps: flapping has been said instead, or was before).
    bool noteChange(Terminal &t, qint64 now, const TerminalTexts &texts);
    void comparePlanned(Terminal &t, const TerminalTexts &texts);
    void sayMissing();
    void emitEvent(WatchEventKind kind, const Terminal &t, const TerminalTexts &texts, const QJsonObject &detail,
        bool said = true);
    // Puts the terminal's present IDs and IPs (none while offline) into the
    // clash index and says the clashes it newly joins.
    void reindex(Terminal &t, const TerminalTexts &latest);
    const Variant &latest(const Terminal &t) const;
    bool send(const QHostAddress &to);
    // How long a terminal asked directly has to answer: half an interval.
    int answerWaitMs() const { return std::max(1, m_settings.intervalMs / 2); }

    WatchSite *m_site;
    WatchSettings m_settings;
    ScanRun m_scan; // the WAN cycles' pace
    QTimer m_timer;
    bool m_running = false;
    bool m_cycleWaiting = false; // due while the range was still being asked
    qint64 m_nextCycleMs = 0;
    int m_cycles = 0;
    int m_sendFailures = 0;
    QHash<QString, Terminal> m_terminals; // by MAC text
    // Clash index: "id:<text>" or "ip:<text>" to the online MACs holding it,
    // and the MACs whose clash has been said.
    QHash<QString, QSet<QString>> m_holders;
    QHash<QString, QSet<QString>> m_said;
    // The same keys to the offline terminal that held them last, until it
    // comes back or another MAC takes one (replaced).
    QHash<QString, QString> m_heldOffline;
    // The plan by MAC ("02:00:00:00:00:0A"), and whether missing was said.
    bool m_hasPlan = false;
    QHash<QString, PlanEntry> m_plan;
    std::vector<QString> m_planOrder;
    qint64 m_startMs = 0;
    bool m_missingDone = false;
};

} // namespace quenzal
