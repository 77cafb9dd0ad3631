// history: its options.
#include "cli/options.h"
#include "core/transport/addresstext.h"
#include "core/watch/watchhistory.h"

#include <QDateTime>

namespace quenzal::cli {

// Exactly one non-empty FILE is required; every filter option is optional.
Command parseHistory(const QStringList &rest)
{
    SubParser sp(QStringLiteral("history"),
        QStringLiteral("Lists the events a watch --history FILE recorded, in the watch's JSON shape, oldest first;\n"
                       "with --availability one row per terminal instead: mac, id, ip, watched_s, online_s,\n"
                       "percent, outages, longest_outage_s. Reads the file only, also while a watch writes it."));
    sp.parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the history (watch --history FILE)"));
    const QCommandLineOption since(QStringLiteral("since"),
        QStringLiteral("events from this time on: ISO 8601 (UTC unless a zone is given) or a span back from now, "
                       "90s, 30m, 24h, 7d"),
        QStringLiteral("TIME"));
    const QCommandLineOption mac(
        QStringLiteral("mac"), QStringLiteral("events of this terminal only"), QStringLiteral("MAC"));
    const QCommandLineOption event(QStringLiteral("event"),
        QStringLiteral("events of this kind only (online, offline, back, changed, duplicate, replaced, flapping, "
                       "steady, drift, unplanned, missing)"),
        QStringLiteral("NAME"));
    const QCommandLineOption availability(QStringLiteral("availability"),
        QStringLiteral("one row per terminal: its watched and online time, outages and the longest (with --since: "
                       "from then on; with --mac: that terminal)"));
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("table (default), json or csv"),
        QStringLiteral("FORMAT"), QStringLiteral("table"));
    // No interface or scan options are registered: this command only reads the history file.
    sp.parser.addOptions({ since, mac, event, availability, format });
    if (const std::optional<Command> early = sp.start(rest))
        return *early;
    const QStringList args = sp.parser.positionalArguments();
    if (args.isEmpty())
        return invalid(QStringLiteral("history: no FILE given"));
    if (args.size() > 1)
        return invalid(QStringLiteral("history: unexpected argument '%1'").arg(args.at(1)));
    Command c;
    c.kind = Command::History;
    HistoryOptions &o = c.history;
    o.path = args.first();
    if (o.path.isEmpty())
        return invalid(QStringLiteral("history: an empty FILE"));
    // The conflict is checked only when --availability is set, so --event on its own is fine.
    if (sp.parser.isSet(availability)) {
        o.availability = true;
        if (sp.parser.isSet(event))
            return invalid(QStringLiteral("history: --availability counts every event; no --event with it"));
    }
    // The current time is passed in so that a span resolves against now: "24h" becomes now minus
    // 86400000 ms. Without --since, sinceMs keeps its default.
    if (sp.parser.isSet(since)
        && !parseHistorySince(sp.parser.value(since), QDateTime::currentMSecsSinceEpoch(), &o.sinceMs))
        return invalid(QStringLiteral("history: bad --since '%1': an ISO time (2026-12-13T06:00:00Z) or a span "
                                      "such as 90s, 30m, 24h, 7d")
                           .arg(sp.parser.value(since)));
    if (sp.parser.isSet(mac)) {
        // The MAC is trimmed, parsed, and stored in formatMac's text rather than as typed, so the
        // filter compares one form for every accepted spelling.
        const std::optional<Mac> m = parseMacPairs(sp.parser.value(mac).trimmed());
        if (!m)
            return invalid(QStringLiteral("history: bad --mac '%1'").arg(sp.parser.value(mac)));
        o.mac = formatMac(*m);
    }
    if (sp.parser.isSet(event)) {
        // The name is trimmed and lowercased before validation, so " Online" passes as "online".
        // The nullptr means only validity is checked here and the text is kept.
        o.event = sp.parser.value(event).trimmed().toLower();
        if (!parseWatchEventName(o.event, nullptr))
            return invalid(QStringLiteral("history: bad --event '%1': online, offline, back, changed, duplicate, "
                                          "replaced, flapping, steady, drift, unplanned or missing")
                               .arg(sp.parser.value(event)));
    }
    // The value falls back to "table" when --format is absent, so this check fails only on an
    // explicit unknown format.
    if (!parseFormat(sp.parser.value(format), &o.format))
        return invalid(QStringLiteral("history: bad --format '%1': table, json or csv").arg(sp.parser.value(format)));
    return c;
}

} // namespace quenzal::cli
