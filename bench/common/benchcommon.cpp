/*
 * Timing and environment helpers for the benchmarks: a monotonic nanosecond clock, resident memory
 * read from /proc, waits that keep the event loop running, size arguments, a shuffled fleet file
 * and SQL that must succeed. StallMeter records the longest gap between ticks of a precise timer
 * on the thread that runs it. PingMeter runs a worker thread that posts a call to the application
 * object, waits until the call runs, then pauses one period before posting again. It keeps every
 * posted and answered time in state shared, under one mutex, with the worker and with calls still
 * queued. stop() joins the worker, and the destructor calls it.
 */
#include "benchcommon.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <vector>

namespace bench {

qint64 monotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are scaled to nanoseconds before the fraction is added: 2 s and 500 ns give
    // 2000000500.
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

long residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void settle(int ms)
{
    QElapsedTimer wait;
    wait.start();
    // Each call runs events for at most 20 ms, so the wait ends close to `ms` unless a single
    // event runs longer.
    while (wait.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QList<int> sizesFromArguments(int argc, char *argv[], const QList<int> &defaults)
{
    QList<int> sizes;
    for (int i = 1; i < argc; ++i) {
        // toInt yields 0 for text that is not a number, so the test skips words, zero and
        // negatives: "x 500 -3" gives {500}.
        if (const int n = QByteArray(argv[i]).toInt(); n > 0)
            sizes << n;
    }
    return sizes.isEmpty() ? defaults : sizes;
}

bool writeShuffledFleet(int n, const QString &path)
{
    std::vector<int> ids(static_cast<size_t>(n));
    std::iota(ids.begin(), ids.end(), 1);
    // Only the IDs are shuffled; each address and MAC still follows the terminal's position in the
    // file.
    std::shuffle(ids.begin(), ids.end(), *QRandomGenerator::global());
    QByteArray fleet = "firmware = 545\nmask = 255.255.0.0\nlink = 1\n";
    for (int i = 0; i < n; ++i) {
        const int host = i + 1;
        fleet += "[terminal]\nid = " + QByteArray::number(ids[size_t(i)]) + "\nip = 10.20."
            + QByteArray::number(host / 250) + '.' + QByteArray::number(host % 250 + 1) + "\nmac = 02:00:00:00:"
            + QByteArray::number((host >> 8) & 0xFF, 16) + ':' + QByteArray::number(host & 0xFF, 16) + '\n';
    }
    QFile f(path);
    // A short write also counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(fleet) == fleet.size();
}

void execOrExit(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "SQL failed: %s\n", err ? err : "?");
        std::exit(1);
    }
}

StallMeter::StallMeter(int periodMs)
    : m_period(periodMs)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        const qint64 now = monotonicNs();
        // The first gap runs from the time set in start().
        const qint64 gap = now - m_lastTick;
        m_longest = std::max(m_longest, gap);
        if (onTick)
            onTick(gap, now);
        // The tick time is updated after onTick, so the callback sees the gap that ended at `now`.
        m_lastTick = now;
    });
}

void StallMeter::start()
{
    m_longest = 0;
    m_lastTick = monotonicNs();
    m_timer.start(m_period);
}

void StallMeter::stop()
{
    m_timer.stop();
}

struct PingMeter::State
{
    std::mutex mutex;
    std::condition_variable answered;
    bool running = false;
    qint64 postedNs = 0; // the ping waiting for its answer; 0: none
    qint64 longest = 0;
    std::vector<std::pair<qint64, qint64>> pings; // posted, answered
};

PingMeter::PingMeter(int periodMs)
    : m_period(periodMs)
    , m_state(std::make_shared<State>())
{
}

PingMeter::~PingMeter()
{
    stop();
}

void PingMeter::start()
{
    // A second start() joins the previous worker before the state is reset.
    stop();
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->running = true;
        m_state->longest = 0;
        m_state->postedNs = 0;
        m_state->pings.clear();
    }
    QObject *target = QCoreApplication::instance();
    m_thread = std::thread([state = m_state, target, period = m_period] {
        std::unique_lock<std::mutex> lock(state->mutex);
        while (state->running) {
            const qint64 posted = monotonicNs();
            state->postedNs = posted;
            // The mutex is released before posting, so the answering call on the GUI thread can
            // take it.
            lock.unlock();
            // The state outlives the meter for a call still queued.
            QMetaObject::invokeMethod(
                target,
                [state, posted] {
                    const qint64 now = monotonicNs();
                    std::lock_guard<std::mutex> guard(state->mutex);
                    // stop() or a later ping has changed postedNs, so this answer is stale and is
                    // dropped.
                    if (state->postedNs != posted)
                        return; // stopped meanwhile
                    state->longest = std::max(state->longest, now - posted);
                    state->pings.emplace_back(posted, now);
                    state->postedNs = 0;
                    state->answered.notify_all();
                },
                Qt::QueuedConnection);
            lock.lock();
            // The worker waits for the answer or for stop(), then pauses one period; stop() can
            // cut the pause short.
            state->answered.wait(lock, [&] { return !state->running || state->postedNs == 0; });
            if (!state->running)
                break;
            state->answered.wait_for(lock, std::chrono::milliseconds(period), [&] { return !state->running; });
        }
    });
}

void PingMeter::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->running = false;
        if (m_state->postedNs)
            m_state->longest = std::max(m_state->longest, monotonicNs() - m_state->postedNs);
        // Clearing the pending ping makes any answer still queued return without recording
        // anything.
        m_state->postedNs = 0;
        m_state->answered.notify_all();
    }
    m_thread.join();
}

qint64 PingMeter::longestNs() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->longest;
}

qint64 PingMeter::answeredAfter(qint64 ns) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Pings are stored in posting order, so the first match is the earliest ping posted at or
    // after `ns`.
    for (const auto &[posted, answered] : m_state->pings) {
        if (posted >= ns)
            return answered;
    }
    return 0;
}

qint64 PingMeter::waitAnsweredAfter(qint64 ns, int timeoutMs) const
{
    QElapsedTimer wait;
    wait.start();
    qint64 at = 0;
    // The result is 0 when the timeout passes with no answer.
    while (!(at = answeredAfter(ns)) && wait.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return at;
}

void waitUntilEnabled(QObject *root, const QString &name)
{
    // Read through the property, so that the benchmarks' common part needs
    // no Qt Widgets.
    QObject *child = root->findChild<QObject *>(name);
    if (!child || child->property("enabled").toBool())
        return;
    QEventLoop loop;
    QTimer poll;
    // The child is polled every 5 ms, and the nested loop ends once its property reads true.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (child->property("enabled").toBool())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
}

} // namespace bench
