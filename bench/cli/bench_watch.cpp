// `quenzal-cli watch`, the real binary, against a whole site played by the
// simulator inside the namespace rig. Two parts:
//
//   scale  N terminals (default 10,000) watched at the default interval for
//          a number of cycles (default 500): the processor time of the
//          watch process per wall second between an early cycle (default
//          50) and the last, its resident (and proportional) memory at both,
//          and, meanwhile, terminals silenced one at a time by a control
//          datagram and let answer again once their `offline` has come: how
//          long after their last reply the `offline` came, and how long after
//          the datagram that lets them answer the `back` came.
//   loss   N terminals (default 1,000) of which each misses each datagram
//          with a probability (default 0.02; a missed query is a missing
//          reply) for a time (default 600 s): the `offline` events (every
//          one a false alarm), with the loss the simulator made.
//
// Usage: tests/netns/run-in-netns.sh build/bench/cli/bench_watch [scale] [loss] [--short]
// Sizes and times from the environment (see bench/README.md): BENCH_TERMINALS,
// BENCH_INTERVAL, BENCH_CYCLES, BENCH_EARLY_CYCLE, BENCH_SILENCED,
// BENCH_LOSS_TERMINALS, BENCH_LOSS_RATE, BENCH_LOSS_SECONDS, BENCH_REPEAT,
// BENCH_WATCH_ARGS (further options of the watch);
// --short makes the defaults small for a quick check.
#include "benchcommon.h"
#include "netnsrig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <unistd.h>
#include <functional>
#include <vector>

namespace {

struct Settings
{
    int terminals = 10000;
    double interval = 2;
    int cycles = 500;
    int earlyCycle = 50;
    int silenced = 50;
    int lossTerminals = 1000;
    double lossRate = 0.02;
    int lossSeconds = 600;
    int repeat = 1;
};

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

double envDouble(const char *name, double fallback)
{
    bool ok = false;
    const double v = qEnvironmentVariable(name).toDouble(&ok);
    return ok && v >= 0 ? v : fallback;
}

// The MAC text of host number `host` of bench::writeShuffledFleet(), as the
// watch writes it.
QString macOf(int host)
{
    return QString::asprintf("02:00:00:00:%02X:%02X", (host >> 8) & 0xFF, host & 0xFF);
}

// The address of host number `host` of bench::writeShuffledFleet().
QString ipOf(int host)
{
    return QStringLiteral("10.20.%1.%2").arg(host / 250).arg(host % 250 + 1);
}

qint64 wallMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The process's processor time (user + system) in seconds, from /proc.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // After the command's name in parentheses: state is field 3, utime 14,
    // stime 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// "VmRSS:" of /proc/<pid>/status or "Pss:" of /proc/<pid>/smaps_rollup, KiB.
long procKib(qint64 pid, const char *file, const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct Sample
{
    int cycle = 0;
    qint64 ns = 0;
    double cpu = -1;
    long rss = -1;
    long pss = -1;
    double simCpu = -1;
};

Sample sample(qint64 pid, qint64 simPid, int cycle)
{
    Sample s;
    s.cycle = cycle;
    s.ns = bench::monotonicNs();
    s.cpu = cpuSeconds(pid);
    s.rss = procKib(pid, "status", "VmRSS:");
    s.pss = procKib(pid, "smaps_rollup", "Pss:");
    s.simCpu = cpuSeconds(simPid);
    return s;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

double median(std::vector<double> v)
{
    return percentile(std::move(v), 0.5);
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed().split(' ').mid(0, 3).join(' '))
                                       : QStringLiteral("?");
}

bool sendControl(const QString &text)
{
    QUdpSocket socket;
    const QByteArray bytes = "qz-ctl " + text.toUtf8();
    return socket.writeDatagram(bytes, QHostAddress(testrig::terminalAddress()), 12682) == bytes.size();
}

// A running `quenzal-cli watch --format json`: its events as they come.
class Watch
{
public:
    std::function<void(const QJsonObject &, qint64 timeMs)> onEvent;

    bool start(const QStringList &args, const QString &errFile)
    {
        m_process.setStandardErrorFile(errFile);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { read(); });
        // Further options of the watch (BENCH_WATCH_ARGS, e.g. "--history FILE").
        const QStringList more = qEnvironmentVariable("BENCH_WATCH_ARGS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        m_process.start(QStringLiteral(QUENZAL_CLI),
            QStringList { QStringLiteral("watch"), QStringLiteral("--format"), QStringLiteral("json") } + args + more);
        return m_process.waitForStarted(5000);
    }
    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }
    // SIGINT, and the exit code (-1: it did not end).
    int end()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGINT);
            if (!m_process.waitForFinished(15000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
                return -1;
            }
        }
        read();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    void read()
    {
        while (m_process.canReadLine()) {
            const QJsonObject e = QJsonDocument::fromJson(m_process.readLine()).object();
            const qint64 t = QDateTime::fromString(e.value(QLatin1String("time")).toString(), Qt::ISODateWithMs)
                                 .toMSecsSinceEpoch();
            if (onEvent)
                onEvent(e, t);
        }
    }

    QProcess m_process;
};

