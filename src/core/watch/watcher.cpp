/*
 * Watches the terminals over time: on a single-shot timer, advance() begins query cycles (one
 * multicast query on the LAN, or a ScanRun over the range on the WAN), checks each terminal's
 * deadlines and then schedule() sets the timer to the next one. Each reply() updates the Terminal
 * kept per MAC, whose Variants are the devices answering with that MAC, and emits WatchEvents for
 * going online, back, offline, changes, clones, clashes, replacements, plan drift, flapping and
 * steadiness. Clashes go through shared maps: m_holders says which MACs hold each "id:" or "ip:"
 * key, m_said which clashes were already said, m_heldOffline which keys offline terminals left
 * behind. setPlan() and restore() come before start().
 */
#include "core/watch/watcher.h"

#include "core/discovery/terminalexport.h"
#include "core/export/json.h"
#include "core/transport/addresstext.h"
#include "core/watch/logging.h"

#include <QJsonArray>

#include <algorithm>
#include <climits>
#include <cmath>

namespace quenzal {

namespace {

// Milliseconds to seconds, for the *_s fields of an event's detail.
double watchSeconds(qint64 ms)
{
    return double(ms) / 1000.0;
}

QJsonValue watchFieldValue(int column, const QString &text)
{
    // ColId goes through jsonId(); every other column stays a string.
    return column == ColId ? jsonId(text) : QJsonValue(text);
}

QJsonArray sortedMacs(const QSet<QString> &macs)
{
    // Sorted, so the same set of MACs always gives the same list.
    QStringList list(macs.begin(), macs.end());
    list.sort();
    return QJsonArray::fromStringList(list);
}

} // namespace

Watcher::Watcher(WatchSite *site, const WatchSettings &settings, QObject *parent)
    : QObject(parent)
    , m_site(site)
    , m_settings(settings)
{
    m_timer.setObjectName(QStringLiteral("watchTimer"));
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Watcher::advance);
    m_scan.setStepTimerType(Qt::PreciseTimer);
    m_scan.setQuietMs(0);
    // Each address the range scan asks for becomes one WAN query, but only while running and only
    // if it parses.
    connect(&m_scan, &ScanRun::wanQueryDue, this, [this](const QByteArray &address) {
        const QHostAddress to = parseAddressText(address);
        if (m_running && !to.isNull()) // an octet past 255 is skipped, as a scan skips it
            send(to);
    });
    connect(&m_scan, &ScanRun::sendingFinished, this, [this] {
        // A cycle fell due while the range was still being asked.
        if (m_running && m_cycleWaiting) {
            m_cycleWaiting = false;
            beginCycle();
            schedule();
        }
    });
}

namespace {

QString planMacKey(const QString &text)
{
    // A text that parseMacPairs() reads becomes formatMac()'s form, so two spellings it accepts
    // give one key; any other text is only trimmed and uppercased.
    const std::optional<Mac> mac = parseMacPairs(text.trimmed());
    return mac ? formatMac(*mac) : text.trimmed().toUpper();
}

} // namespace

void Watcher::setPlan(const std::vector<PlanEntry> &plan)
{
    m_hasPlan = true;
    m_plan.clear();
    m_planOrder.clear();
    // A MAC listed twice keeps its place from the first entry but the values of the last.
    for (const PlanEntry &e : plan) {
        const QString key = planMacKey(e.mac);
        if (!m_plan.contains(key))
            m_planOrder.push_back(key);
        m_plan.insert(key, e);
    }
}

