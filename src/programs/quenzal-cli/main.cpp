// quenzal-cli: the tool's jobs without a window, on the same core.
#include "cli/cliargs.h"
#include "cli/commands.h"
#include "cli/output.h"

#include <QCoreApplication>
#include <QLoggingCategory>

using namespace quenzal::cli;

namespace {

// Maps the parsed command to the process exit code. An invalid command prints its one-line error
// and gives ExitUsage. Help and version write to standard output and give ExitOk. Every other kind
// hands its own option block (c.scan, c.set, …) to its runner, and the runner's result is the exit
// code.
int run(const Command &c)
{
    switch (c.kind) {
    case Command::Invalid:
        printError(c.error);
        return ExitUsage;
    case Command::Help:
        writeOut(c.text.toUtf8());
        return ExitOk;
    case Command::Version:
        // The version text is joined to the literals at compile time, so QUENZAL_VERSION must
        // expand to a string literal.
        writeOut(QByteArrayLiteral("quenzal-cli " QUENZAL_VERSION "\n"));
        return ExitOk;
    case Command::Scan:
        return runScan(c.scan);
    case Command::Set:
        return runSet(c.set);
    case Command::Renumber:
        return runRenumber(c.renumber);
    case Command::Db:
        return runDb(c.db);
    case Command::Reconcile:
        return runReconcile(c.reconcile);
    case Command::Diff:
        return runDiff(c.diff);
    case Command::Apply:
        return runApply(c.apply);
    case Command::Doctor:
        return runDoctor(c.doctor);
    case Command::Watch:
        return runWatch(c.watch);
    case Command::History:
        return runHistory(c.history);
    }
    // Reached only when kind holds none of the listed values, which is reported as a usage error.
    return ExitUsage;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The name and version are set before parsing, while the command-line reading runs later in
    // the same process.
    QCoreApplication::setApplicationName(QStringLiteral("quenzal-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENZAL_VERSION));

    // Stderr carries the tool's messages; the core's traces only on request.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("quenzal.*.debug=false"));

    // Parsing takes the whole argument list, program name first. run's exit code then passes
    // through finishOutput, whose result main returns.
    const Command c = parseCommandLine(QCoreApplication::arguments());
    return finishOutput(run(c));
}
