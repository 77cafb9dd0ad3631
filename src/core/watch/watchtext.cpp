// The names and times of watch events as texts, and back: kept apart from
// the event's writers so that the option readers (and their fuzzer) need
// nothing else.
#include "core/watch/watchevent.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace quenzal {

// Each kind has its own lowercase name; a value outside the enumerators falls through the switch
// to an empty string.
QString watchEventName(WatchEventKind kind)
{
    switch (kind) {
    case WatchEventKind::Online:
        return QStringLiteral("online");
    case WatchEventKind::Offline:
        return QStringLiteral("offline");
    case WatchEventKind::Back:
        return QStringLiteral("back");
    case WatchEventKind::Changed:
        return QStringLiteral("changed");
    case WatchEventKind::Duplicate:
        return QStringLiteral("duplicate");
    case WatchEventKind::Replaced:
        return QStringLiteral("replaced");
    case WatchEventKind::Flapping:
        return QStringLiteral("flapping");
    case WatchEventKind::Steady:
        return QStringLiteral("steady");
    case WatchEventKind::Drift:
        return QStringLiteral("drift");
    case WatchEventKind::Unplanned:
        return QStringLiteral("unplanned");
    case WatchEventKind::Missing:
        return QStringLiteral("missing");
    }
    return QString();
}

bool parseWatchEventName(const QString &name, WatchEventKind *kind)
{
    // Tries every int from Online through Missing, so it relies on those enumerators being
    // contiguous; the match is exact and case-sensitive, and kind may be null to test a name only.
    for (int k = int(WatchEventKind::Online); k <= int(WatchEventKind::Missing); ++k) {
        if (watchEventName(WatchEventKind(k)) == name) {
            if (kind)
                *kind = WatchEventKind(k);
            return true;
        }
    }
    return false;
}

QString watchTimeText(qint64 timeMs)
{
    // Always UTC with milliseconds, so texts of one history sort in time order.
    return QDateTime::fromMSecsSinceEpoch(timeMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

bool parseHistorySince(const QString &text, qint64 nowMs, qint64 *sinceMs)
{
    // A span is up to nine whole digits, an optional fraction and one unit, e.g. "1.5h" gives
    // nowMs - 1.5 * 3600000 = nowMs - 5400000.
    static const QRegularExpression span(QStringLiteral("^(\\d{1,9}(?:\\.\\d+)?)([smhd])$"));
    const QString t = text.trimmed();
    const QRegularExpressionMatch m = span.match(t);
    if (m.hasMatch()) {
        const double n = m.captured(1).toDouble();
        const QChar unit = m.captured(2).at(0);
        // The regex admits only s, m, h or d, so d is the last branch.
        const double unitMs = unit == QLatin1Char('s') ? 1000.0
            : unit == QLatin1Char('m')                 ? 60000.0
            : unit == QLatin1Char('h')                 ? 3600000.0
                                                       : 86400000.0;
        *sinceMs = nowMs - qint64(n * unitMs);
        return true;
    }
    // Not a span: an ISO date-time, or else a bare ISO date taken as its midnight.
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        const QDate date = QDate::fromString(t, Qt::ISODate);
        if (!date.isValid())
            return false;
        dt = QDateTime(date, QTime(0, 0));
    }
    // A time without an offset is taken as UTC rather than local time; one with an offset or Z
    // keeps it.
    if (dt.timeSpec() == Qt::LocalTime)
        dt = QDateTime(dt.date(), dt.time(), QTimeZone::utc()); // as the watch writes its times
    *sinceMs = dt.toMSecsSinceEpoch();
    return true;
}

} // namespace quenzal
