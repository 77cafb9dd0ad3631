#pragma once
// An event of a watch and its two written forms, one writer each, so that
// the command-line tool and the window say the same thing: a line of text
// and a JSON object (docs/watch.md lists the keys).
#include <QJsonObject>
#include <QString>

namespace quenzal {

enum class WatchEventKind {
    Online,
    Offline,
    Back,
    Changed,
    Duplicate,
    Replaced,
    Flapping,
    Steady,
    Drift,
    Unplanned,
    Missing,
};

// "online", "offline", "back", "changed", "duplicate", "replaced", "flapping",
// "steady", "drift", "unplanned", "missing".
QString watchEventName(WatchEventKind kind);
// The kind a name names (into *kind unless null); false for no kind.
bool parseWatchEventName(const QString &name, WatchEventKind *kind);

struct WatchEvent
{
    WatchEventKind kind = WatchEventKind::Online;
    qint64 timeMs = 0; // milliseconds since 1970-01-01 UTC
    QString mac; // the terminal's texts as the list shows them
    QString id;
    QString ip;
    QJsonObject detail;
    int planned = -1; // with a plan: 1 when it names the MAC, else 0; -1: no plan
    // False for an offline or back that flapping kept from being said (a
    // history records it all the same).
    bool said = true;
};

// The time as ISO 8601 UTC with milliseconds: "2026-12-13T06:20:01.123Z".
QString watchTimeText(qint64 timeMs);

// The start of a history listing (history --since): an ISO 8601 time (UTC
// unless it names a zone, as the watch writes its times; a date alone is
// its midnight) or a span before `nowMs`: a number and s, m, h or d ("90s",
// "30m", "24h", "7d"). False for anything else.
bool parseHistorySince(const QString &text, qint64 nowMs, qint64 *sinceMs);

// time, event, mac, id (a number), ip, detail, with a plan planned, and
// "said": false for an event that was not said.
QJsonObject watchEventJson(const WatchEvent &event);

// "<time>  <event>  <mac>  ID <id>  IP <ip>  <detail in words>", no line end.
QString watchEventLine(const WatchEvent &event);

} // namespace quenzal
