/*
 * Compares the terminals a database lists with those a scan found. The ID, IP and MAC texts are
 * first normalized: the IP to an IPv4 number, the MAC to formatMac's form and the ID to an
 * integer. pairTerminals gives each database row at most one scanned row, first by MAC and then by
 * IP. reconcileTerminals turns that pairing into a list of differences: silent database rows,
 * field mismatches within pairs, and unclaimed scanned rows.
 */
#include "core/discovery/reconcile.h"
#include "core/transport/addresstext.h"

#include "core/transport/packets.h"

#include <QHash>

namespace quenzal {

TerminalIdentity identityOfListRow(const TerminalTexts &row)
{
    // Only the ID, IP and MAC columns are carried over; the fourth field stays empty.
    return TerminalIdentity { row[ColId], row[ColIp], row[ColMac], QString() };
}

// Only IPv4 counts: an IPv6 address or unreadable text gives nullopt, so such a row can never pair
// by IP.
std::optional<quint32> identityIp(const QString &text)
{
    const QHostAddress a = parseAddressText(text.trimmed());
    if (a.isNull())
        return std::nullopt;
    bool ok = false;
    const quint32 v = a.toIPv4Address(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<QString> identityMac(const QString &text)
{
    // Six pairs joined by one kind of separator, or twelve digits bare.
    QString t = text.trimmed();
    // The colons are inserted from the right, so earlier positions do not shift: "001122334455"
    // becomes "00:11:22:33:44:55".
    if (t.size() == 12 && !t.contains(QLatin1Char(':')) && !t.contains(QLatin1Char('-'))) {
        for (int i = 10; i > 0; i -= 2)
            t.insert(i, QLatin1Char(':'));
    }
    const std::optional<Mac> mac = parseMacPairs(t);
    if (!mac)
        return std::nullopt;
    // Every spelling of one MAC comes back in this one form, so pairTerminals can use it as a hash
    // key.
    return formatMac(*mac);
}

std::optional<qint64> identityId(const QString &text)
{
    bool ok = false;
    // The text is read in base 10 only, so "007" gives 7 and hex text is unreadable.
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

QString differenceKindName(Difference::Kind kind)
{
    switch (kind) {
    case Difference::Silent:
        return QStringLiteral("silent");
    case Difference::Unknown:
        return QStringLiteral("unknown");
    case Difference::IdDiffers:
        return QStringLiteral("id");
    case Difference::IpDiffers:
        return QStringLiteral("ip");
    case Difference::MacDiffers:
        return QStringLiteral("mac");
    }
    // This is reached only for a value outside the enum.
    return QString();
}

namespace {

template <typename T> bool sameValue(const std::optional<T> &a, const std::optional<T> &b)
{
    // Unreadable on both sides is no difference to report twice; unreadable
    // on one side is.
    if (!a && !b)
        return true;
    return a && b && *a == *b;
}

} // namespace

std::vector<int> pairTerminals(const std::vector<TerminalIdentity> &database,
    const std::vector<TerminalIdentity> &scanned, std::vector<bool> *byMac_)
{
    // The scanned rows per MAC and per IP, in scan order, each group with a
    // cursor before which every row is paired. A row once paired stays
    // paired, so a group's first unpaired row is found by moving its cursor
    // on, never by a search from the group's start again: a group of n rows
    // costs n steps in all, not n per row paired from it.
    struct Group
    {
        std::vector<int> rows;
        size_t next = 0;
    };
    QHash<QString, Group> byMac;
    QHash<quint32, Group> byIp;
    for (int s = 0; s < int(scanned.size()); ++s) {
        if (const auto mac = identityMac(scanned[size_t(s)].mac))
            byMac[*mac].rows.push_back(s);
        if (const auto ip = identityIp(scanned[size_t(s)].ip))
            byIp[*ip].rows.push_back(s);
    }
    // taken is shared by both indexes, so a row paired through its MAC is skipped later in its IP
    // group.
    std::vector<bool> taken(scanned.size(), false);
    auto takeFirst = [&taken](Group *group) -> int {
        if (!group)
            return -1;
        while (group->next < group->rows.size() && taken[size_t(group->rows[group->next])])
            ++group->next;
        if (group->next == group->rows.size())
            return -1;
        const int s = group->rows[group->next++];
        taken[size_t(s)] = true;
        return s;
    };

    std::vector<int> pair(database.size(), -1);
    std::vector<bool> byMacPair(database.size(), false);
    for (size_t d = 0; d < database.size(); ++d) {
        if (const auto mac = identityMac(database[d].mac)) {
            auto it = byMac.find(*mac);
            // Database rows sharing a MAC take that group's scanned rows in scan order; a row left
            // over gets -1.
            pair[d] = takeFirst(it == byMac.end() ? nullptr : &*it);
            byMacPair[d] = pair[d] >= 0;
        }
    }
    for (size_t d = 0; d < database.size(); ++d) {
        if (pair[d] >= 0)
            continue;
        if (const auto ip = identityIp(database[d].ip)) {
            auto it = byIp.find(*ip);
            pair[d] = takeFirst(it == byIp.end() ? nullptr : &*it);
        }
    }

    if (byMac_)
        *byMac_ = byMacPair;
    return pair;
}

std::vector<Difference> reconcileTerminals(
    const std::vector<TerminalIdentity> &database, const std::vector<TerminalIdentity> &scanned)
{
    std::vector<bool> byMacPair;
    const std::vector<int> pair = pairTerminals(database, scanned, &byMacPair);
    // The taken flags are rebuilt from the pairing, because pairTerminals does not return them.
    std::vector<bool> taken(scanned.size(), false);
    for (int s : pair) {
        if (s >= 0)
            taken[size_t(s)] = true;
    }

    std::vector<Difference> out;
    for (size_t d = 0; d < database.size(); ++d) {
        const TerminalIdentity &db = database[d];
        const int s = pair[d];
        if (s < 0) {
            out.push_back(Difference { Difference::Silent, int(d), -1, {}, {}, false });
            continue;
        }
        const TerminalIdentity &net = scanned[size_t(s)];
        // Each field is compared on its own, so one pair can give several differences. A pair made
        // by MAC never yields MacDiffers, and one made by IP never yields IpDiffers.
        if (!sameValue(identityId(db.id), identityId(net.id)))
            out.push_back(Difference { Difference::IdDiffers, int(d), s, db.id, net.id, byMacPair[d] });
        if (!sameValue(identityIp(db.ip), identityIp(net.ip)))
            out.push_back(Difference { Difference::IpDiffers, int(d), s, db.ip, net.ip, byMacPair[d] });
        if (!sameValue(identityMac(db.mac), identityMac(net.mac)))
            out.push_back(Difference { Difference::MacDiffers, int(d), s, db.mac, net.mac, byMacPair[d] });
    }
    // Unknown rows follow all database rows, in scan order.
    for (int s = 0; s < int(scanned.size()); ++s) {
        if (!taken[size_t(s)])
            out.push_back(Difference { Difference::Unknown, -1, s, {}, {}, false });
    }
    return out;
}

} // namespace quenzal
