// watch: its options.
#include "cli/options.h"

#include <cmath>

namespace quenzal::cli {

namespace {

// 0.05 s is 50 ms, the shortest interval accepted.
constexpr double MinIntervalSeconds = 0.05;
// Milliseconds of a timer: about 23 days.
constexpr double MaxWatchSeconds = 2000000;

// Seconds, fractions allowed, from `min` to `max`, as milliseconds.
bool readSeconds(const QString &text, double min, double max, int *ms)
{
    bool ok = false;
    const double s = text.toDouble(&ok);
    if (!ok || !std::isfinite(s) || s < min || s > max)
        return false;
    // The value is rounded to the nearest millisecond. For example, "0.0015" gives 2 ms and "2"
    // gives 2000 ms. At MaxWatchSeconds the result is 2e9 ms, which is below INT_MAX (2147483647),
    // so the check below only bites for a larger max.
    const double rounded = std::round(s * 1000);
    if (rounded > double(INT_MAX))
        return false;
    *ms = int(rounded);
    return true;
}

} // namespace

// The options are checked in order, and the first bad one returns an Invalid command. The interval
// has to be read before --offline-after, because the offline check compares against it.
Command parseWatch(const QStringList &rest)
{
    SubParser sp(QStringLiteral("watch"),
        QStringLiteral("Queries the terminals every interval and prints one line per event as it happens:\n"
                       "online, offline, back, changed, duplicate, replaced, flapping, steady; with a plan drift,\n"
                       "unplanned, missing (docs/watch.md). Runs until SIGINT, SIGTERM or --duration.\n"
                       "With --history FILE every event is also kept, and a later watch goes on from its state."));
    const QCommandLineOption interval(QStringLiteral("interval"),
        QStringLiteral("seconds between two queries of the site (default 2; fractions allowed)"),
        QStringLiteral("SECONDS"), QStringLiteral("2"));
    const QCommandLineOption offlineAfter(QStringLiteral("offline-after"),
        QStringLiteral("seconds without a reply after which a terminal is asked directly and then said offline "
                       "(default 6, or three intervals when longer; at least two intervals)"),
        QStringLiteral("SECONDS"));
    const QCommandLineOption flapWindow(QStringLiteral("flap-window"),
        QStringLiteral("seconds within which a third offline or back is said as flapping (default 600)"),
        QStringLiteral("SECONDS"), QStringLiteral("600"));
    const QCommandLineOption exec(QStringLiteral("exec"),
        QStringLiteral("run this command line through /bin/sh for each event: the event's JSON object on its "
                       "stdin, QUENZAL_EVENT, QUENZAL_MAC, QUENZAL_ID, QUENZAL_IP in its environment"),
        QStringLiteral("COMMAND"));
    const QCommandLineOption plan(QStringLiteral("plan"),
        QStringLiteral("compare the terminals with this plan (CSV or JSON, as apply reads it): drift, unplanned, "
                       "missing"),
        QStringLiteral("FILE"));
    const QCommandLineOption fromDb(QStringLiteral("from-db"),
        QStringLiteral("compare the terminals with the server database's Terminal table"), QStringLiteral("FILE"));
    const QCommandLineOption history(QStringLiteral("history"),
        QStringLiteral("keep every event and each terminal's last state in this SQLite file (created when it does "
                       "not exist); a later watch on it goes on from there; quenzal-cli history reads it"),
        QStringLiteral("FILE"));
    const QCommandLineOption duration(QStringLiteral("duration"),
        QStringLiteral("end the watch after this many seconds (default: run until SIGINT or SIGTERM)"),
        QStringLiteral("SECONDS"));
    const QCommandLineOption format(QStringLiteral("format"),
        QStringLiteral("text (default) or json (one object per line)"), QStringLiteral("FORMAT"),
        QStringLiteral("text"));
    sp.parser.addOptions({ interval, offlineAfter, flapWindow, plan, fromDb, exec, history, duration, wanOption(),
        interfaceOption(), format });
    // When start gives a command, such as help or a parse error, it is returned as it stands.
    if (const std::optional<Command> early = sp.start(rest))
        return *early;
    if (!sp.parser.positionalArguments().isEmpty())
        return invalid(QStringLiteral("watch: unexpected argument '%1'").arg(sp.parser.positionalArguments().first()));
    Command c;
    c.kind = Command::Watch;
    WatchOptions &o = c.watch;
    if (!readSeconds(sp.parser.value(interval), MinIntervalSeconds, 3600, &o.intervalMs))
        return invalid(
            QStringLiteral("watch: bad --interval '%1': seconds from 0.05 to 3600").arg(sp.parser.value(interval)));
    if (sp.parser.isSet(offlineAfter)) {
        if (!readSeconds(sp.parser.value(offlineAfter), 0, MaxWatchSeconds, &o.offlineAfterMs))
            return invalid(QStringLiteral("watch: bad --offline-after '%1': seconds, at most 2000000")
                               .arg(sp.parser.value(offlineAfter)));
        // For example, with an interval of 2 s, --offline-after must be at least 4 s. A value of
        // "3" is refused, and the message names 4 s.
        if (o.offlineAfterMs < 2 * o.intervalMs)
            return invalid(QStringLiteral("watch: --offline-after %1 is shorter than two intervals (%2 s): a "
                                          "terminal must miss at least two queries before it is said offline")
                               .arg(sp.parser.value(offlineAfter))
                               .arg(2 * o.intervalMs / 1000.0));
    } else {
        // The default is three intervals with a floor of 6 s. An interval of 2 s gives 6000 ms, 5
        // s gives 15000 ms, and 0.5 s gives 6000 ms.
        o.offlineAfterMs = qMax(6000, 3 * o.intervalMs);
    }
    // The minimum of 0.001 s rounds to 1 ms. A value such as "0.0004" already fails the range
    // check.
    if (!readSeconds(sp.parser.value(flapWindow), 0.001, MaxWatchSeconds, &o.flapWindowMs) || o.flapWindowMs <= 0)
        return invalid(QStringLiteral("watch: bad --flap-window '%1': seconds above 0, at most 2000000")
                           .arg(sp.parser.value(flapWindow)));
    // --duration is read only when it is given. runWatch starts the duration timer only for a
    // positive value.
    if (sp.parser.isSet(duration)
        && (!readSeconds(sp.parser.value(duration), 0.001, MaxWatchSeconds, &o.durationMs) || o.durationMs <= 0))
        return invalid(QStringLiteral("watch: bad --duration '%1': seconds above 0, at most 2000000")
                           .arg(sp.parser.value(duration)));
    // runWatch reads just one source, picking the database when it is set, so giving both is
    // refused here.
    if (sp.parser.isSet(plan) && sp.parser.isSet(fromDb))
        return invalid(QStringLiteral("watch: --plan and --from-db: one plan only"));
    // An empty value would look like no plan in runWatch, which tests isEmpty. So it is refused
    // instead of being silently ignored.
    if ((sp.parser.isSet(plan) && sp.parser.value(plan).isEmpty())
        || (sp.parser.isSet(fromDb) && sp.parser.value(fromDb).isEmpty()))
        return invalid(QStringLiteral("watch: --plan and --from-db need a file"));
    o.plan = sp.parser.value(plan);
    o.database = sp.parser.value(fromDb);
    if (sp.parser.isSet(exec)) {
        o.exec = sp.parser.value(exec);
        // A command made only of blanks is refused as well.
        if (o.exec.trimmed().isEmpty())
            return invalid(QStringLiteral("watch: --exec needs a command"));
    }
    if (sp.parser.isSet(history)) {
        o.history = sp.parser.value(history);
        // runWatch opens the history only when the name is not empty. An empty --history would
        // otherwise be ignored without a word.
        if (o.history.isEmpty())
            return invalid(QStringLiteral("watch: --history needs a file"));
    }
    // The format defaults to "text". Only "text" and "json" pass, and they must match exactly.
    const QString f = sp.parser.value(format);
    if (f == QLatin1String("json"))
        o.json = true;
    else if (f != QLatin1String("text"))
        return invalid(QStringLiteral("watch: bad --format '%1': text or json").arg(f));
    if (sp.parser.isSet(wanOption())) {
        o.scan.wan = true;
        QString why;
        if (!parseScanRangeText(sp.parser.value(wanOption()), &o.scan.range, &o.scan.count, &why))
            return invalid(QStringLiteral("watch: bad --wan range '%1': %2").arg(sp.parser.value(wanOption()), why));
    }
    QString error;
    // When --interface is not given, the interface fields are left as they are.
    if (!readInterface(sp.parser, &o.scan.interfaceName, &o.scan.interface, &error))
        return invalid(QStringLiteral("watch: ") + error);
    return c;
}

} // namespace quenzal::cli