void Watcher::restore(const std::vector<WatchKnownTerminal> &known)
{
    for (const WatchKnownTerminal &k : known) {
        const QString &mac = k.texts[ColMac];
        if (mac.isEmpty() || m_terminals.contains(mac))
            continue;
        Terminal t;
        t.mac = mac;
        // The variant's cycle is 0, so it is not taken as heard in the watch's first cycle.
        t.variants.push_back(Variant { k.texts, k.lastMs, 0 });
        t.lastMs = k.lastMs;
        t.online = k.online;
        const QSet<QString> keys { QStringLiteral("id:") + k.texts[ColId], QStringLiteral("ip:") + k.texts[ColIp] };
        if (t.online) {
            // Clashes it was in were said by the earlier watch.
            t.keys = keys;
            for (const QString &key : keys) {
                QSet<QString> &holders = m_holders[key];
                holders.insert(mac);
                // A clash between restored terminals goes into m_said, so the new watch does not
                // say it again.
                if (holders.size() > 1)
                    m_said[key] = holders;
            }
        } else {
            t.keysWhenOffline = keys;
            for (const QString &key : keys) {
                // When two offline terminals left the same key, the first one restored keeps it.
                if (!m_heldOffline.contains(key))
                    m_heldOffline.insert(key, mac);
            }
        }
        m_terminals.insert(mac, t);
    }
}

bool Watcher::knownTerminal(const QString &mac, WatchKnownTerminal *out) const
{
    const auto it = m_terminals.constFind(mac);
    if (it == m_terminals.constEnd())
        return false;
    // The newest variant's texts stand for the terminal.
    out->texts = latest(*it).texts;
    out->lastMs = it->lastMs;
    out->online = it->online;
    return true;
}

void Watcher::start()
{
    m_running = true;
    m_cycles = 0;
    // m_nextCycleMs is now, so the advance() below begins the first cycle at once.
    m_nextCycleMs = m_site->nowMs();
    m_startMs = m_nextCycleMs;
    // Terminals of an earlier watch get this one's offlineAfterMs to answer.
    for (Terminal &t : m_terminals)
        t.watchedFromMs = m_startMs;
    m_missingDone = false;
    advance();
}

void Watcher::stop()
{
    m_running = false;
    m_cycleWaiting = false;
    m_timer.stop();
    m_scan.stop();
}

int Watcher::onlineCount() const
{
    return int(std::count_if(m_terminals.cbegin(), m_terminals.cend(), [](const Terminal &t) { return t.online; }));
}

void Watcher::advance()
{
    if (!m_running)
        return;
    const qint64 now = m_site->nowMs();
    if (now >= m_nextCycleMs && !m_cycleWaiting) {
        // While the range of the last cycle is still being asked, the new one waits;
        // sendingFinished begins it.
        if (m_scan.stepping())
            m_cycleWaiting = true; // begins when the last query of the range is out
        else
            beginCycle();
    }
    checkDeadlines(now);
    if (m_hasPlan && !m_missingDone && now - m_startMs >= m_settings.offlineAfterMs)
        sayMissing();
    schedule();
}

void Watcher::sayMissing()
{
    m_missingDone = true;
    for (const QString &key : m_planOrder) {
        // The key stands in for the MAC; once a handler stops the watch, the remaining entries are
        // skipped.
        if (m_terminals.contains(key) || !m_running)
            continue;
        const PlanEntry &p = m_plan[key];
        WatchEvent e;
        e.kind = WatchEventKind::Missing;
        e.timeMs = m_site->nowMs();
        e.mac = key;
        e.id = p.values[int(PlanField::Id)];
        e.ip = p.values[int(PlanField::Ip)];
        e.planned = 1;
        Q_EMIT event(e);
    }
}

