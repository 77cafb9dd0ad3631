/*
 * Turns a WatchEvent into its two written forms. watchEventJson builds the JSON object and
 * watchEventLine builds the text line, both from the same time text and event name. The line's
 * tail comes from detailWords, which reads the detail object back by the keys each kind carries
 * and puts them into words. A key that is absent reads as zero or as empty text; it never makes
 * the call fail.
 */
#include "core/watch/watchevent.h"

#include "core/discovery/terminalexport.h"
#include "core/export/json.h"

#include <QDateTime>
#include <QJsonArray>
#include <QStringList>

namespace quenzal {

namespace {

// A whole number is written without a fraction (5.0 gives "5"). A value that is neither a number
// nor a string gives empty text.
QString watchValueText(const QJsonValue &v)
{
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

// Joins the values, such as the MACs sharing an ID, as "a, b, c" in array order.
QString joinedTexts(const QJsonArray &values)
{
    QStringList out;
    for (const QJsonValue &v : values)
        out << watchValueText(v);
    return out.join(QStringLiteral(", "));
}

QString detailWords(const WatchEvent &e)
{
    const QJsonObject &d = e.detail;
    switch (e.kind) {
    case WatchEventKind::Online:
        return QString();
    case WatchEventKind::Offline:
        // Seconds with one decimal: silent_s 6.2 gives "silent 6.2 s", and an absent key gives
        // "silent 0.0 s".
        return QStringLiteral("silent %1 s").arg(d.value(QLatin1String("silent_s")).toDouble(), 0, 'f', 1);
    case WatchEventKind::Back:
        return QStringLiteral("away %1 s").arg(d.value(QLatin1String("away_s")).toDouble(), 0, 'f', 1);
    case WatchEventKind::Changed: {
        // In the list's column order, not the object's.
        QStringList parts;
        // Walks the export key list rather than the detail object, so changed fields come out in
        // column order. A key that is missing from the detail, or is not a two-element [before,
        // after] pair, is skipped.
        for (const QString &key : terminalExportKeys()) {
            const QJsonArray pair = d.value(key).toArray();
            if (pair.size() != 2)
                continue;
            // The ID as the list writes it, the number of the JSON form padded.
            const bool id = key == terminalExportKeys()[ColId];
            // Only the ID column goes through idText, and only when it came as a number. Every
            // other value uses watchValueText.
            const auto text = [id](const QJsonValue &v) {
                return id && v.isDouble() ? idText(long(v.toInteger())) : watchValueText(v);
            };
            parts << QStringLiteral("%1 %2 -> %3").arg(key, text(pair[0]), text(pair[1]));
        }
        return parts.join(QStringLiteral("; "));
    }
    case WatchEventKind::Duplicate: {
        const QString field = d.value(QLatin1String("field")).toString();
        // An ID or IP clash names the field and the MACs sharing it. Only field "mac" (one MAC
        // answering as clones) lists its ID and IP pairs instead.
        if (field != QLatin1String("mac"))
            return QStringLiteral("%1 shared by %2").arg(field, joinedTexts(d.value(QLatin1String("macs")).toArray()));
        const QJsonArray ids = d.value(QLatin1String("ids")).toArray();
        const QJsonArray ips = d.value(QLatin1String("ips")).toArray();
        QStringList as;
        // Pairs the i-th ID with the i-th IP. When the arrays differ in length, the extra entries
        // of the longer one are not written.
        for (qsizetype i = 0; i < ids.size() && i < ips.size(); ++i)
            as << QStringLiteral("ID %1 IP %2").arg(idText(long(ids[i].toInteger())), ips[i].toString());
        return QStringLiteral("mac answers as %1").arg(as.join(QStringLiteral(", ")));
    }
    case WatchEventKind::Replaced:
        return QStringLiteral("replaces %1 (same %2)")
            .arg(d.value(QLatin1String("old_mac")).toString(), d.value(QLatin1String("field")).toString());
    case WatchEventKind::Flapping:
        // window_s goes through arg(double) with its default format, so 600 prints as "600", not
        // "600.0".
        return QStringLiteral("third change within %1 s, now %2")
            .arg(d.value(QLatin1String("window_s")).toDouble())
            .arg(d.value(QLatin1String("state")).toString());
    case WatchEventKind::Steady:
        return QStringLiteral("no change for %1 s, %2")
            .arg(d.value(QLatin1String("window_s")).toDouble())
            .arg(d.value(QLatin1String("state")).toString());
    case WatchEventKind::Drift: {
        QStringList parts;
        // Follows the detail object's own key order, which QJsonObject keeps sorted. This differs
        // from the column order used for changed.
        for (auto it = d.begin(); it != d.end(); ++it) {
            const QJsonArray pair = it.value().toArray();
            parts << QStringLiteral("%1 %2, planned %3").arg(it.key(), pair[0].toString(), pair[1].toString());
        }
        return parts.join(QStringLiteral("; "));
    }
    case WatchEventKind::Unplanned:
        return QStringLiteral("not on the plan");
    case WatchEventKind::Missing:
        return QStringLiteral("planned, not heard");
    }
    // Reached only for a kind value outside the enum's named values.
    return QString();
}

} // namespace

QJsonObject watchEventJson(const WatchEvent &e)
{
    QJsonObject o;
    o.insert(QLatin1String("time"), watchTimeText(e.timeMs));
    o.insert(QLatin1String("event"), watchEventName(e.kind));
    o.insert(QLatin1String("mac"), e.mac);
    o.insert(QLatin1String("id"), jsonId(e.id));
    o.insert(QLatin1String("ip"), e.ip);
    o.insert(QLatin1String("detail"), e.detail);
    // planned is written only when a plan exists (planned >= 0), as a boolean. "said" appears only
    // when false, so an ordinary event carries no said key.
    if (e.planned >= 0)
        o.insert(QLatin1String("planned"), e.planned == 1);
    if (!e.said)
        o.insert(QLatin1String("said"), false);
    return o;
}

QString watchEventLine(const WatchEvent &e)
{
    QString line = QStringLiteral("%1  %2  %3  ID %4  IP %5")
                       .arg(watchTimeText(e.timeMs), watchEventName(e.kind).leftJustified(9), e.mac, e.id, e.ip);
    const QString words = detailWords(e);
    if (!words.isEmpty())
        line += QStringLiteral("  ") + words;
    return line;
}

} // namespace quenzal
