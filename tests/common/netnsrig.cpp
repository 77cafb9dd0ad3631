/*
 * Helpers for tests that run the tool against a simulated terminal inside the network namespaces
 * of the test runner, whose names, interfaces and addresses come from environment variables.
 * Programs start through `ip netns exec`, and waitForLine watches their stdout for a marker. A
 * Simulator writes its fleet file, starts quenzal-terminal-sim and waits for its "ready" line;
 * start must succeed before sync or control can work. sync sends a numbered marker datagram and
 * polls the simulator's log until the marker shows up as hex, which shows that earlier datagrams
 * are logged too. logLines leaves those markers out, and control counts its own "done" line before
 * and after a sync.
 */
#include "netnsrig.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QThread>
#include <QUdpSocket>

namespace testrig {

namespace {

// sync()'s datagram: the simulator logs it in its turn and gives it to no
// terminal.
const QByteArray SyncMarker("qz-sync-");
// The log records datagrams as space-separated hex bytes, so sync's markers appear in this form,
// and logLines drops lines that start with it.
const QByteArray SyncHex = SyncMarker.toHex(' ');
constexpr quint16 SimulatorLanPort = 12682;

} // namespace

bool inTestNetns()
{
    // Both namespace names must be set and non-empty; a test skips with notInNetnsReason()
    // otherwise.
    return !qEnvironmentVariableIsEmpty("QZ_NETNS_TERM") && !qEnvironmentVariableIsEmpty("QZ_NETNS_TOOL");
}

const char *notInNetnsReason()
{
    return "opens the tool's sockets: run it through tests/netns/run-in-netns.sh (ctest does)";
}

QString toolAddress()
{
    // The fallback is used when the runner leaves QZ_TOOL_ADDR unset.
    return qEnvironmentVariable("QZ_TOOL_ADDR", QStringLiteral("198.18.0.1"));
}

QString terminalAddress()
{
    return qEnvironmentVariable("QZ_TERM_ADDR", QStringLiteral("198.18.0.2"));
}

bool addTerminalAddress(const QString &address)
{
    // Runs `ip -n <terminal ns> addr replace <address>/16 dev <QZ_TERM_IF>`; "replace" also
    // succeeds when the address is already there, so a repeated call does not fail.
    const QStringList args { QStringLiteral("-n"), qEnvironmentVariable("QZ_NETNS_TERM"), QStringLiteral("addr"),
        QStringLiteral("replace"), address + QStringLiteral("/16"), QStringLiteral("dev"),
        qEnvironmentVariable("QZ_TERM_IF") };
    // Only exit code 0 counts; a failure to start `ip` gives a negative code, which also returns
    // false.
    return QProcess::execute(QStringLiteral("ip"), args) == 0;
}

QString toolProgram(const QString &name)
{
    // QUENZAL_TOOLS_DIR overrides the default, which is "../../tools" relative to the test
    // binary's directory.
    QString dir = qEnvironmentVariable("QUENZAL_TOOLS_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../tools");
    return QDir(dir).absoluteFilePath(name);
}

std::unique_ptr<QProcess> startInTerminalNetns(const QString &program, const QStringList &args)
{
    return startInNetns(qEnvironmentVariable("QZ_NETNS_TERM"), program, args);
}

std::unique_ptr<QProcess> startInNetns(const QString &netns, const QString &program, const QStringList &args)
{
    auto process = std::make_unique<QProcess>();
    // Stderr stays on its own channel, so waitForLine sees only stdout lines.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    QStringList full { QStringLiteral("netns"), QStringLiteral("exec"), netns, program };
    full += args;
    process->start(QStringLiteral("ip"), full);
    // The process may not have started after this; waitForLine then returns false as soon as it
    // sees NotRunning.
    process->waitForStarted(5000);
    return std::unique_ptr<QProcess>(process.release());
}

bool waitForLine(QProcess &process, const QByteArray &marker, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        // Buffered complete lines are handled first without waiting. The wait is at least 1 ms
        // because remainingTime() can be 0, and a negative timeout would make waitForReadyRead
        // wait forever.
        if (process.canReadLine() || process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine();
                // Lines before the marker are consumed and lost; a partial line stays buffered
                // until its newline arrives.
                if (line.contains(marker))
                    return true;
            }
        }
        if (process.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

bool Simulator::start(const QString &dir, const QByteArray &fleet, const QString &name)
{
    return start(dir, fleet, name, qEnvironmentVariable("QZ_NETNS_TERM"));
}

bool Simulator::start(
    const QString &dir, const QByteArray &fleet, const QString &name, const QString &netns, const QStringList &more)
{
    stop();
    // Markers go to the second pair's address only when `netns` is QZ_NETNS_TERM2; every other
    // namespace uses terminalAddress().
    m_address
        = netns == qEnvironmentVariable("QZ_NETNS_TERM2") ? qEnvironmentVariable("QZ_TERM2_ADDR") : terminalAddress();
    const QString config = QDir(dir).filePath(name + QStringLiteral(".conf"));
    m_log = QDir(dir).filePath(name + QStringLiteral(".log"));
    QFile f(config);
    // A short write counts as failure, so the simulator never starts with a truncated fleet.
    if (!f.open(QIODevice::WriteOnly) || f.write(fleet) != fleet.size())
        return false;
    f.close();
    m_process = startInNetns(netns, toolProgram(QStringLiteral("quenzal-terminal-sim")),
        QStringList { QStringLiteral("--config"), config, QStringLiteral("--log"), m_log, QStringLiteral("--seconds"),
            QStringLiteral("60"), QStringLiteral("--log-local") }
            + more);
    // Waits up to 10 s for a stdout line containing "ready".
    return waitForLine(*m_process, "ready", 10000);
}

void Simulator::stop()
{
    m_process.reset();
}

QList<QByteArray> Simulator::logLines(const QByteArray &containing) const
{
    QFile f(m_log);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // Splitting on '\n' leaves an empty piece after the last newline, and the isEmpty test
        // drops it; an empty `containing` keeps every other line.
        if (!line.isEmpty() && !line.startsWith(SyncHex) && (containing.isEmpty() || line.contains(containing)))
            out << line;
    }
    return out;
}

bool Simulator::control(const QString &text)
{
    // For text "drop on", the simulator is expected to log "control drop on: 1 terminals".
    const QByteArray done = "control " + text.toUtf8() + ": 1 terminals";
    // Lines left by an earlier identical control are counted first, so only a new one makes the
    // call succeed.
    const qsizetype before = logLines(done).size();
    QUdpSocket socket;
    const QByteArray bytes = "qz-ctl " + text.toUtf8();
    if (socket.writeDatagram(bytes, QHostAddress(terminalAddress()), 12682) != bytes.size())
        return false;
    // The sync makes sure the control datagram has been logged before the count is taken; exactly
    // one new line is required.
    return sync() && logLines(done).size() == before + 1;
}

bool Simulator::sync(int timeoutMs)
{
    if (!m_process)
        return false;
    // The simulator's LAN socket takes datagrams to any of its addresses.
    const QByteArray marker = SyncMarker + QByteArray::number(++m_syncs) + '.';
    QUdpSocket socket;
    if (socket.writeDatagram(marker, QHostAddress(m_address), SimulatorLanPort) != marker.size())
        return false;
    const QByteArray line = marker.toHex(' ') + ' ';
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QFile f(m_log);
        // The whole log is reread on every poll, because the simulator appends to it from another
        // process.
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(line))
            return true;
        // Pending events are handled between polls, and the 5 ms sleep keeps the loop from
        // spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return false;
}

} // namespace testrig
