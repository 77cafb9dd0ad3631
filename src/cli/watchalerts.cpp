/*
 * Runs one shell command per watch event, at most MaxRunning at once. add queues the event's data,
 * dropping the oldest entry when the queue is full, and calls startNext. Each finished or
 * unstartable process calls startNext again, so the queue drains as slots free up. Drop counts are
 * reported on a later turn of the event loop by sayDropped. finish reports what was dropped or
 * never run, then runs the event loop until no command is left running.
 */
#include "cli/watchalerts.h"

#include "cli/output.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace quenzal::cli {

WatchAlerts::WatchAlerts(const QString &command, int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_command(command)
    , m_timeoutMs(timeoutMs)
{
}

WatchAlerts::~WatchAlerts()
{
    // Whatever still runs is ended with the watch (QProcess kills it).
}

void WatchAlerts::add(const WatchEvent &e)
{
    // When the queue is full, the oldest entry goes so that the newest event is kept. Example:
    // with 1000 waiting, one more add pops the front and m_dropped becomes 1.
    if (m_waiting.size() >= size_t(MaxWaiting)) {
        m_waiting.pop_front();
        ++m_dropped;
    }
    m_waiting.push_back(Pending { QJsonDocument(watchEventJson(e)).toJson(QJsonDocument::Compact) + '\n',
        watchEventName(e.kind), e.mac, e.id, e.ip });
    // A free slot starts the new entry at once; otherwise it waits for a running command to end.
    startNext();
    // Said once a burst is over, not once per dropped command.
    if (m_dropped != m_droppedSaid)
        QTimer::singleShot(0, this, &WatchAlerts::sayDropped);
}

void WatchAlerts::sayDropped()
{
    if (m_dropped == m_droppedSaid)
        return;
    // Only the drops since the last report are counted, so each dropped entry is reported once.
    printError(QStringLiteral("%1 alert commands were dropped: more than %2 were waiting")
                   .arg(m_dropped - m_droppedSaid)
                   .arg(MaxWaiting));
    m_droppedSaid = m_dropped;
}

void WatchAlerts::startNext()
{
    while (m_running < MaxRunning && !m_waiting.empty()) {
        const Pending next = std::move(m_waiting.front());
        m_waiting.pop_front();
        auto *process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENZAL_EVENT"), next.event);
        env.insert(QStringLiteral("QUENZAL_MAC"), next.mac);
        env.insert(QStringLiteral("QUENZAL_ID"), next.id);
        env.insert(QStringLiteral("QUENZAL_IP"), next.ip);
        process->setProcessEnvironment(env);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The timer is a child of the process, so it is deleted together with it.
        auto *timer = new QTimer(process);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, process, [this, process] {
            // The "ended" mark tells the finished handler that the kill came from the timeout, so
            // the run is not also reported as a crash.
            process->setProperty("ended", true);
            printError(QStringLiteral("alert command '%1' still running after %2 s: ended")
                           .arg(m_command)
                           .arg(m_timeoutMs / 1000.0));
            process->kill();
        });
        // done is shared by both handlers: a process that fails to start emits no finished signal,
        // so the error handler must free its slot itself.
        auto done = [this, process] {
            process->deleteLater();
            --m_running;
            startNext();
        };
        connect(process, &QProcess::finished, this, [this, process, done](int code, QProcess::ExitStatus status) {
            if (!process->property("ended").toBool()) {
                if (status == QProcess::CrashExit)
                    printError(QStringLiteral("alert command '%1' crashed").arg(m_command));
                else if (code != 0)
                    printError(QStringLiteral("alert command '%1' failed with exit code %2").arg(m_command).arg(code));
            }
            done();
        });
        connect(process, &QProcess::errorOccurred, this, [this, process, done](QProcess::ProcessError error) {
            // Only FailedToStart frees the slot; other errors, such as a crash, are followed by
            // finished, which calls done.
            if (error != QProcess::FailedToStart)
                return;
            printError(QStringLiteral("alert command '%1' could not start: %2").arg(m_command, process->errorString()));
            done();
        });
        // The slot is counted before start(), so done()'s decrement still matches if the failure
        // is reported from inside start().
        ++m_running;
        process->start(QStringLiteral("/bin/sh"), QStringList { QStringLiteral("-c"), m_command });
        // The JSON is buffered until the process runs; closing the write channel afterwards gives
        // the command end of file after the one line.
        process->write(next.json);
        process->closeWriteChannel();
        timer->start(m_timeoutMs);
    }
}

void WatchAlerts::finish()
{
    // The drop count is reported before the "not run" line, and both before the wait.
    sayDropped();
    if (!m_waiting.empty())
        printError(QStringLiteral("%1 alert commands were not run: the watch ended").arg(m_waiting.size()));
    m_waiting.clear();
    // Each running command ends by itself or at its time.
    while (m_running > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace quenzal::cli