void Watcher::comparePlanned(Terminal &t, const TerminalTexts &texts)
{
    const auto entry = m_plan.constFind(t.mac);
    if (entry == m_plan.constEnd()) {
        if (!t.unplannedSaid) {
            t.unplannedSaid = true;
            emitEvent(WatchEventKind::Unplanned, t, texts, QJsonObject());
        }
        return;
    }
    const PlanComparison c = comparePlan({ *entry }, { texts }, m_settings.wan);
    QSet<int> wrong;
    for (const PlanRow &row : c.rows) {
        for (const PlanChange &change : row.changes) {
            const int field = int(change.field);
            wrong.insert(field);
            // A field is said again only when its wrong value changes: planned A, seen B is said;
            // B again is not; B then C is.
            if (t.driftSaid.contains(field) && t.driftSaid.value(field) == change.now)
                continue;
            t.driftSaid.insert(field, change.now);
            QJsonObject detail;
            detail.insert(planFieldName(change.field), QJsonArray { change.now, change.planned });
            emitEvent(WatchEventKind::Drift, t, texts, detail);
        }
    }
    // A setting that came right may drift again and is then said again.
    for (auto it = t.driftSaid.begin(); it != t.driftSaid.end();)
        it = wrong.contains(it.key()) ? std::next(it) : t.driftSaid.erase(it);
}

void Watcher::beginCycle()
{
    const qint64 now = m_site->nowMs();
    ++m_cycles;
    // On the grid of the first cycle while it keeps up; after a late start
    // (a slow range) the next comes a whole interval later.
    m_nextCycleMs += m_settings.intervalMs;
    // Interval 10 s and next cycle due at 10 s: the next becomes 20 s; if this one began at 25 s,
    // 20 s has passed and the next is due at 35 s instead.
    if (m_nextCycleMs <= now)
        m_nextCycleMs = now + m_settings.intervalMs;
    Q_EMIT cycleStarted(m_cycles);
    // A handler of cycleStarted may have stopped the watch.
    if (!m_running)
        return;
    if (m_settings.wan)
        m_scan.startWan(m_settings.count, [this] { return m_settings.range; });
    else
        send(QHostAddress());
}

bool Watcher::send(const QHostAddress &to)
{
    QString why;
    // A null address means the LAN query to the group; the failure signal names the group address
    // for it.
    const bool ok = to.isNull() ? m_site->sendLanQuery(&why) : m_site->sendWanQuery(to, &why);
    if (!ok) {
        ++m_sendFailures;
        qCWarning(lcWatch) << "query to" << (to.isNull() ? QStringLiteral("the group") : to.toString())
                           << "not sent:" << why;
        Q_EMIT sendFailed(to.isNull() ? QHostAddress(QLatin1String(MulticastGroup)) : to, why);
    }
    return ok;
}

const Watcher::Variant &Watcher::latest(const Terminal &t) const
{
    // Never empty: each terminal is created with one variant, and checkDeadlines() never removes
    // the newest one. On a tie the first one found is returned.
    return *std::max_element(
        t.variants.begin(), t.variants.end(), [](const Variant &a, const Variant &b) { return a.lastMs < b.lastMs; });
}

void Watcher::requery(Terminal &t, qint64 now)
{
    t.requeryMs = now;
    const QString &ip = latest(t).texts[ColIp];
    const QHostAddress to = parseAddressText(ip);
    qCDebug(lcWatch) << "no reply from" << t.mac << "for" << (now - t.lastMs) << "ms: asking" << ip;
    // An IP that does not parse sends nothing, yet requeryMs is set, so after answerWaitMs() the
    // terminal still goes offline.
    if (!to.isNull())
        send(to);
}

bool Watcher::noteChange(Terminal &t, qint64 now, const TerminalTexts &texts)
{
    // lastChangeMs moves even while flapping, so Steady only comes after a whole window without
    // any change.
    t.lastChangeMs = now;
    if (t.flapping)
        return false;
    t.changes.erase(
        std::remove_if(t.changes.begin(), t.changes.end(), [&](qint64 c) { return now - c > m_settings.flapWindowMs; }),
        t.changes.end());
    t.changes.push_back(now);
    // With a window of 60 s, changes at 0, 20 s and 50 s make three within it: the terminal is
    // flapping, Flapping is said and the change itself goes out quietly.
    if (t.changes.size() < 3)
        return true;
    t.flapping = true;
    t.changes.clear();
    QJsonObject detail;
    detail.insert(QLatin1String("state"), t.online ? QStringLiteral("online") : QStringLiteral("offline"));
    detail.insert(QLatin1String("window_s"), watchSeconds(m_settings.flapWindowMs));
    emitEvent(WatchEventKind::Flapping, t, texts, detail);
    return false;
}

