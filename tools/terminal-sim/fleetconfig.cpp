/*
 * Parses the simulator's fleet text into a list of terminal states, and sets single keys on a
 * terminal for the control path. A static table maps each lower-case key to a setter that parses
 * the value and writes one TerminalState field; both parseFleetConfig and applyFleetKey go through
 * it. Keys before the first [terminal] go into a defaults state, and each section starts as a copy
 * of it. At the next [terminal] or at the end of the text, a section is emitted `repeat` times,
 * with ID, IP and MAC raised by one for each copy. The first error stops parsing and returns the
 * terminals collected so far, with error set.
 */
#include "fleetconfig.h"

#include <QHash>
#include <QStringList>

#include <functional>

namespace sim {

namespace {

// Takes decimal, or hexadecimal after a 0x/0X prefix: "0x1F" gives 31, while "256" with maxValue
// 255 fails. On failure out is left untouched.
bool parseNumber(const QString &v, unsigned maxValue, unsigned &out)
{
    bool ok = false;
    const unsigned n
        = v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? v.mid(2).toUInt(&ok, 16) : v.toUInt(&ok, 10);
    if (!ok || n > maxValue)
        return false;
    out = n;
    return true;
}

template <size_t N> bool parseBytes(const QString &v, QChar sep, int base, std::array<quint8, N> &out)
{
    const QStringList parts = v.split(sep);
    if (parts.size() != int(N))
        return false;
    for (size_t i = 0; i < N; ++i) {
        bool ok = false;
        const unsigned n = parts[int(i)].trimmed().toUInt(&ok, base);
        if (!ok || n > 255)
            return false;
        out[i] = quint8(n);
    }
    return true;
}

using Setter = std::function<bool(TerminalState &, const QString &)>;

// Writes through a member pointer. The table pairs each quint8 field with 0xFF and each quint16
// field with 0xFFFF, so the cast T(n) never truncates an accepted value.
template <typename T> Setter number(T TerminalState::*field, unsigned maxValue)
{
    return [field, maxValue](TerminalState &t, const QString &v) {
        unsigned n = 0;
        if (!parseNumber(v, maxValue, n))
            return false;
        t.*field = T(n);
        return true;
    };
}

Setter address(std::array<quint8, 4> TerminalState::*field)
{
    return [field](TerminalState &t, const QString &v) { return parseBytes(v, QLatin1Char('.'), 10, t.*field); };
}

// Built once on first use. Its keys are lower case, so callers must lower-case a key before the
// lookup.
const QHash<QString, Setter> &setters()
{
    static const QHash<QString, Setter> table {
        { QStringLiteral("id"), number(&TerminalState::id, 0xFFFF) },
        { QStringLiteral("volume"), number(&TerminalState::volume, 0xFF) },
        { QStringLiteral("type"), number(&TerminalState::deviceType, 0xFF) },
        { QStringLiteral("dhcp"), number(&TerminalState::dhcp, 0xFF) },
        { QStringLiteral("link"), number(&TerminalState::link, 0xFF) },
        { QStringLiteral("firmware"), number(&TerminalState::firmware, 0xFFFF) },
        { QStringLiteral("ip"), address(&TerminalState::ip) },
        { QStringLiteral("gateway"), address(&TerminalState::gateway) },
        { QStringLiteral("mask"), address(&TerminalState::mask) },
        { QStringLiteral("server"), address(&TerminalState::server) },
        { QStringLiteral("mac"),
            [](TerminalState &t, const QString &v) { return parseBytes(v, QLatin1Char(':'), 16, t.mac); } },
        { QStringLiteral("capture"), address(&TerminalState::capture) },
        { QStringLiteral("host1"), number(&TerminalState::host1, 0xFFFF) },
        { QStringLiteral("netmode"),
            [](TerminalState &t, const QString &v) {
                // "wan" and "lan" (any case) name the two netMode values; anything else must be a
                // number up to 255.
                if (v.compare(QLatin1String("wan"), Qt::CaseInsensitive) == 0) {
                    t.netMode = 0xBB;
                    return true;
                }
                if (v.compare(QLatin1String("lan"), Qt::CaseInsensitive) == 0) {
                    t.netMode = 0xAA;
                    return true;
                }
                unsigned n = 0;
                if (!parseNumber(v, 0xFF, n))
                    return false;
                t.netMode = quint8(n);
                return true;
            } },
        { QStringLiteral("text"),
            [](TerminalState &t, const QString &v) {
                // Uses the local 8-bit encoding and zeroes the field first. Longer text is cut to
                // 16 bytes and shorter text stays zero-padded, so this setter never fails.
                const QByteArray bytes = v.toLocal8Bit();
                t.text.fill(0);
                std::copy_n(bytes.constData(), qMin<qsizetype>(bytes.size(), 16), t.text.begin());
                return true;
            } },
        { QStringLiteral("gain"), number(&TerminalState::gain, 0xFF) },
        { QStringLiteral("delay"), number(&TerminalState::delay, 0xFF) },
        { QStringLiteral("lanrate"), number(&TerminalState::lanRate, 0xFFFF) },
        { QStringLiteral("wanrate"), number(&TerminalState::wanRate, 0xFFFF) },
        { QStringLiteral("autoanswer"), number(&TerminalState::autoAnswer, 0xFF) },
        { QStringLiteral("amplifier"), number(&TerminalState::amplifier, 0xFF) },
        { QStringLiteral("extaudio"), number(&TerminalState::extAudio, 0xFF) },
        { QStringLiteral("micmode"), number(&TerminalState::micMode, 0xFF) },
        { QStringLiteral("group"), number(&TerminalState::group, 0xFF) },
        { QStringLiteral("font"), number(&TerminalState::fontState, 0xFF) },
        { QStringLiteral("boot"), number(&TerminalState::bootState, 0xFF) },
        { QStringLiteral("host2"), number(&TerminalState::host2, 0xFFFF) },
        { QStringLiteral("host3"), number(&TerminalState::host3, 0xFFFF) },
        { QStringLiteral("server2"), address(&TerminalState::server2) },
        { QStringLiteral("ring"), number(&TerminalState::ringSwitch, 0xFF) },
        { QStringLiteral("maxvolume"), number(&TerminalState::maxVolume, 0xFF) },
        { QStringLiteral("ignorecommands"),
            [](TerminalState &t, const QString &v) {
                unsigned n = 0;
                // Only 0 or 1 is accepted; 1 makes the terminal skip commands.
                if (!parseNumber(v, 1, n))
                    return false;
                t.ignoresCommands = n == 1;
                return true;
            } },
        { QStringLiteral("answers"),
            [](TerminalState &t, const QString &v) {
                // "all", matched case-sensitively, restores the default of -1, which answers every
                // query. Anything else is a count up to 1000000.
                if (v == QLatin1String("all")) {
                    t.answersLeft = -1;
                    return true;
                }
                unsigned n = 0;
                if (!parseNumber(v, 1000000, n))
                    return false;
                t.answersLeft = int(n);
                return true;
            } },
        { QStringLiteral("lanqueries"),
            [](TerminalState &t, const QString &v) {
                unsigned n = 0;
                if (!parseNumber(v, 1, n))
                    return false;
                t.answersLan = n == 1;
                return true;
            } },
    };
    return table;
}

} // namespace

std::array<quint8, 4> nextAddress(std::array<quint8, 4> a)
{
    for (int i = 3; i >= 0 && ++a[size_t(i)] == 0; --i) { }
    return a;
}

std::array<quint8, 6> nextMac(std::array<quint8, 6> m)
{
    for (int i = 5; i >= 0 && ++m[size_t(i)] == 0; --i) { }
    return m;
}

bool applyFleetKey(TerminalState &terminal, const QString &key, const QString &value)
{
    // The key is lower-cased and the value trimmed here because the control path passes them raw.
    // "repeat" is not in the table, so it returns false.
    const auto setter = setters().constFind(key.toLower());
    return setter != setters().constEnd() && (*setter)(terminal, value.trimmed());
}

FleetConfig parseFleetConfig(const QString &text)
{
    FleetConfig config;
    TerminalState defaults;
    TerminalState current;
    bool inTerminal = false;
    unsigned repeat = 1;

    // Each copy is pushed before it is incremented, so id = 7 with repeat = 3 yields IDs 7, 8 and
    // 9; an ID of 65535 wraps to 0. Nothing is emitted before the first section opens.
    auto finish = [&] {
        if (!inTerminal)
            return;
        TerminalState t = current;
        for (unsigned i = 0; i < repeat; ++i) {
            config.terminals.push_back(t);
            t.id = quint16(t.id + 1);
            t.ip = nextAddress(t.ip);
            t.mac = nextMac(t.mac);
        }
    };

    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        // Everything from '#' on is dropped, so no value can contain a '#'.
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line == QLatin1String("[terminal]")) {
            finish();
            // Checked after finish(), so the section just closed is already counted.
            if (config.terminals.size() >= kMaxFleetTerminals) {
                config.error = QStringLiteral("line %1: more than %2 terminals").arg(n + 1).arg(kMaxFleetTerminals);
                return config;
            }
            inTerminal = true;
            // From here on every key goes to current, so only lines before the first [terminal]
            // can set defaults.
            current = defaults;
            repeat = 1;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Rejects lines with no '=' and lines that start with '=', since either would give an
        // empty key.
        if (eq <= 0) {
            config.error = QStringLiteral("line %1: expected key = value or [terminal]").arg(n + 1);
            return config;
        }
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("repeat")) {
            // Applies to the open section; a second repeat in the same section replaces the first.
            if (!inTerminal || !parseNumber(value, 1000000, repeat)) {
                config.error = QStringLiteral("line %1: repeat needs a number inside [terminal]").arg(n + 1);
                return config;
            }
            // Checked here, before the copies are made: a file of many large
            // repeats would otherwise exhaust memory.
            if (repeat > kMaxFleetTerminals - config.terminals.size()) {
                // For example, with 99998 terminals already emitted, repeat = 3 fails because only
                // 2 more fit.
                config.error = QStringLiteral("line %1: more than %2 terminals").arg(n + 1).arg(kMaxFleetTerminals);
                return config;
            }
            continue;
        }
        const auto setter = setters().constFind(key);
        if (setter == setters().constEnd()) {
            config.error = QStringLiteral("line %1: unknown key '%2'").arg(n + 1).arg(key);
            return config;
        }
        // Before the first [terminal], keys set the defaults instead of a terminal.
        if (!(*setter)(inTerminal ? current : defaults, value)) {
            config.error = QStringLiteral("line %1: bad value for %2: '%3'").arg(n + 1).arg(key, value);
            return config;
        }
    }
    // Closes the last section. A text without any [terminal] gives an empty list and no error.
    finish();
    return config;
}

} // namespace sim
