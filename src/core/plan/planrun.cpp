// The rounds of an apply and the rows they end with.
#include "core/plan/planrun.h"

#include "core/discovery/reconcile.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace quenzal {

// Plan rows are paired by index. Unplanned rows are paired by MAC with the first unplanned row of
// that MAC in the last comparison. Terminals that appear only in the last scan get no row, since
// the loop runs over the first comparison.
std::vector<ApplyRow> finalRows(
    const PlanComparison &first, const PlanComparison &last, size_t planned, int rounds, bool dryRun)
{
    QHash<QString, const PlanRow *> unplannedNow;
    for (size_t i = planned; i < last.rows.size(); ++i)
        if (!unplannedNow.contains(last.rows[i].mac))
            unplannedNow.insert(last.rows[i].mac, &last.rows[i]);
    std::vector<ApplyRow> rows;
    for (size_t i = 0; i < first.rows.size(); ++i) {
        ApplyRow r;
        r.row = first.rows[i];
        const PlanRow *final = i < planned ? &last.rows[i] : unplannedNow.value(first.rows[i].mac);
        r.status = final ? final->status : PlanStatus::Unplanned;
        // An unplanned terminal absent from the last scan keeps status Unplanned, with this reason
        // and empty `after` values.
        r.reason = final ? final->reason : QStringLiteral("no longer online");
        if (final)
            r.after = final->now;
        // After an apply a row still at Change has its reason replaced. With rounds = 2 it reads
        // "not verified after 2 rounds".
        if (!dryRun && r.status == PlanStatus::Change && rounds > 0)
            r.reason = QStringLiteral("not verified after %1 round%2")
                           .arg(rounds)
                           .arg(rounds > 1 ? QStringLiteral("s") : QString());
        rows.push_back(std::move(r));
    }
    return rows;
}

QString applySummary(const std::vector<ApplyRow> &rows)
{
    // There is one counter per PlanStatus value, so the parts appear in enum order, for example "3
    // ok, 1 missing, 1 unplanned".
    int counts[6] = {};
    for (const ApplyRow &r : rows)
        ++counts[int(r.status)];
    QStringList parts;
    for (int s = 0; s < 6; ++s)
        if (counts[s])
            parts << QStringLiteral("%1 %2").arg(counts[s]).arg(planStatusName(PlanStatus(s)));
    return parts.isEmpty() ? QStringLiteral("no terminals") : parts.join(QStringLiteral(", "));
}

std::vector<QHostAddress> planAddressesBeyondRange(
    const ScanFields &range, int count, const std::vector<PlanEntry> &plan)
{
    std::vector<QHostAddress> out;
    // Filled first with the range's own addresses, so a planned address inside the range is
    // skipped; a planned address repeated in the plan is listed once.
    QSet<quint32> seen;
    for (int k = 0; k < count; ++k)
        if (const std::optional<quint32> a = identityIp(QString::fromLatin1(scanStepAddress(range, k))))
            seen.insert(*a);
    for (const PlanEntry &e : plan) {
        const std::optional<quint32> a = identityIp(e.values[size_t(PlanField::Ip)]);
        if (a && !seen.contains(*a)) {
            seen.insert(*a);
            out.push_back(QHostAddress(*a));
        }
    }
    return out;
}

PlanRun::PlanRun(std::vector<PlanEntry> plan, bool wan)
    : m_plan(std::move(plan))
    , m_wan(wan)
{
}

const PlanComparison &PlanRun::start(const std::vector<TerminalTexts> &records)
{
    m_first = comparePlan(m_plan, records, m_wan);
    // m_last starts as the first comparison, so pendingSends() can work before any rescan.
    m_last = m_first;
    m_firstReplies = records.size();
    m_rounds = 0;
    m_known.clear();
    noteScan(m_first);
    return m_first;
}

std::vector<PlanSend> PlanRun::pendingSends() const
{
    // Problems in the first comparison stop every round, even if a later rescan no longer shows
    // them.
    if (m_rounds >= MaxRounds || m_first.problems || m_last.problems)
        return {};
    return planSends(m_last, heldBySilent());
}

std::vector<PlanSend> PlanRun::nextSends()
{
    std::vector<PlanSend> sends = pendingSends();
    if (sends.empty())
        return sends;
    // A round is counted only when something goes out. Each ID an ID change hands out is recorded,
    // temporary swap IDs included, since a terminal that then falls silent may hold any of them.
    ++m_rounds;
    for (const PlanSend &s : sends) {
        if (s.kind == PlanSend::IdChange) {
            Known &k = m_known[s.mac];
            k.told.push_back(s.newId);
        }
    }
    return sends;
}

const PlanComparison &PlanRun::afterScan(const std::vector<TerminalTexts> &records)
{
    m_last = comparePlan(m_plan, records, m_wan);
    noteScan(m_last);
    return m_last;
}

void PlanRun::noteScan(const PlanComparison &comparison)
{
    // Every known terminal starts as silent. Only rows with a record and an ID that reads mark it
    // online again, so clones and terminals whose ID does not read count as silent.
    for (Known &k : m_known)
        k.online = false;
    for (const PlanRow &row : comparison.rows) {
        if (row.record < 0)
            continue;
        bool ok = false;
        const int id = row.now[size_t(PlanField::Id)].toInt(&ok);
        if (!ok)
            continue;
        Known &k = m_known[row.mac];
        k.id = id;
        // The scan shows the ID the terminal really holds, so the IDs it was told earlier no
        // longer matter.
        k.told.clear();
        k.online = true;
    }
}

std::vector<int> PlanRun::heldBySilent() const
{
    // For each silent terminal, its last heard ID and every ID it was told since; the list may
    // contain repeats.
    std::vector<int> ids;
    for (const Known &k : m_known) {
        if (k.online)
            continue;
        ids.push_back(k.id);
        ids.insert(ids.end(), k.told.begin(), k.told.end());
    }
    return ids;
}

std::vector<ApplyRow> PlanRun::rows(bool dryRun) const
{
    return finalRows(m_first, m_last, m_plan.size(), m_rounds, dryRun);
}

} // namespace quenzal
