// The options and checks that several subcommands share.
#include "cli/options.h"

#include "core/discovery/scanrange.h"

#include <cmath>

namespace quenzal::cli {

const QString Program = QStringLiteral("quenzal-cli");

// Parse functions such as parseWatch return this on their first bad option.
Command invalid(const QString &why)
{
    Command c;
    c.kind = Command::Invalid;
    c.error = oneLine(why);
    return c;
}

Command help(const QString &text)
{
    Command c;
    c.kind = Command::Help;
    c.text = text;
    return c;
}

// The text must be exactly "table", "csv" or "json". On failure, *format is left unchanged.
bool parseFormat(const QString &text, Format *format)
{
    if (text == QLatin1String("table"))
        *format = Format::Table;
    else if (text == QLatin1String("csv"))
        *format = Format::Csv;
    else if (text == QLatin1String("json"))
        *format = Format::Json;
    else
        return false;
    return true;
}

// "-5" and "007" pass. "+5", " 5", "0x10" and "1.0" fail the character check. "-" alone passes
// that check but fails toLongLong. At most 12 characters always fit in a qlonglong, so the range
// is compared before narrowing to int. For example, "99999999999" is refused rather than wrapping.
bool parseInt(const QString &text, int min, int max, int *out)
{
    // Plain decimal only: no sign other than '-', no blanks, no base prefix.
    if (text.isEmpty() || text.size() > 12)
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !(i == 0 && c == QLatin1Char('-')))
            return false;
    }
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    if (!ok || v < min || v > max)
        return false;
    *out = int(v);
    return true;
}

// Each branch joins the shared blocks with lines specific to that subcommand. "db check" has its
// own entry, separate from "db". Any other name gets the generic 0/1/2 list.
QString exitCodesHelp(const QString &subcommand)
{
    // What each subcommand's exit codes mean for it; docs/cli.md has the same.
    const QString scanFailure = QStringLiteral(
        "  1  failure: a socket that cannot be bound, a query that cannot be sent, replies lost (unless\n"
        "     --allow-loss), output that cannot be written\n");
    // Code 2 means the same for most subcommands; apply and watch spell out their own code 2
    // lines.
    const QString usage = QStringLiteral("  2  bad usage; nothing was sent or written\n");
    const QString fileFailure = QStringLiteral("  1  failure: a file that cannot be read or written\n");
    QString codes;
    if (subcommand == QLatin1String("scan"))
        codes = QStringLiteral("  0  success, also when nobody answers\n") + scanFailure + usage;
    else if (subcommand == QLatin1String("set"))
        codes = QStringLiteral("  0  the terminal shows the new value (with --no-verify: the command was sent)\n"
                               "  1  failure: a socket that cannot be bound, a datagram that cannot be sent, no\n"
                               "     terminal at the --ip address\n")
            + usage + QStringLiteral("  3  not verified: no reply showed the new value\n");
    else if (subcommand == QLatin1String("renumber"))
        codes = QStringLiteral("  0  every ID (MAC) distinct after the rescan; with --dry-run: the plan was printed\n")
            + scanFailure + usage + QStringLiteral("  3  IDs (MACs) still shared after the rescan\n");
    else if (subcommand == QLatin1String("reconcile"))
        codes = QStringLiteral("  0  the database and the network agree\n"
                               "  1  failure: the database cannot be read, a socket that cannot be bound, a query\n"
                               "     that cannot be sent, replies lost (unless --allow-loss), output that cannot\n"
                               "     be written\n")
            + usage + QStringLiteral("  4  differences found\n");
    else if (subcommand == QLatin1String("diff"))
        codes = QStringLiteral("  0  the scans hold the same records\n") + fileFailure + usage
            + QStringLiteral("  4  differences found\n");
    else if (subcommand == QLatin1String("apply"))
        codes = QStringLiteral("  0  every planned terminal found and matching the plan; with --dry-run: no problem\n"
                               "  1  failure: a socket that cannot be bound, a datagram that cannot be sent,\n"
                               "     replies lost (unless --allow-loss), a report or output that cannot be written\n"
                               "  2  bad usage, or a plan that cannot be read; nothing was sent\n"
                               "  3  a planned terminal missing, a clone, or not verified after three rounds\n"
                               "  4  problems in the plan; nothing was sent\n");
    else if (subcommand == QLatin1String("doctor"))
        codes = QStringLiteral("  0  no check failed (warnings allowed)\n"
                               "  1  the checks could not run: output that cannot be written\n")
            + usage + QStringLiteral("  3  a check failed (also: no usable interface on this machine)\n");
    else if (subcommand == QLatin1String("watch"))
        codes = QStringLiteral("  0  ended by SIGINT, SIGTERM or --duration\n"
                               "  1  failure: a socket that cannot be bound, the multicast group that cannot be\n"
                               "     joined, a --history file that is no history or cannot be written, output\n"
                               "     that cannot be written\n"
                               "  2  bad usage, or a plan that cannot be read; nothing was sent\n");
    else if (subcommand == QLatin1String("history"))
        codes = QStringLiteral("  0  success\n"
                               "  1  the file cannot be read or is no watch history; output that cannot be written\n")
            + usage;
    else if (subcommand == QLatin1String("db"))
        codes = QStringLiteral("  0  success; db check: sound\n") + fileFailure + usage
            + QStringLiteral("  4  db check: not sound\n");
    else if (subcommand == QLatin1String("db check"))
        codes = QStringLiteral("  0  sound\n") + fileFailure + usage
            + QStringLiteral("  4  not sound: damaged, unreadable Terminal table or shared ID, IP or MAC\n");
    else
        codes = QStringLiteral("  0  success\n") + fileFailure + usage;
    return QStringLiteral("Exit codes:\n") + codes;
}

