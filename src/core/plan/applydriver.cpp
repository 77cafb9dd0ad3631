#include "core/plan/applydriver.h"

#include "core/discovery/scanrange.h"

namespace quenzal {

ApplyDriver::ApplyDriver(ApplySite *site, std::vector<PlanEntry> plan, bool wan, int beyondWaitMs, QObject *parent)
    : QObject(parent)
    , m_site(site)
    , m_run(std::move(plan), wan)
    , m_wan(wan)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(PlanRun::SendPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &ApplyDriver::sendSome);
    m_beyondPause.setSingleShot(true);
    m_beyondPause.setInterval(PlanRun::SendPauseMs);
    connect(&m_beyondPause, &QTimer::timeout, this, &ApplyDriver::queryBeyond);
    m_beyondWait.setSingleShot(true);
    m_beyondWait.setInterval(beyondWaitMs);
    connect(&m_beyondWait, &QTimer::timeout, this, &ApplyDriver::maybeEndScan);
}

void ApplyDriver::dryRun()
{
    if (running() || m_scans > 0)
        return;
    m_phase = Phase::DryScan;
    scan();
}

void ApplyDriver::apply()
{
    if (running() || m_scans == 0 || m_applied || m_scanFailed || m_run.first().problems)
        return;
    m_applied = true;
    m_cancel = false;
    nextRound();
}

void ApplyDriver::cancel()
{
    // Only the rounds stop; a dry run sends nothing and ends by itself.
    if (running() && m_applied)
        m_cancel = true;
}

void ApplyDriver::scan()
{
    m_records.clear();
    m_beyond.clear();
    m_beyondNext = 0;
    m_beyondPause.stop();
    m_beyondWait.stop();
    m_siteQuiet = false;
    m_scanning = true;
    ++m_scans;
    Q_EMIT scanning(m_run.rounds());
    m_site->startScan();
}

void ApplyDriver::reply(const TerminalTexts &record)
{
    if (!m_scanning)
        return;
    m_records.push_back(record);
    // The answers of the addresses beyond the range are waited for until
    // they stop.
    if (m_beyondWait.isActive())
        m_beyondWait.start();
}

void ApplyDriver::scanRestarted()
{
    if (m_scanning)
        m_records.clear();
}

void ApplyDriver::queriesSent()
{
    if (!m_scanning || !m_wan || m_beyondNext > 0 || !m_beyond.empty())
        return;
    m_beyond = m_site->plannedBeyondRange(m_run.plan());
    queryBeyond();
}

void ApplyDriver::queryBeyond()
{
    if (!m_scanning)
        return;
    SingleTerminalPacket packet = m_site->packet();
    const QByteArray query = composeWanQuery(packet);
    for (int n = 0; n < PlanRun::SendBatch && m_beyondNext < m_beyond.size(); ++n) {
        const QHostAddress &to = m_beyond[m_beyondNext++];
        QString why;
        if (!m_site->send(query, to, &why))
            Q_EMIT queryFailed(to.toString(), why);
    }
    if (m_beyondNext < m_beyond.size()) {
        m_beyondPause.start();
        return;
    }
    if (!m_beyond.empty())
        m_beyondWait.start();
}

void ApplyDriver::scanEnded()
{
    if (!m_scanning)
        return;
    m_siteQuiet = true;
    maybeEndScan();
}

// The scan is over once the site's replies have stopped and the planned
// addresses beyond the range have been asked and their answers waited for.
void ApplyDriver::maybeEndScan()
{
    if (!m_scanning || !m_siteQuiet || m_beyondNext < m_beyond.size() || m_beyondWait.isActive())
        return;
    m_scanning = false;
    takeRecords();
}

void ApplyDriver::takeRecords()
{
    if (!m_site->scanUsable()) {
        m_scanFailed = true;
        finish();
        return;
    }
    if (m_phase == Phase::DryScan) {
        m_run.start(m_records);
        finish();
        return;
    }
    // Terminals still busy with the round's commands may not have answered.
    if (m_records.size() < m_run.firstReplies() && ++m_verifyScans < PlanRun::VerifyScans) {
        scan();
        return;
    }
    m_run.afterScan(m_records);
    if (m_stopAfterScan) {
        finish();
    } else if (m_cancel) {
        // Cancelled during the rescan: the next round is what is left out.
        for (const PlanSend &s : m_run.pendingSends())
            m_skipped.insert(s.row);
        finish();
    } else {
        nextRound();
    }
}

void ApplyDriver::nextRound()
{
    m_sends = m_run.nextSends();
    m_next = 0;
    m_verifyScans = 0;
    if (m_sends.empty()) {
        finish();
        return;
    }
    m_phase = Phase::Sending;
    Q_EMIT progress(m_run.rounds(), 0, int(m_sends.size()));
    sendSome();
}

void ApplyDriver::sendSome()
{
    SingleTerminalPacket packet = m_site->packet();
    size_t end = m_sends.size(); // the round's end, or where a cancel cut it
    for (int n = 0; n < PlanRun::SendBatch && m_next < m_sends.size(); ++n) {
        const PlanSend &send = m_sends[m_next];
        // Between terminals: what one terminal is sent goes out whole.
        if (m_cancel && (m_next == 0 || m_sends[m_next - 1].row != send.row)) {
            for (size_t i = m_next; i < m_sends.size(); ++i)
                m_skipped.insert(m_sends[i].row);
            m_stopAfterScan = true;
            end = m_next;
            break;
        }
        const QByteArray bytes = encodePlanSend(packet, send);
        QString why;
        const bool sent = m_site->send(bytes, send.address, &why);
        ++m_datagrams;
        ++m_next;
        if (!sent) {
            // The round goes on; a rescan shows where the site stands, and
            // no round follows it.
            m_failed.insert(send.row);
            m_stopAfterScan = true;
            Q_EMIT sendFailed(send.mac, why);
        }
    }
    Q_EMIT progress(m_run.rounds(), int(m_next), int(m_sends.size()));
    if (m_next < end) {
        m_pause.start();
        return;
    }
    m_phase = Phase::Verify;
    scan();
}

void ApplyDriver::finish()
{
    const bool dry = m_phase == Phase::DryScan;
    m_phase = Phase::Idle;
    if (dry)
        Q_EMIT compared();
    else
        Q_EMIT finished();
}

} // namespace quenzal
