// watch: the core's watcher on the session's sockets, its events as lines on
// stdout until SIGINT, SIGTERM or --duration.
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/session.h"
#include "cli/watchalerts.h"
#include "core/plan/planread.h"
#include "core/watch/watcher.h"
#include "core/watch/watchhistory.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QSet>
#include <QTimer>

#include <csignal>
#include <deque>

namespace quenzal::cli {

namespace {

// The handler only stores the signal number here. The loop reads it through the signal poll timer
// in runWatch. The value stays set after the loop ends, so the closing note can say which signal
// ended the watch.
volatile std::sig_atomic_t g_watchSignal = 0;

// Declared extern "C" because std::signal takes a pointer to a function with C linkage.
extern "C" void noteWatchSignal(int signal)
{
    g_watchSignal = signal;
}

// The session's sockets and packet as the watcher's site; its clock is the
// wall clock at the start plus a monotonic count since, so it never goes back.
class SessionWatchSite : public WatchSite
{
public:
    explicit SessionWatchSite(Session &session)
        : m_session(session)
        , m_startMs(QDateTime::currentMSecsSinceEpoch())
    {
        m_clock.start();
    }

    qint64 nowMs() const override { return m_startMs + m_clock.elapsed(); }
    // The query is composed from the session's packet on each call. The send's result and its
    // reason go back to the watcher unchanged.
    bool sendLanQuery(QString *why) override { return m_session.sendLan(composeLanQuery(m_session.packet()), why); }
    bool sendWanQuery(const QHostAddress &to, QString *why) override
    {
        return m_session.sendWan(composeWanQuery(m_session.packet()), to, why);
    }

private:
    Session &m_session;
    qint64 m_startMs;
    QElapsedTimer m_clock;
};

} // namespace

// The steps run in this order: plan, history file, sockets, watcher, signal connections, then the
// event loop. A plan that cannot be read returns ExitUsage, and a history or socket failure
// returns ExitFailure. Either way, each of these comes before any query is sent. A watch ended by
// a signal or by --duration returns ExitOk.
int runWatch(const WatchOptions &options)
{
    PlanReadResult plan;
    if (!options.plan.isEmpty() || !options.database.isEmpty()) {
        // When --from-db is given, the database is read; otherwise the plan file is read.
        // parseWatch refuses both together.
        plan = options.database.isEmpty() ? readPlanFile(options.plan) : readPlanDatabase(options.database);
        if (!plan.ok) {
            printError(plan.error + QStringLiteral("; nothing sent"));
            // ExitUsage is code 2, which the watch help lists as "a plan that cannot be read".
            return ExitUsage;
        }
    }
    // The history before the sockets: a file that is refused ends the run
    // before anything is sent.
    WatchHistory history;
    if (!options.history.isEmpty()) {
        QString error;
        if (!history.open(options.history, &error)) {
            printError(error + QStringLiteral("; nothing sent"));
            return ExitFailure;
        }
    }
    Session session;
    if (!session.open(options.scan.wan, options.scan.interface))
        return ExitFailure;
    UdpTransport &transport = session.transport();

    WatchSettings settings;
    settings.intervalMs = options.intervalMs;
    settings.offlineAfterMs = options.offlineAfterMs;
    settings.flapWindowMs = options.flapWindowMs;
    settings.wan = options.scan.wan;
    settings.range = options.scan.range;
    settings.count = options.scan.count;
    SessionWatchSite site(session);
    Watcher watcher(&site, settings);
    if (plan.ok)
        watcher.setPlan(plan.entries);

    // An alert command's time: 10 s (tests shorten it).
    bool timeoutSet = false;
    // qEnvironmentVariableIntValue gives 0 and clears timeoutSet when the variable is unset or not
    // an integer. For example, "250" gives 250 ms, while "0", "-5" or "abc" all give the 10000 ms
    // default.
    const int execTimeoutMs = qEnvironmentVariableIntValue("QUENZAL_CLI_EXEC_TIMEOUT_MS", &timeoutSet);
    std::unique_ptr<WatchAlerts> alerts;
    if (!options.exec.isEmpty())
        alerts = std::make_unique<WatchAlerts>(options.exec, timeoutSet && execTimeoutMs > 0 ? execTimeoutMs : 10000);

    QEventLoop loop;
    QObject context;
    bool outputFailed = false;
    // The alert is queued before the line is written, so an event still reaches --exec when stdout
    // fails. The first failed write stops the watcher and quits the loop. The outputFailed guard
    // stops any later event from being written again.
    QObject::connect(&watcher, &Watcher::event, &context, [&](const WatchEvent &e) {
        const QByteArray line = options.json ? QJsonDocument(watchEventJson(e)).toJson(QJsonDocument::Compact) + '\n'
                                             : (watchEventLine(e) + QLatin1Char('\n')).toUtf8();
        if (alerts)
            alerts->add(e);
        if (!outputFailed && !writeOut(line)) {
            outputFailed = true; // said by finishOutput()
            watcher.stop();
            loop.quit();
        }
    });
    bool historyFailed = false;
    // This can fire inside history.attach, before the loop starts. That is why historyFailed is
    // checked before watcher.start and loop.exec.
    QObject::connect(&history, &WatchHistory::failed, &context, [&](const QString &why) {
        historyFailed = true;
        printError(why);
        watcher.stop();
        loop.quit();
    });
    QSet<QString> reasonsSaid;
    QObject::connect(&watcher, &Watcher::sendFailed, &context, [&](const QHostAddress &to, const QString &why) {
        // Once per reason: a range that cannot be reached would say it for
        // every address of every cycle.
        if (!reasonsSaid.contains(why)) {
            reasonsSaid.insert(why);
            printError(
                QStringLiteral("a query to %1 could not be sent: %2 (the watch goes on)").arg(to.toString(), why));
        }
    });
    // The transport's counters are running totals, and each cycle start reports only the growth
    // since the last report. For example, a dropped count that was 3 and is now 7 reports 4 and
    // moves the baseline to 7. Losses are reported but do not end the watch.
    quint64 droppedBefore = transport.dropped(), systemDroppedBefore = transport.systemDropped();
    QObject::connect(&watcher, &Watcher::cycleStarted, &context, [&] {
        const quint64 dropped = transport.dropped(), systemDropped = transport.systemDropped();
        if (dropped != droppedBefore || systemDropped != systemDroppedBefore) {
            ScanResult losses;
            losses.dropped = dropped - droppedBefore;
            losses.systemDropped = systemDropped - systemDroppedBefore;
            reportLosses(losses);
            droppedBefore = dropped;
            systemDroppedBefore = systemDropped;
        }
    });

    // Every status reply is the watcher's: the mode's socket answers the
    // cycles, the WAN socket also the direct queries.
    std::deque<UdpTransport::Datagram> batch;
    // Everything queued is taken at once. Feeding stops as soon as the watcher is no longer
    // running. In WAN mode, datagrams from the other socket are skipped, and datagrams that are
    // not status replies are always skipped. The batch is reused between calls and is cleared
    // after each one.
    auto drain = [&] {
        transport.take(batch, INT_MAX);
        for (const UdpTransport::Datagram &d : batch) {
            if (!watcher.running())
                break;
            if ((options.scan.wan && d.source != UdpTransport::Wan) || !isStatusReply(d.data))
                continue;
            watcher.reply(decodeStatusReply(d.data).texts);
        }
        batch.clear();
    };
    QObject::connect(&transport, &UdpTransport::datagramsReady, &context, drain);

    // The flag is reset because it lives for the whole process, and an earlier run in the same
    // process could have left a signal in it.
    g_watchSignal = 0;
    std::signal(SIGINT, noteWatchSignal);
    std::signal(SIGTERM, noteWatchSignal);
    QTimer signalPoll;
    // 20 ms is the longest delay between a signal arriving and the loop quitting.
    signalPoll.setInterval(20);
    QObject::connect(&signalPoll, &QTimer::timeout, &context, [&] {
        if (g_watchSignal)
            loop.quit();
    });
    signalPoll.start();
    QTimer duration;
    duration.setSingleShot(true);
    // PreciseTimer keeps the end close to the requested milliseconds, for example within a few ms
    // of 1500 for --duration 1.5.
    duration.setTimerType(Qt::PreciseTimer);
    QObject::connect(&duration, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A durationMs of 0 or less never starts the timer. The watch then ends only on a signal or a
    // failure.
    if (options.durationMs > 0)
        duration.start(options.durationMs);

    // This runs before the watcher starts, so whatever it drops predates the first query.
    transport.discardWaiting();
    // Seconds are printed from milliseconds. For example, 2000 prints as 2 and 500 prints as 0.5.
    printNote(QStringLiteral("watching %1 every %2 s; offline after %3 s without a reply")
                  .arg(options.scan.wan ? QStringLiteral("%1 addresses").arg(options.scan.count)
                                        : QStringLiteral("the LAN (%1)").arg(QLatin1String(MulticastGroup)))
                  .arg(options.intervalMs / 1000.0)
                  .arg(options.offlineAfterMs / 1000.0));
    if (history.isOpen())
        history.attach(&watcher); // the earlier watch's terminals; then every event
    if (!historyFailed)
        watcher.start();
    if (!outputFailed && !historyFailed)
        loop.exec();
    // This passes on replies that were queued when the loop quit. It is skipped after a failure,
    // because the watcher is already stopped then.
    if (!outputFailed && !historyFailed)
        drain(); // replies that came before the end
    // The watcher stops first, so the history is closed and the alerts are finished only after the
    // last event.
    watcher.stop();
    history.close();
    if (alerts)
        alerts->finish();
    // Restoring the default handlers lets a later SIGINT or SIGTERM end the process as usual.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    printNote(QStringLiteral("watch ended%1: %2 cycles, %3 terminals seen, %4 online")
                  .arg(g_watchSignal == SIGINT       ? QStringLiteral(" by SIGINT")
                          : g_watchSignal == SIGTERM ? QStringLiteral(" by SIGTERM")
                                                     : QString())
                  .arg(watcher.cycles())
                  .arg(watcher.terminals())
                  .arg(watcher.onlineCount()));
    return outputFailed || historyFailed ? ExitFailure : ExitOk;
}

} // namespace quenzal::cli