// Each option is built once, on the first call, and the same object is returned after that. The
// parser's isSet and value calls therefore refer to the very instance that was added. C++ makes
// the initialization of a function-local static safe across threads.
const QCommandLineOption &wanOption()
{
    static const QCommandLineOption o(QStringLiteral("wan"),
        QStringLiteral("WAN scan of an address range, e.g. 10.0.1.1-10.0.1.200 (6-byte query to each address, 5 ms "
                       "apart); without it one LAN query to 239.0.0.2"),
        QStringLiteral("FROM-TO"));
    return o;
}
const QCommandLineOption &allowLossOption()
{
    static const QCommandLineOption o(QStringLiteral("allow-loss"),
        QStringLiteral("replies lost because a receive buffer was full do not fail the run (they are still reported)"));
    return o;
}
const QCommandLineOption &interfaceOption()
{
    static const QCommandLineOption o(QStringLiteral("interface"),
        QStringLiteral("network interface for the multicast group (default: the system's choice)"),
        QStringLiteral("NAME"));
    return o;
}
const QCommandLineOption &waitOption()
{
    static const QCommandLineOption o(QStringLiteral("wait"),
        QStringLiteral("seconds without a reply that end the scan (default 2)"), QStringLiteral("SECONDS"),
        QStringLiteral("2"));
    return o;
}
const QCommandLineOption &formatOption()
{
    static const QCommandLineOption o(QStringLiteral("format"), QStringLiteral("table (default), csv or json"),
        QStringLiteral("FORMAT"), QStringLiteral("table"));
    return o;
}

// When --interface is not given, this returns true and leaves name and iface untouched. An empty
// name gives a default QNetworkInterface, which is invalid. interfaceFromName gives an invalid one
// for an unknown name, so both cases report "unknown network interface".
bool readInterface(const QCommandLineParser &p, QString *name, QNetworkInterface *iface, QString *error)
{
    if (!p.isSet(interfaceOption()))
        return true;
    *name = p.value(interfaceOption());
    *iface = name->isEmpty() ? QNetworkInterface() : QNetworkInterface::interfaceFromName(*name);
    if (!iface->isValid()) {
        *error = QStringLiteral("unknown network interface '%1'").arg(*name);
        return false;
    }
    return true;
}

bool readScan(const QCommandLineParser &p, ScanOptions *scan, QString *error, bool withFormat)
{
    if (p.isSet(wanOption())) {
        scan->wan = true;
        QString why;
        if (!parseScanRangeText(p.value(wanOption()), &scan->range, &scan->count, &why)) {
            *error = QStringLiteral("bad --wan range '%1': %2").arg(p.value(wanOption()), why);
            return false;
        }
    }
    bool ok = false;
    const QString wait = p.value(waitOption());
    const double seconds = wait.toDouble(&ok);
    // Negative, NaN and infinite values are refused, but 0 is allowed, unlike in readSeconds.
    // lround turns "1.5" into 1500 ms and "0.0004" into 0 ms.
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > MaxWaitSeconds) {
        *error = QStringLiteral("bad --wait '%1': seconds from 0 to 3600").arg(wait);
        return false;
    }
    scan->waitMs = int(std::lround(seconds * 1000));
    scan->allowLoss = p.isSet(allowLossOption());
    // Callers without a --format option pass withFormat false, and scan->format then keeps its
    // value.
    if (withFormat && !parseFormat(p.value(formatOption()), &scan->format)) {
        *error = QStringLiteral("bad --format '%1': table, csv or json").arg(p.value(formatOption()));
        return false;
    }
    // The interface is read last, and its error is passed through unchanged.
    return readInterface(p, &scan->interfaceName, &scan->interface, error);
}

} // namespace quenzal::cli