void Watcher::checkDeadlines(qint64 now)
{
    // The loop stops as soon as an event handler stops the watch.
    for (auto it = m_terminals.begin(); it != m_terminals.end() && m_running; ++it) {
        Terminal &t = *it;
        if (t.flapping && now - t.lastChangeMs >= m_settings.flapWindowMs) {
            t.flapping = false;
            t.changes.clear();
            QJsonObject detail;
            detail.insert(QLatin1String("state"), t.online ? QStringLiteral("online") : QStringLiteral("offline"));
            detail.insert(QLatin1String("window_s"), watchSeconds(m_settings.flapWindowMs));
            emitEvent(WatchEventKind::Steady, t, latest(t).texts, detail);
        }
        if (!t.online)
            continue;
        // A clone's device that no longer answers is forgotten while the
        // other still does.
        if (t.variants.size() > 1) {
            const qint64 newest = latest(t).lastMs;
            const auto gone = std::remove_if(t.variants.begin(), t.variants.end(),
                [&](const Variant &v) { return v.lastMs < newest && now - v.lastMs >= m_settings.offlineAfterMs; });
            if (gone != t.variants.end()) {
                t.variants.erase(gone, t.variants.end());
                if (t.variants.size() == 1)
                    t.cloneSaid = false;
                reindex(t, latest(t).texts);
            }
        }
        if (t.requeryMs < 0) {
            // Silence is counted from the later of the last reply and the watch's start, so
            // restored terminals get a full offlineAfterMs too.
            if (now - std::max(t.lastMs, t.watchedFromMs) >= m_settings.offlineAfterMs)
                requery(t, now);
        } else if (now - t.requeryMs >= answerWaitMs()) {
            t.online = false;
            t.requeryMs = -1;
            t.keysWhenOffline = t.keys;
            // Its keys are kept as held offline, so a terminal that takes its ID or IP later is
            // said to replace it.
            for (const QString &k : std::as_const(t.keys))
                m_heldOffline.insert(k, t.mac);
            const TerminalTexts last = latest(t).texts;
            // online is already false, so reindex() drops all of its keys from m_holders.
            reindex(t, last);
            QJsonObject detail;
            detail.insert(QLatin1String("silent_s"), watchSeconds(now - t.lastMs));
            const bool said = noteChange(t, now, last);
            emitEvent(WatchEventKind::Offline, t, last, detail, said);
        }
    }
}

void Watcher::schedule()
{
    if (!m_running)
        return;
    // LLONG_MAX while a cycle waits on the range: sendingFinished begins it, not the timer.
    qint64 due = m_cycleWaiting ? LLONG_MAX : m_nextCycleMs;
    if (m_hasPlan && !m_missingDone)
        due = std::min(due, m_startMs + m_settings.offlineAfterMs);
    for (const Terminal &t : std::as_const(m_terminals)) {
        if (t.flapping)
            due = std::min(due, t.lastChangeMs + m_settings.flapWindowMs);
        if (t.online)
            due = std::min(due,
                t.requeryMs < 0 ? std::max(t.lastMs, t.watchedFromMs) + m_settings.offlineAfterMs
                                : t.requeryMs + answerWaitMs());
    }
    if (due == LLONG_MAX)
        return; // the end of the range's queries starts the next cycle
    // A time already passed becomes 0 and the timer fires at once.
    m_timer.start(int(std::clamp<qint64>(due - m_site->nowMs(), 0, INT_MAX)));
}

