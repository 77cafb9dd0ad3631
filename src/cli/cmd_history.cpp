// history: a watch history's events or each terminal's availability, read
// from the file only.
#include "cli/commands.h"
#include "cli/output.h"
#include "core/export/json.h"
#include "core/watch/watchhistory.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quenzal::cli {

namespace {

// Milliseconds become seconds text with one decimal, for example 90500 gives "90.5".
QString historySeconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

// Online time in percent of the watched time, two decimals; empty when
// nothing was watched.
QJsonValue availabilityPercent(const WatchAvailability &a)
{
    // A watched time of zero or less gives null instead of dividing by zero; the table shows it as
    // an empty cell.
    if (a.watchedMs <= 0)
        return QJsonValue(QJsonValue::Null);
    // Multiplying by 10000, rounding and dividing by 100 keeps two decimals. For 2 of 3 ms online:
    // 6666.67 rounds to 6667, giving 66.67.
    return std::round(double(a.onlineMs) * 10000.0 / double(a.watchedMs)) / 100.0;
}

QByteArray availabilityOutput(const std::vector<WatchAvailability> &rows, Format format)
{
    // These names serve as both the JSON keys and the table/CSV columns, so header[i] must match
    // the order of the cells below.
    const QStringList header { QStringLiteral("mac"), QStringLiteral("id"), QStringLiteral("ip"),
        QStringLiteral("watched_s"), QStringLiteral("online_s"), QStringLiteral("percent"), QStringLiteral("outages"),
        QStringLiteral("longest_outage_s") };
    if (format == Format::Json) {
        QJsonArray records;
        for (const WatchAvailability &a : rows) {
            // JSON carries the seconds unrounded, while the table rounds them through
            // historySeconds; the ID goes through jsonId.
            records.append(QJsonObject { { header[0], a.mac }, { header[1], jsonId(a.id) }, { header[2], a.ip },
                { header[3], double(a.watchedMs) / 1000.0 }, { header[4], double(a.onlineMs) / 1000.0 },
                { header[5], availabilityPercent(a) }, { header[6], a.outages },
                { header[7], double(a.longestOutageMs) / 1000.0 } });
        }
        return jsonArrayBytes(records);
    }
    std::vector<QStringList> cells;
    for (const WatchAvailability &a : rows) {
        const QJsonValue percent = availabilityPercent(a);
        cells.push_back({ a.mac, a.id, a.ip, historySeconds(a.watchedMs), historySeconds(a.onlineMs),
            percent.isNull() ? QString() : QString::number(percent.toDouble(), 'f', 2), QString::number(a.outages),
            historySeconds(a.longestOutageMs) });
    }
    // Csv gets CSV and every other format gets the text table.
    return format == Format::Csv ? csvTable(header, cells) : textTable(header, cells);
}

QByteArray eventsOutput(const std::vector<WatchEvent> &events, Format format)
{
    // JSON keeps the watch's own event shape through watchEventJson.
    if (format == Format::Json) {
        QJsonArray records;
        for (const WatchEvent &e : events)
            records.append(watchEventJson(e));
        return jsonArrayBytes(records);
    }
    // The JSON object's keys as columns, the detail as its compact JSON.
    const QStringList header { QStringLiteral("time"), QStringLiteral("event"), QStringLiteral("mac"),
        QStringLiteral("id"), QStringLiteral("ip"), QStringLiteral("detail"), QStringLiteral("planned"),
        QStringLiteral("said") };
    std::vector<QStringList> cells;
    for (const WatchEvent &e : events) {
        // planned has three states: negative leaves the cell empty, 1 is "true" and any other
        // value is "false". An empty detail gives an empty cell rather than "{}".
        cells.push_back({ watchTimeText(e.timeMs), watchEventName(e.kind), e.mac, e.id, e.ip,
            e.detail.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(e.detail).toJson(QJsonDocument::Compact)),
            e.planned < 0        ? QString()
                : e.planned == 1 ? QStringLiteral("true")
                                 : QStringLiteral("false"),
            e.said ? QStringLiteral("true") : QStringLiteral("false") });
    }
    return format == Format::Csv ? csvTable(header, cells) : textTable(header, cells);
}

} // namespace

// Reads either the per-terminal availability or the event list from the file, formats it, and
// writes it to the output.
int runHistory(const HistoryOptions &o)
{
    QString error;
    QByteArray out;
    if (o.availability) {
        // The availability filter has no event kind, because the parser rejects --event together
        // with --availability.
        WatchHistoryFilter filter;
        filter.sinceMs = o.sinceMs;
        filter.mac = o.mac;
        std::vector<WatchAvailability> rows;
        if (!readWatchAvailability(o.path, filter, &rows, &error)) {
            printError(error);
            return ExitFailure;
        }
        out = availabilityOutput(rows, o.format);
    } else {
        WatchHistoryFilter filter;
        filter.sinceMs = o.sinceMs;
        filter.mac = o.mac;
        filter.event = o.event;
        std::vector<WatchEvent> events;
        if (!readWatchHistory(o.path, filter, &events, &error)) {
            printError(error);
            return ExitFailure;
        }
        out = eventsOutput(events, o.format);
    }
    // The output's own failure decides the exit code; a successful write always gives ExitOk.
    if (!writeOut(out))
        return ExitFailure; // said by finishOutput()
    return ExitOk;
}

} // namespace quenzal::cli
