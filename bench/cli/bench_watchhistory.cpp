// The watch's history grows with events, not with replies: a watch of T
// terminals (default 1000) that all answer every cycle, on a clock of the
// benchmark's (2 s cycles, one commit per simulated second, as the history's
// timer does), with its history file. Prints per run:
// - `cycles`: quiet cycles watched (every terminal answers, nothing changes),
//   N and then 10 N (N default 100; the arguments give other Ns);
// - `changes`: a terminal's volume changed per cycle (0: quiet);
// - `events`: rows in the history (the T online of the first cycle, then one
//   per change);
// - `file KiB`: the file and its WAL after the cycles, the watch still
//   running (what a killed watch would leave), and `closed KiB` after close;
// - `commit us`: the median time of one commit (one transaction: the
//   second's events, the terminals they changed, the alive time);
// - `cpu ms/cycle`: processor time of this process per cycle, replies and
//   commits together (the watcher's own work included).
// Usage: build/bench/cli/bench_watchhistory [N ...]; BENCH_TERMINALS=T.
// Opens no socket: the replies are handed to the watcher as the CLI's
// receive loop hands them.
#include "benchcommon.h"

#include "core/watch/watcher.h"
#include "core/watch/watchhistory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace quenzal;

namespace {

class BenchClock : public WatchSite
{
public:
    qint64 now = 1'800'000'000'000;
    qint64 nowMs() const override { return now; }
    bool sendLanQuery(QString *) override { return true; }
    bool sendWanQuery(const QHostAddress &, QString *) override { return true; }
};

TerminalTexts benchTerminal(int i)
{
    TerminalTexts t;
    for (int c = 0; c < TerminalListColumns; ++c)
        t[size_t(c)] = QStringLiteral("x");
    t[ColMac] = QStringLiteral("02:00:00:00:%1:%2")
                    .arg(i / 256, 2, 16, QLatin1Char('0'))
                    .arg(i % 256, 2, 16, QLatin1Char('0'))
                    .toUpper();
    t[ColId] = QString::number(i + 1).rightJustified(3, QLatin1Char('0'));
    t[ColIp] = QStringLiteral("010.020.%1.%2").arg(i / 250).arg(i % 250 + 1);
    t[8] = QStringLiteral("8");
    return t;
}

qint64 cpuMs()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

qint64 kib(const QString &path)
{
    return (QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size() + 1023) / 1024;
}

void run(const QString &path, int terminals, int cycles, int changesPerCycle)
{
    BenchClock clock;
    WatchSettings settings; // 2 s, offline after 6 s
    Watcher watcher(&clock, settings);
    WatchHistory history;
    QString error;
    if (!history.open(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    }
    qint64 events = 0;
    QObject::connect(&watcher, &Watcher::event, &watcher, [&events] { ++events; });
    history.attach(&watcher);
    std::vector<TerminalTexts> fleet;
    for (int i = 0; i < terminals; ++i)
        fleet.push_back(benchTerminal(i));
    std::vector<qint64> commitNs;
    const qint64 cpuBefore = cpuMs();
    watcher.start();
    int changed = 0;
    for (int c = 0; c < cycles; ++c) {
        for (int k = 0; k < changesPerCycle; ++k) {
            TerminalTexts &t = fleet[size_t(changed++ % terminals)];
            t[8] = t[8] == QLatin1String("8") ? QStringLiteral("3") : QStringLiteral("8");
        }
        // Replies spread over the cycle's first second, a commit at each
        // second.
        for (int half = 0; half < 2; ++half) {
            for (int i = half * terminals / 2; i < (half + 1) * terminals / 2; ++i)
                watcher.reply(fleet[size_t(i)]);
            clock.now += 1000;
            watcher.advance();
            QElapsedTimer t;
            t.start();
            history.commit();
            commitNs.push_back(t.nsecsElapsed());
        }
    }
    const qint64 cpu = cpuMs() - cpuBefore;
    const qint64 running = kib(path);
    history.close();
    std::sort(commitNs.begin(), commitNs.end());
    std::printf("%8d  %7d  %8lld  %8lld  %10lld  %9.0f  %12.2f\n", cycles, changesPerCycle,
        static_cast<long long>(events), static_cast<long long>(running), static_cast<long long>(kib(path)),
        commitNs[commitNs.size() / 2] / 1000.0, double(cpu) / cycles);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int terminals
        = qEnvironmentVariableIsSet("BENCH_TERMINALS") ? qEnvironmentVariableIntValue("BENCH_TERMINALS") : 1000;
    QTemporaryDir dir;
    std::printf("history of %d terminals, 2 s cycles, a commit every second\n", terminals);
    std::printf("  cycles  changes    events  file KiB  closed KiB  commit us  cpu ms/cycle\n");
    int file = 0;
    for (const int n : bench::sizesFromArguments(argc, argv, { 100 })) {
        for (const int cycles : { n, 10 * n })
            run(dir.filePath(QStringLiteral("quiet-%1.qzh").arg(++file)), terminals, cycles, 0);
        // For contrast: ten changes a cycle.
        for (const int cycles : { n, 10 * n })
            run(dir.filePath(QStringLiteral("changing-%1.qzh").arg(++file)), terminals, cycles, 10);
    }
    return 0;
}