void Watcher::reply(const TerminalTexts &texts)
{
    if (!m_running)
        return;
    const qint64 now = m_site->nowMs();
    const QString &mac = texts[ColMac];
    auto it = m_terminals.find(mac);
    if (it == m_terminals.end()) {
        Terminal t;
        t.mac = mac;
        t.variants.push_back(Variant { texts, now, m_cycles });
        t.lastMs = now;
        it = m_terminals.insert(mac, t);
        // Online is emitted before reindex(), so it comes ahead of any Duplicate or Replaced for
        // the same terminal.
        emitEvent(WatchEventKind::Online, *it, texts, QJsonObject());
        reindex(*it, texts);
        if (m_hasPlan)
            comparePlanned(*it, texts);
        return;
    }
    Terminal &t = *it;
    if (!t.online) {
        t.online = true;
        for (const QString &k : std::as_const(t.keysWhenOffline)) {
            // Only keys still held by this MAC are freed; one a replacement removed stays removed.
            if (m_heldOffline.value(k) == t.mac)
                m_heldOffline.remove(k);
        }
        t.keysWhenOffline.clear();
        QJsonObject detail;
        detail.insert(QLatin1String("away_s"), watchSeconds(now - t.lastMs));
        const bool said = noteChange(t, now, texts);
        emitEvent(WatchEventKind::Back, t, texts, detail, said);
    }
    t.lastMs = now;
    t.requeryMs = -1;

    // Which of the MAC's devices answered: the one that gave this very
    // reply before; else one with this ID and IP not yet heard in this
    // cycle; else, for a MAC that is one device, that device, which has
    // changed its ID or IP.
    const auto sameAddress
        = [&texts](const Variant &v) { return v.texts[ColId] == texts[ColId] && v.texts[ColIp] == texts[ColIp]; };
    Variant *v = nullptr;
    for (Variant &c : t.variants) {
        // An identical reply is that device's for sure, even in the same cycle.
        if (c.texts == texts) {
            v = &c;
            break;
        }
    }
    for (size_t i = 0; !v && i < t.variants.size(); ++i) {
        if (sameAddress(t.variants[i]) && t.variants[i].cycle != m_cycles)
            v = &t.variants[i];
    }
    // A MAC with one device already heard this cycle is not matched here: its differing reply
    // becomes a second variant.
    if (!v && t.variants.size() == 1 && t.variants[0].cycle != m_cycles)
        v = &t.variants[0];

    if (v) {
        QJsonObject detail;
        for (int c = 0; c < TerminalListColumns; ++c) {
            // Each differing column goes into the detail as [old, new].
            if (v->texts[size_t(c)] != texts[size_t(c)])
                detail.insert(terminalExportKeys()[size_t(c)],
                    QJsonArray { watchFieldValue(c, v->texts[size_t(c)]), watchFieldValue(c, texts[size_t(c)]) });
        }
        v->texts = texts;
        v->lastMs = now;
        v->cycle = m_cycles;
        if (!detail.isEmpty())
            emitEvent(WatchEventKind::Changed, t, texts, detail);
    } else {
        // A second device answers with this MAC: a clone.
        const bool otherAddress
            = std::any_of(t.variants.begin(), t.variants.end(), [&](const Variant &c) { return !sameAddress(c); });
        t.variants.push_back(Variant { texts, now, m_cycles });
        // cloneSaid keeps the clone from being said again until the MAC is back to one device.
        if (otherAddress && !t.cloneSaid) {
            t.cloneSaid = true;
            // In the order of their addresses, whichever answered first.
            std::vector<const Variant *> byAddress;
            for (const Variant &c : t.variants)
                byAddress.push_back(&c);
            std::sort(byAddress.begin(), byAddress.end(), [](const Variant *a, const Variant *b) {
                return std::make_pair(a->texts[ColIp], a->texts[ColId])
                    < std::make_pair(b->texts[ColIp], b->texts[ColId]);
            });
            QJsonArray ids, ips;
            for (const Variant *c : byAddress) {
                ids.append(jsonId(c->texts[ColId]));
                ips.append(c->texts[ColIp]);
            }
            QJsonObject detail;
            detail.insert(QLatin1String("field"), QStringLiteral("mac"));
            detail.insert(QLatin1String("macs"), QJsonArray { mac });
            detail.insert(QLatin1String("ids"), ids);
            detail.insert(QLatin1String("ips"), ips);
            emitEvent(WatchEventKind::Duplicate, t, texts, detail);
        }
    }
    reindex(t, texts);
    if (m_hasPlan)
        comparePlanned(t, texts);
}

