// The pairing of `quenzal-cli diff` and `reconcile` on one long group: N
// records that all share one MAC and one address (clones, or a site fresh
// from the factory), every one of them changed between the two scans, so
// that none pairs as an identical record and all go through the pairing by
// MAC. Prints per N the medians of BENCH_REPEAT runs (default 3):
// - `diff ms`: the real `quenzal-cli diff OLD.json NEW.json` on two files
//   written by the core's JSON writer, from start to exit (reading, pairing,
//   writing N `changed` lines to /dev/null); `diff cpu ms`: the processor
//   time it used (user and system), which a machine busy with other work
//   changes less than the wall time;
// - `compare ms`: compareScans() on the two scans in this process;
// - `reconcile ms`: reconcileTerminals() on N database rows against the N
//   scanned terminals (the same IDs, so no difference), in this process.
// Usage: build/bench/cli/bench_diff [N ...] (default 8000 32000);
// BENCH_CLI=path times another quenzal-cli binary. Opens no socket.
#include "benchcommon.h"

#include "core/discovery/reconcile.h"
#include "core/discovery/terminalexport.h"
#include "core/export/scandiff.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace quenzal;

namespace {

// One scan of `n` records with IDs from `firstId`, one MAC and one address,
// the volume `volume`.
std::vector<TerminalTexts> scanOf(int n, int firstId, const QString &volume)
{
    std::vector<TerminalTexts> rows(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        TerminalTexts &t = rows[size_t(i)];
        t[ColId] = QString::number(firstId + i).rightJustified(3, QLatin1Char('0'));
        t[ColIp] = QStringLiteral("192.168.001.100");
        t[ColMac] = QStringLiteral("02:00:00:00:00:AA");
        t[8] = volume;
    }
    return rows;
}

std::vector<TerminalIdentity> identitiesOf(const std::vector<TerminalTexts> &rows)
{
    std::vector<TerminalIdentity> out;
    out.reserve(rows.size());
    for (const TerminalTexts &t : rows)
        out.push_back(identityOfListRow(t));
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

double medianMs(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs.empty() ? -1 : runs[runs.size() / 2];
}

// Processor time of the children waited for so far, in milliseconds.
double childrenCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + double(usage.ru_utime.tv_usec)
               + double(usage.ru_stime.tv_usec))
        / 1e3;
}

// Milliseconds of one call of `work`.
double timeMs(const std::function<void()> &work)
{
    const qint64 start = bench::monotonicNs();
    work();
    return double(bench::monotonicNs() - start) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QList<int> sizes = bench::sizesFromArguments(argc, argv, { 8000, 32000 });
    const int repeat
        = qEnvironmentVariableIsSet("BENCH_REPEAT") ? std::max(1, qEnvironmentVariableIntValue("BENCH_REPEAT")) : 3;
    const QString cli
        = qEnvironmentVariableIsSet("BENCH_CLI") ? qEnvironmentVariable("BENCH_CLI") : QStringLiteral(QUENZAL_CLI);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    std::printf("%8s %10s %10s %12s %12s %12s   (medians of %d)\n", "records", "changes", "diff ms", "diff cpu ms",
        "compare ms", "reconcile ms", repeat);
    for (const int n : sizes) {
        const std::vector<TerminalTexts> before = scanOf(n, 1, QStringLiteral("5"));
        const std::vector<TerminalTexts> after = scanOf(n, 1, QStringLiteral("6"));
        const QString oldPath = dir.filePath(QStringLiteral("old-%1.json").arg(n));
        const QString newPath = dir.filePath(QStringLiteral("new-%1.json").arg(n));
        if (!writeFile(oldPath, terminalsToJson(before)) || !writeFile(newPath, terminalsToJson(after))) {
            std::fprintf(stderr, "cannot write the scans\n");
            return 1;
        }
        const std::vector<TerminalIdentity> database = identitiesOf(before), scanned = identitiesOf(after);
        std::vector<double> diffRuns, diffCpuRuns, compareRuns, reconcileRuns;
        size_t changes = 0;
        bool failed = false;
        for (int r = 0; r < repeat; ++r) {
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            const double cpuBefore = childrenCpuMs();
            diffRuns.push_back(timeMs([&] {
                process.start(cli, { QStringLiteral("diff"), oldPath, newPath });
                process.waitForFinished(-1);
            }));
            diffCpuRuns.push_back(childrenCpuMs() - cpuBefore);
            // 4: the scans differ, as they do here.
            failed = failed || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 4;
            compareRuns.push_back(timeMs([&] { changes = compareScans(before, after).size(); }));
            reconcileRuns.push_back(timeMs([&] { reconcileTerminals(database, scanned); }));
        }
        std::printf("%8d %10zu %10.1f %12.1f %12.1f %12.1f%s\n", n, changes, medianMs(diffRuns), medianMs(diffCpuRuns),
            medianMs(compareRuns), medianMs(reconcileRuns), failed ? "   (a run failed)" : "");
        std::fflush(stdout);
    }
    return 0;
}