void stop(QProcess &process)
{
    process.kill();
    process.waitForFinished(5000);
}

// "N replies were lost" lines of the watch's stderr, added up.
long lostReplies(const QString &errFile)
{
    QFile f(errFile);
    long lost = 0;
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.contains("replies were lost"))
                lost += line.split(' ').value(0).toLong();
        }
    }
    return lost;
}

struct ScaleResult
{
    bool ok = false;
    int online = 0;
    int falseOffline = 0; // offline of a terminal not silenced
    int cycles = 0;
    long lost = 0;
    double cpuPercent = -1; // early cycle to the last
    double simCpuMs = -1; // the simulator's processor time per cycle
    Sample early, last;
    std::vector<double> offlineAfterReply, offlineAfterControl, offlineSilent, back;
    int silencedDone = 0;
    int exitCode = -1;
};

// One terminal made silent: when, and what came of it.
struct Silence
{
    QString mac;
    qint64 lastReplyWallMs = 0; // the end of the last burst before the datagram
    qint64 controlWallMs = 0; // answers=0 sent
    qint64 backControlWallMs = 0; // answers=all sent
    bool offlineSeen = false;
    bool backSeen = false;
};

ScaleResult runScale(const Settings &s, const QTemporaryDir &dir, int run)
{
    ScaleResult r;
    const QString config = dir.filePath(QStringLiteral("scale-%1.conf").arg(run));
    if (!bench::writeShuffledFleet(s.terminals, config))
        return r;
    const int simSeconds = int(s.cycles * s.interval) + 300;
    auto sim = testrig::startInTerminalNetns(testrig::toolProgram(QStringLiteral("quenzal-terminal-sim")),
        { QStringLiteral("--config"), config, QStringLiteral("--log"),
            dir.filePath(QStringLiteral("scale-sim-%1.log").arg(run)), QStringLiteral("--seconds"),
            QString::number(simSeconds), QStringLiteral("--lan-only") });
    if (!testrig::waitForLine(*sim, "ready", 30000)) {
        std::fprintf(stderr, "simulator did not start\n");
        return r;
    }

    // The silenced terminals spread over the fleet and over the run: one
    // every `stride` cycles from two cycles after the early one, the
    // datagram at a different point of the cycle each time.
    std::vector<Silence> silences;
    std::map<QString, size_t> silenceOf;
    const int first = s.earlyCycle + 2;
    const int stride = std::max(1, (s.cycles - first - 8) / std::max(1, s.silenced));
    for (int k = 0; k < s.silenced; ++k) {
        const int host = 1 + int((qint64(k) * 7919) % s.terminals);
        if (silenceOf.count(macOf(host)))
            continue;
        silenceOf[macOf(host)] = silences.size();
        silences.push_back(Silence { macOf(host) });
    }
    const qint64 wallOffsetMs = wallMs() - bench::monotonicNs() / 1000000;
    const int intervalMs = int(s.interval * 1000);

    QEventLoop loop;
    Watch watch;
    std::vector<Sample> samples;
    int bursts = 0;
    qint64 lastBurstNs = 0;
    QByteArray simLine;
    QObject::connect(sim.get(), &QProcess::readyReadStandardOutput, sim.get(), [&] {
        while (sim->canReadLine()) {
            const QList<QByteArray> parts = sim->readLine().trimmed().split(' ');
            // A reply to the group's query (the direct queries are answered
            // by at most one terminal each).
            if (parts.size() != 3 || parts[0] != "replied" || parts[1].toInt() < s.terminals / 2)
                continue;
            ++bursts;
            lastBurstNs = parts[2].toLongLong();
            const int cycle = bursts;
            // Measured half an interval after the cycle's replies.
            if (cycle == s.earlyCycle || cycle == s.cycles || cycle % s.earlyCycle == 0) {
                QTimer::singleShot(intervalMs / 2, Qt::PreciseTimer, &loop, [&, cycle] {
                    samples.push_back(sample(watch.pid(), sim->processId(), cycle));
                    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
                        std::fprintf(stderr,
                            "cycle %d: cpu %.2f s, rss %ld KiB, pss %ld KiB, simulator cpu %.2f s, load %s\n", cycle,
                            samples.back().cpu, samples.back().rss, samples.back().pss, samples.back().simCpu,
                            qPrintable(loadAverage()));
                    if (cycle >= s.cycles)
                        loop.quit();
                });
            }
            const int k = cycle - first;
            if (k >= 0 && k % stride == 0 && size_t(k / stride) < silences.size()) {
                const size_t i = size_t(k / stride);
                // Between 10 % and 70 % of the interval after the burst, so
                // that the next cycle's burst has not begun: its last reply
                // is in the burst that ended last.
                const int phase = int(intervalMs * (0.1 + 0.6 * (int(i) % 10) / 9.0));
                QTimer::singleShot(phase, Qt::PreciseTimer, &loop, [&, i] {
                    silences[i].lastReplyWallMs = wallOffsetMs + lastBurstNs / 1000000;
                    silences[i].controlWallMs = wallMs();
                    sendControl(silences[i].mac + QStringLiteral(" answers=0"));
                });
            }
        }
    });
    watch.onEvent = [&](const QJsonObject &e, qint64 t) {
        const QString kind = e.value(QLatin1String("event")).toString();
        const QString mac = e.value(QLatin1String("mac")).toString();
        const auto it = silenceOf.find(mac);
        if (kind == QLatin1String("online")) {
            ++r.online;
        } else if (kind == QLatin1String("offline")) {
            if (it == silenceOf.end() || !silences[it->second].controlWallMs || silences[it->second].offlineSeen) {
                ++r.falseOffline;
                return;
            }
            Silence &si = silences[it->second];
            si.offlineSeen = true;
            r.offlineAfterReply.push_back(double(t - si.lastReplyWallMs) / 1000.0);
            r.offlineAfterControl.push_back(double(t - si.controlWallMs) / 1000.0);
            r.offlineSilent.push_back(
                e.value(QLatin1String("detail")).toObject().value(QLatin1String("silent_s")).toDouble());
            // Let it answer again at another point of the cycle each time.
            const int phase = int(intervalMs * ((int(it->second) % 7) + 0.5) / 7);
            const size_t i = it->second;
            QTimer::singleShot(phase, Qt::PreciseTimer, &loop, [&, i] {
                silences[i].backControlWallMs = wallMs();
                sendControl(silences[i].mac + QStringLiteral(" answers=all"));
            });
        } else if (kind == QLatin1String("back") && it != silenceOf.end() && silences[it->second].backControlWallMs
            && !silences[it->second].backSeen) {
            Silence &si = silences[it->second];
            si.backSeen = true;
            r.back.push_back(double(t - si.backControlWallMs) / 1000.0);
        }
    };
    const QString errFile = dir.filePath(QStringLiteral("scale-watch-%1.err").arg(run));
    if (!watch.start({ QStringLiteral("--interval"), QString::number(s.interval), QStringLiteral("--duration"),
                         QString::number(int(s.cycles * s.interval) + 120) },
            errFile)) {
        std::fprintf(stderr, "quenzal-cli did not start\n");
        return r;
    }
    QObject::connect(&watch.process(), &QProcess::finished, &loop, &QEventLoop::quit);
    // Bounded: the watch's --duration, and this.
    QTimer::singleShot(int((s.cycles * s.interval + 150) * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    // The last backs, at most two intervals more.
    QTimer::singleShot(2 * intervalMs, &loop, &QEventLoop::quit);
    loop.exec();
    r.exitCode = watch.end();
    stop(*sim);
    r.cycles = bursts;
    r.lost = lostReplies(errFile);
    for (const Silence &si : silences)
        r.silencedDone += si.offlineSeen && si.backSeen;
    for (const Sample &x : samples) {
        if (x.cycle == s.earlyCycle)
            r.early = x;
        if (x.cycle == s.cycles)
            r.last = x;
    }
    if (r.early.ns && r.last.ns && r.early.cpu >= 0 && r.last.cpu >= 0) {
        r.cpuPercent = 100.0 * (r.last.cpu - r.early.cpu) / (double(r.last.ns - r.early.ns) / 1e9);
        r.simCpuMs = 1000.0 * (r.last.simCpu - r.early.simCpu) / std::max(1, s.cycles - s.earlyCycle);
        r.ok = true;
    }
    return r;
}

struct LossResult
{
    bool ok = false;
    int online = 0;
    int offline = 0;
    int back = 0;
    long queries = 0; // the group's queries the simulator took
    long missed = 0; // a terminal missed a datagram
    long direct = 0; // direct queries
    long lost = 0;
    int exitCode = -1;
};

LossResult runLoss(const Settings &s, const QTemporaryDir &dir, int run)
{
    LossResult r;
    const QString config = dir.filePath(QStringLiteral("loss-%1.conf").arg(run));
    if (!bench::writeShuffledFleet(s.lossTerminals, config))
        return r;
    // Each terminal at its own address, so that it answers the direct
    // queries as a real one would (also with the loss).
    if (run == 0) {
        QByteArray batch;
        for (int host = 1; host <= s.lossTerminals; ++host)
            batch += "addr replace " + ipOf(host).toLatin1() + "/16 dev " + qgetenv("QZ_TERM_IF") + '\n';
        const QString batchFile = dir.filePath(QStringLiteral("addresses.batch"));
        QFile f(batchFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(batch) != batch.size())
            return r;
        f.close();
        if (QProcess::execute(QStringLiteral("ip"),
                { QStringLiteral("-n"), qEnvironmentVariable("QZ_NETNS_TERM"), QStringLiteral("-batch"), batchFile })
            != 0) {
            std::fprintf(stderr, "the terminal addresses could not be added\n");
            return r;
        }
    }
    const QString log = dir.filePath(QStringLiteral("loss-sim-%1.log").arg(run));
    auto sim = testrig::startInTerminalNetns(testrig::toolProgram(QStringLiteral("quenzal-terminal-sim")),
        { QStringLiteral("--config"), config, QStringLiteral("--log"), log, QStringLiteral("--seconds"),
            QString::number(s.lossSeconds + 120), QStringLiteral("--drop-rate"), QString::number(s.lossRate),
            QStringLiteral("--drop-seed"), QString::number(run + 1) });
    if (!testrig::waitForLine(*sim, "ready", 30000)) {
        std::fprintf(stderr, "simulator did not start\n");
        return r;
    }
    QEventLoop loop;
    Watch watch;
    watch.onEvent = [&](const QJsonObject &e, qint64) {
        const QString kind = e.value(QLatin1String("event")).toString();
        r.online += kind == QLatin1String("online");
        r.offline += kind == QLatin1String("offline");
        r.back += kind == QLatin1String("back");
        if (kind != QLatin1String("online") && qEnvironmentVariableIsSet("BENCH_TRACE"))
            std::fprintf(stderr, "%s\n", QJsonDocument(e).toJson(QJsonDocument::Compact).constData());
    };
    // The simulator's "replied" lines are not needed here.
    QObject::connect(sim.get(), &QProcess::readyReadStandardOutput, sim.get(), [&] { sim->readAll(); });
    const QString errFile = dir.filePath(QStringLiteral("loss-watch-%1.err").arg(run));
    if (!watch.start({ QStringLiteral("--interval"), QString::number(s.interval), QStringLiteral("--duration"),
                         QString::number(s.lossSeconds) },
            errFile)) {
        std::fprintf(stderr, "quenzal-cli did not start\n");
        return r;
    }
    QObject::connect(&watch.process(), &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot((s.lossSeconds + 60) * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    r.exitCode = watch.end();
    r.lost = lostReplies(errFile);
    stop(*sim);
    QFile f(log);
    if (f.open(QIODevice::ReadOnly)) {
        while (!f.atEnd()) {
            const QByteArray line = f.readLine().trimmed();
            if (line.startsWith("dropped for "))
                ++r.missed;
            else if (line.startsWith("aa 02 f2") && line.endsWith(" 12685"))
                ++r.direct;
            else if (line.startsWith("aa 02 f2"))
                ++r.queries;
        }
    }
    r.ok = r.exitCode == 0 && r.online == s.lossTerminals;
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (!testrig::inTestNetns()) {
        std::fprintf(stderr, "%s\n", testrig::notInNetnsReason());
        return 77;
    }
    const QStringList args = app.arguments().mid(1);
    const bool brief = args.contains(QStringLiteral("--short"));
    const bool scale = args.contains(QStringLiteral("scale")) || !args.contains(QStringLiteral("loss"));
    const bool loss = args.contains(QStringLiteral("loss")) || !args.contains(QStringLiteral("scale"));
    Settings s;
    if (brief) {
        s.cycles = 40;
        s.earlyCycle = 10;
        s.silenced = 10;
        s.lossSeconds = 60;
    }
    s.terminals = envInt("BENCH_TERMINALS", s.terminals);
    s.interval = envDouble("BENCH_INTERVAL", s.interval);
    s.cycles = envInt("BENCH_CYCLES", s.cycles);
    s.earlyCycle = std::min(envInt("BENCH_EARLY_CYCLE", s.earlyCycle), s.cycles);
    s.silenced = envInt("BENCH_SILENCED", s.silenced);
    s.lossTerminals = envInt("BENCH_LOSS_TERMINALS", s.lossTerminals);
    s.lossRate = envDouble("BENCH_LOSS_RATE", s.lossRate);
    s.lossSeconds = envInt("BENCH_LOSS_SECONDS", s.lossSeconds);
    s.repeat = envInt("BENCH_REPEAT", s.repeat);
    QTemporaryDir dir;
    if (qEnvironmentVariableIsSet("BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::fprintf(stderr, "files kept in %s\n", qPrintable(dir.path()));
    }
    std::printf("load average at the start: %s\n", qPrintable(loadAverage()));

    if (scale) {
        std::printf("scale: %d terminals, interval %g s, cycles %d to %d measured, %d silenced\n", s.terminals,
            s.interval, s.earlyCycle, s.cycles, s.silenced);
        std::printf("%4s %6s %7s %5s %5s %6s %9s %9s %9s %9s %23s %23s %17s %17s\n", "run", "online", "cycles", "lost",
            "false", "cpu %", "rss1 MB", "rss2 MB", "pss1 MB", "pss2 MB", "offline-reply p50/p95/max",
            "offline-ctl p50/p95/max", "silent_s p95/max", "back p50/p95/max");
        std::fflush(stdout);
        std::vector<double> cpu, rssGrowth, offP95, backP95;
        for (int run = 0; run < s.repeat; ++run) {
            const ScaleResult r = runScale(s, dir, run);
            const auto mb = [](long kib) { return kib < 0 ? -1.0 : double(kib) / 1024.0; };
            std::printf("%4d %6d %7d %5ld %5d %6.2f %9.1f %9.1f %9.1f %9.1f %7.2f/%7.2f/%7.2f %7.2f/%7.2f/%7.2f "
                        "%8.2f/%8.2f %5.2f/%5.2f/%5.2f\n",
                run + 1, r.online, r.cycles, r.lost, r.falseOffline, r.cpuPercent, mb(r.early.rss), mb(r.last.rss),
                mb(r.early.pss), mb(r.last.pss), percentile(r.offlineAfterReply, 0.5),
                percentile(r.offlineAfterReply, 0.95), percentile(r.offlineAfterReply, 1),
                percentile(r.offlineAfterControl, 0.5), percentile(r.offlineAfterControl, 0.95),
                percentile(r.offlineAfterControl, 1), percentile(r.offlineSilent, 0.95), percentile(r.offlineSilent, 1),
                percentile(r.back, 0.5), percentile(r.back, 0.95), percentile(r.back, 1));
            std::printf("     silenced and back: %d of %d; simulator %.0f ms of processor time per cycle; watch exit "
                        "%d%s\n",
                r.silencedDone, s.silenced, r.simCpuMs, r.exitCode, r.ok ? "" : "; INCOMPLETE");
            std::fflush(stdout);
            cpu.push_back(r.cpuPercent);
            rssGrowth.push_back(mb(r.last.rss) - mb(r.early.rss));
            offP95.push_back(percentile(r.offlineAfterReply, 0.95));
            backP95.push_back(percentile(r.back, 0.95));
        }
        if (s.repeat > 1)
            std::printf("median of %d: cpu %.2f %%, rss growth %.1f MB, offline-reply p95 %.2f s, back p95 %.2f s\n",
                s.repeat, median(cpu), median(rssGrowth), median(offP95), median(backP95));
    }
    if (loss) {
        std::printf("loss: %d terminals, each datagram missed with p = %g, %d s, interval %g s\n", s.lossTerminals,
            s.lossRate, s.lossSeconds, s.interval);
        std::printf("%4s %6s %8s %5s %8s %9s %8s %7s %5s\n", "run", "online", "offline", "back", "queries", "missed %",
            "direct", "lost", "exit");
        std::fflush(stdout);
        std::vector<double> offline;
        for (int run = 0; run < s.repeat; ++run) {
            const LossResult r = runLoss(s, dir, run);
            const double reached = double(r.queries) * s.lossTerminals + double(r.direct);
            const double missed = reached > 0 ? 100.0 * double(r.missed) / reached : -1;
            std::printf("%4d %6d %8d %5d %8ld %9.2f %8ld %7ld %5d%s\n", run + 1, r.online, r.offline, r.back, r.queries,
                missed, r.direct, r.lost, r.exitCode, r.ok ? "" : "  INCOMPLETE");
            std::fflush(stdout);
            offline.push_back(r.offline);
        }
        if (s.repeat > 1)
            std::printf("median of %d: offline %.0f\n", s.repeat, median(offline));
    }
    std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
    return 0;
}