void Watcher::reindex(Terminal &t, const TerminalTexts &latestTexts)
{
    QSet<QString> keys;
    // An offline terminal holds no keys; all of its variants' IDs and IPs count while online.
    if (t.online) {
        for (const Variant &v : t.variants) {
            keys.insert(QStringLiteral("id:") + v.texts[ColId]);
            keys.insert(QStringLiteral("ip:") + v.texts[ColIp]);
        }
    }
    for (const QString &k : std::as_const(t.keys)) {
        if (keys.contains(k))
            continue;
        auto holders = m_holders.find(k);
        if (holders == m_holders.end())
            continue;
        holders->remove(t.mac);
        m_said[k].remove(t.mac);
        // Below two holders the clash is over and forgotten, so a later one is said again.
        if (holders->size() < 2)
            m_said.remove(k);
        if (holders->isEmpty())
            m_holders.erase(holders);
    }
    QStringList added;
    for (const QString &k : std::as_const(keys)) {
        if (!t.keys.contains(k))
            added << k;
    }
    // "id:" sorts before "ip:".
    added.sort(); // the ID's clash before the IP's
    t.keys = keys;
    // A terminal gone offline whose ID or IP this one now has: replaced,
    // said once (by the ID when it took both).
    for (const QString &k : std::as_const(added)) {
        const QString old = m_heldOffline.value(k);
        if (old.isEmpty() || old == t.mac)
            continue;
        // Every key held by the old MAC is freed, so a terminal that took both its ID and IP
        // replaces it only once.
        for (auto it = m_heldOffline.begin(); it != m_heldOffline.end();)
            it = it.value() == old ? m_heldOffline.erase(it) : std::next(it);
        QJsonObject detail;
        detail.insert(QLatin1String("field"), k.left(2));
        detail.insert(QLatin1String("old_mac"), old);
        emitEvent(WatchEventKind::Replaced, t, latestTexts, detail);
    }
    for (const QString &k : std::as_const(added)) {
        QSet<QString> &holders = m_holders[k];
        holders.insert(t.mac);
        // Said when a newcomer joins the clash: with A and B holding an IP it is said for both,
        // and when C joins it is said again for all three.
        if (holders.size() < 2 || m_said.value(k).contains(t.mac))
            continue;
        // m_said takes the whole current set of holders.
        m_said[k] = holders;
        QJsonObject detail;
        detail.insert(QLatin1String("field"), k.left(2));
        detail.insert(QLatin1String("macs"), sortedMacs(holders));
        emitEvent(WatchEventKind::Duplicate, t, latestTexts, detail);
    }
}

void Watcher::emitEvent(
    WatchEventKind kind, const Terminal &t, const TerminalTexts &texts, const QJsonObject &detail, bool said)
{
    WatchEvent e;
    e.kind = kind;
    e.timeMs = m_site->nowMs();
    e.mac = t.mac;
    e.id = texts[ColId];
    e.ip = texts[ColIp];
    e.detail = detail;
    // planned is set only when there is a plan.
    if (m_hasPlan)
        e.planned = m_plan.contains(t.mac) ? 1 : 0;
    e.said = said;
    qCDebug(lcWatch) << watchEventLine(e) << (said ? "" : "(not said)");
    // Unsaid events go out as quietEvent() and are logged at debug level all the same.
    if (said)
        Q_EMIT event(e);
    else
        Q_EMIT quietEvent(e);
}

} // namespace quenzal
