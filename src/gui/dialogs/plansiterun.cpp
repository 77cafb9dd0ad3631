// The plan dialog's rounds: the core's driver, with the main window's scan
// and transport as its site, all on timers and signals of the GUI thread.
#include "gui/dialogs/plansiterun.h"

#include "core/discovery/scanrun.h"
#include "core/transport/packets.h"
#include "gui/mainwindow/toolforkx.h"

using namespace quenzal;

namespace {
// The main window's quiet wait after the last WAN query (three ticks).
constexpr int BeyondWaitMs = 1500;
const QSet<int> NoRows;
} // namespace

PlanSiteRun::PlanSiteRun(ToolForKX *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    // Only the scans this run started; the user's own scans are the window's.
    connect(window->scanRun(), &ScanRun::quiet, this, [this] {
        if (m_scanning)
            scanQuiet();
    });
    connect(window->scanRun(), &ScanRun::sendingFinished, this, [this] {
        if (m_scanning)
            m_driver->queriesSent();
    });
    connect(window, &ToolForKX::scanStarted, this, [this] {
        if (m_scanning && !m_starting)
            m_driver->scanRestarted();
    });
    connect(window, &ToolForKX::terminalReplied, this, [this](const TerminalTexts &row) {
        if (m_scanning)
            m_driver->reply(row);
    });
}

PlanSiteRun::~PlanSiteRun() = default;

void PlanSiteRun::dryRun(std::vector<PlanEntry> plan)
{
    if (running())
        return;
    ApplySite *site = this;
    m_driver = std::make_unique<ApplyDriver>(site, std::move(plan), m_window->isWanMode(), BeyondWaitMs);
    connect(m_driver.get(), &ApplyDriver::scanning, this, &PlanSiteRun::scanning);
    connect(m_driver.get(), &ApplyDriver::progress, this, &PlanSiteRun::progress);
    connect(m_driver.get(), &ApplyDriver::sendFailed, this, &PlanSiteRun::sendFailed);
    connect(m_driver.get(), &ApplyDriver::queryFailed, this, &PlanSiteRun::sendFailed);
    connect(m_driver.get(), &ApplyDriver::compared, this, &PlanSiteRun::compared);
    connect(m_driver.get(), &ApplyDriver::finished, this, &PlanSiteRun::finished);
    m_driver->dryRun();
}

void PlanSiteRun::apply()
{
    if (m_driver)
        m_driver->apply();
}

void PlanSiteRun::cancel()
{
    if (m_driver)
        m_driver->cancel();
}

const QSet<int> &PlanSiteRun::skippedRows() const
{
    return m_driver ? m_driver->skippedRows() : NoRows;
}

const QSet<int> &PlanSiteRun::failedRows() const
{
    return m_driver ? m_driver->failedRows() : NoRows;
}

void PlanSiteRun::startScan()
{
    m_scanning = true;
    m_starting = true;
    m_window->SoltSetScan();
    m_starting = false;
}

std::vector<QHostAddress> PlanSiteRun::plannedBeyondRange(const std::vector<PlanEntry> &plan)
{
    if (!m_window->isWanMode())
        return {};
    const ScanFields range = m_window->scanRange();
    return planAddressesBeyondRange(range, scanAddressCount(range), plan);
}

bool PlanSiteRun::send(const QByteArray &bytes, const QHostAddress &to, QString *why)
{
    if (m_window->isWanMode())
        return m_window->transport()->send(UdpTransport::Wan, bytes.constData(), bytes.size(), to, WanPort, why) >= 0;
    return m_window->transport()->send(UdpTransport::Lan, bytes.constData(), bytes.size(),
               QHostAddress(QLatin1String(MulticastGroup)), LanPort, why)
        >= 0;
}

SingleTerminalPacket PlanSiteRun::packet() const
{
    return m_window->singleTerminalPacket();
}

void PlanSiteRun::scanQuiet()
{
    // The replies have stopped; the list may still be taking the last of
    // them, and each row it appends is a record.
    if (m_window->terminalListBusy()) {
        QTimer::singleShot(20, this, [this] {
            if (m_scanning)
                scanQuiet();
        });
        return;
    }
    m_scanning = false;
    m_driver->scanEnded();
}
