/*
 * Runs the discovery checks and builds a report of named rows. start resets all state, fills every
 * check with a "not run" Skip row, checks the interfaces and the ports at once, opens a wire watch
 * and schedules nextPhase. nextPhase runs the queries in order: on the interface in use, on each
 * other usable interface, then over an optional WAN range. Each query is a ScanRun whose quiet
 * signal leads to queryDone, which stores the counts and moves on. takeReplies counts replies on
 * the tool's sockets while readWire counts those reaching the network card. finish compares the
 * two for the firewall row, fills the rest, picks a verdict and emits finished.
 */
#include "core/diagnosis/diagnosis.h"

#include "core/diagnosis/logging.h"
#include "core/discovery/scanrun.h"
#include "core/discovery/terminalexport.h"
#include "core/transport/addresstext.h"
#include "core/transport/localaddress.h"

#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <deque>

namespace quenzal {

namespace {

// The interfaces a LAN query can be multicast on: up, not loopback, multicast-capable, with at
// least one IPv4 address.
bool usableForQueries(const SystemInterface &i)
{
    return i.up && !i.loopback && i.multicast && !i.ipv4.isEmpty();
}

QString addressesText(const SystemInterface &i)
{
    QStringList out;
    for (const QNetworkAddressEntry &e : i.ipv4)
        out << QStringLiteral("%1/%2").arg(e.ip().toString()).arg(e.prefixLength());
    return out.join(QLatin1Char(' '));
}

QString subnetText(const QNetworkAddressEntry &e)
{
    const quint32 mask = e.prefixLength() <= 0 ? 0 : ~quint32(0) << (32 - e.prefixLength());
    return QStringLiteral("%1/%2").arg(QHostAddress(e.ip().toIPv4Address() & mask).toString()).arg(e.prefixLength());
}

CheckResult checkRow(const char *check, CheckStatus status, const QString &detail, const QString &fix = QString())
{
    return CheckResult { QString::fromLatin1(check), status, detail, fix };
}

QString terminalName(const TerminalTexts &t)
{
    return QStringLiteral("%1 (ID %2)").arg(t[ColMac], t[ColId]);
}

const QString ChooseInterface
    = QStringLiteral("choose another interface (--interface NAME, or the window's interface box)");

} // namespace

QString checkStatusText(CheckStatus status)
{
    switch (status) {
    case CheckStatus::Ok:
        return QStringLiteral("ok");
    case CheckStatus::Warn:
        return QStringLiteral("warn");
    case CheckStatus::Fail:
        return QStringLiteral("fail");
    case CheckStatus::Skip:
        // Skip, and any value the switch does not name, gives "skip".
        break;
    }
    return QStringLiteral("skip");
}

bool DiagnosisReport::anyFailed() const
{
    return std::any_of(
        checks.begin(), checks.end(), [](const CheckResult &c) { return c.status == CheckStatus::Fail; });
}

const QStringList &checkNames()
{
    static const QStringList names { QStringLiteral("interface"), QStringLiteral("ports"), QStringLiteral("lan"),
        QStringLiteral("other-interfaces"), QStringLiteral("firewall"), QStringLiteral("wan"), QStringLiteral("subnet"),
        QStringLiteral("own-address"), QStringLiteral("duplicates"), QStringLiteral("loss") };
    return names;
}

DiagnosisVerdict verdictOf(const std::vector<CheckResult> &checks, const QString &interfaceName, int terminals)
{
    // pick goes through the names in the given order and returns the first row with that name and
    // status. The order therefore decides which row the verdict reports.
    auto pick = [&checks](CheckStatus status, const QStringList &order) -> const CheckResult * {
        for (const QString &name : order) {
            for (const CheckResult &c : checks) {
                if (c.check == name && c.status == status)
                    return &c;
            }
        }
        return nullptr;
    };
    // A failure earlier in this list can explain the later ones. Example: with "ports" and "lan"
    // both failing, the verdict names "ports". checkNames is appended so that checks missing from
    // the list are still found; names listed twice do no harm.
    const QStringList failOrder { QStringLiteral("interface"), QStringLiteral("ports"), QStringLiteral("firewall"),
        QStringLiteral("other-interfaces"), QStringLiteral("wan"), QStringLiteral("own-address"),
        QStringLiteral("lan") };
    QStringList warnOrder { QStringLiteral("subnet"), QStringLiteral("duplicates"), QStringLiteral("loss") };
    const CheckResult *c = pick(CheckStatus::Fail, failOrder + checkNames());
    // Warnings count only when nothing failed, and Skip rows are never chosen.
    if (!c)
        c = pick(CheckStatus::Warn, warnOrder + checkNames());
    if (c)
        return DiagnosisVerdict { c->status, c->check, c->detail, c->fix };
    return DiagnosisVerdict { CheckStatus::Ok, QString(),
        QStringLiteral("discovery works: %1 terminals answer on %2").arg(terminals).arg(interfaceName), QString() };
}

CheckResult subnetCheck(const std::vector<TerminalTexts> &rows, const QList<QNetworkAddressEntry> &subnets)
{
    // Rows whose IP does not parse are left out of the inside and outside counts, but they still
    // count in the total.
    if (rows.empty())
        return checkRow("subnet", CheckStatus::Skip, QStringLiteral("no terminal answered"));
    QStringList ours;
    for (const QNetworkAddressEntry &e : subnets)
        ours << subnetText(e);
    int outside = 0;
    quint32 low = ~quint32(0), high = 0;
    for (const TerminalTexts &t : rows) {
        const QHostAddress ip = parseAddressText(t[ColIp]);
        if (ip.isNull())
            continue;
        // With no subnets given, every parsable address counts as outside.
        const bool inside = std::any_of(subnets.begin(), subnets.end(),
            [&ip](const QNetworkAddressEntry &e) { return ip.isInSubnet(e.ip(), e.prefixLength()); });
        if (inside)
            continue;
        ++outside;
        low = std::min(low, ip.toIPv4Address());
        high = std::max(high, ip.toIPv4Address());
    }
    if (outside == 0)
        return checkRow("subnet", CheckStatus::Ok,
            QStringLiteral("all %1 terminals in %2").arg(rows.size()).arg(ours.join(QStringLiteral(", "))));
    return checkRow("subnet", CheckStatus::Warn,
        QStringLiteral("%1 of %2 terminals outside %3: %4 to %5")
            .arg(outside)
            .arg(rows.size())
            .arg(ours.isEmpty() ? QStringLiteral("the interface's subnets") : ours.join(QStringLiteral(", ")),
                QHostAddress(low).toString(), QHostAddress(high).toString()),
        QStringLiteral("WAN commands and the server need a route to %1 to %2: give this machine an address in "
                       "that range, or configure the terminals into this subnet")
            .arg(QHostAddress(low).toString(), QHostAddress(high).toString()));
}

CheckResult ownAddressCheck(const std::vector<TerminalTexts> &rows, const QList<QHostAddress> &own)
{
    if (rows.empty())
        return checkRow("own-address", CheckStatus::Skip, QStringLiteral("no terminal answered"));
    QStringList users;
    for (const TerminalTexts &t : rows) {
        const QHostAddress ip = parseAddressText(t[ColIp]);
        if (!ip.isNull() && own.contains(ip))
            users << QStringLiteral("%1 uses %2").arg(terminalName(t), ip.toString());
    }
    if (users.isEmpty())
        return checkRow("own-address", CheckStatus::Ok,
            QStringLiteral("no terminal uses one of this machine's %1 addresses").arg(own.size()));
    return checkRow("own-address", CheckStatus::Fail,
        QStringLiteral("a terminal uses this machine's address: %1").arg(users.join(QStringLiteral("; "))),
        QStringLiteral("give the terminal another address (quenzal-cli set --id N ip ADDRESS, or the window's IP "
                       "field), or move this machine to a free address"));
}

CheckResult duplicatesCheck(const std::vector<TerminalTexts> &rows)
{
    if (rows.empty())
        return checkRow("duplicates", CheckStatus::Skip, QStringLiteral("no terminal answered"));
    int ids = 0, ips = 0, macs = 0;
    QStringList sharedIds;
    // Counts are of flagged rows, not of groups, and each shared ID is listed once however many
    // rows carry it.
    for (const ExportRow &r : markShared(rows)) {
        ids += r.sharedId;
        ips += r.sharedIp;
        macs += r.sharedMac;
        if (r.sharedId && !sharedIds.contains(r.texts[ColId]))
            sharedIds << r.texts[ColId];
    }
    const QString counts = QStringLiteral("%1 terminals share an ID, %2 an IP, %3 a MAC").arg(ids).arg(ips).arg(macs);
    if (ids + ips + macs == 0)
        return checkRow("duplicates", CheckStatus::Ok,
            QStringLiteral("%1 terminals, none shares an ID, IP or MAC").arg(rows.size()));
    return checkRow("duplicates", CheckStatus::Warn,
        sharedIds.isEmpty() ? counts : counts + QStringLiteral(" (ID %1)").arg(sharedIds.join(QStringLiteral(", "))),
        QStringLiteral("give them distinct values: automatic numbering in the window, quenzal-cli renumber (--mac "
                       "for MACs), or quenzal-cli apply with a plan"));
}

Diagnosis::Diagnosis(const DiagnosisOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    // The startup bytes go into m_packet once; composeLanQuery and composeWanQuery build every
    // query of every run from it.
    m_packet.writeStartupBytes();
}

Diagnosis::~Diagnosis()
{
    // The notifier is destroyed before the descriptor is closed, so it never watches a closed
    // descriptor.
    m_wireNotifier.reset();
    closeWireWatch(m_wire);
}

void Diagnosis::useTransport(UdpTransport *transport)
{
    // To be called before start; without it, checkPorts opens a transport of its own and keeps it
    // for later runs.
    m_transport = transport;
}

void Diagnosis::setRow(CheckResult r)
{
    qCDebug(lcDiagnosis) << r.check << checkStatusText(r.status) << r.detail;
    // A row with a known name is replaced in place, keeping the order start laid down; an unknown
    // name is appended.
    for (CheckResult &c : m_report.checks) {
        if (c.check == r.check) {
            c = std::move(r);
            return;
        }
    }
    m_report.checks.push_back(std::move(r));
}

void Diagnosis::start()
{
    // m_running is cleared only at the end of finish, so start has no effect while a run is going.
    if (m_running)
        return;
    m_running = true;
    // A second run starts from nothing but the transport.
    m_report = DiagnosisReport();
    m_interfaces.clear();
    m_inUse = -1;
    m_ownAddresses.clear();
    m_others.clear();
    m_nextOther = 0;
    m_lanRows.clear();
    m_wanRows.clear();
    m_lanReplies = m_wanReplies = -1;
    m_lanSendError.clear();
    m_wanSendError.clear();
    m_otherCounts.clear();
    m_otherAnswering.clear();
    m_wireWhy.clear();
    // Index 0 counts LAN port replies and index 1 WAN port replies, as finish's firewall check
    // reads them.
    m_wireReplies[0] = m_wireReplies[1] = 0;
    m_socketReplies[0] = m_socketReplies[1] = 0;
    for (const QString &name : checkNames())
        m_report.checks.push_back(CheckResult { name, CheckStatus::Skip, QStringLiteral("not run"), QString() });
    // The interface check comes first, because checkPorts configures its own transport from
    // m_inUse. The wire watch opens before any query is sent, so it can see the replies.
    checkInterface();
    checkPorts();
    openWireWatch();
    // Connected for the length of the run; finish disconnects it.
    if (m_transport)
        connect(m_transport, &UdpTransport::datagramsReady, this, &Diagnosis::takeReplies);
    m_phase = Phase::Lan;
    // The queries begin on the next turn of the event loop, so that a
    // caller that connected to finished() after start() still hears it.
    QTimer::singleShot(0, this, &Diagnosis::nextPhase);
}

void Diagnosis::checkInterface()
{
    m_interfaces = systemInterfaces();
    QStringList upWithIpv4;
    for (const SystemInterface &i : m_interfaces) {
        if (!i.up || i.loopback)
            continue;
        // Addresses are collected from every interface that is up and not loopback, not only from
        // the one in use. The own-address check and readWire both compare against all of them.
        for (const QNetworkAddressEntry &e : i.ipv4)
            m_ownAddresses << e.ip();
        if (!i.ipv4.isEmpty())
            upWithIpv4 << QStringLiteral("%1 %2%3").arg(
                i.name, addressesText(i), i.multicast ? QStringLiteral(" multicast") : QStringLiteral(" no multicast"));
    }
    const QString upText = upWithIpv4.isEmpty()
        ? QStringLiteral("no interface is up with an IPv4 address")
        : QStringLiteral("%1 up with IPv4: %2").arg(upWithIpv4.size()).arg(upWithIpv4.join(QStringLiteral(", ")));

    QString how = QStringLiteral("--interface");
    m_inUseName = m_options.interfaceName;
    // Without --interface, the interface comes from the system's route to the multicast group; an
    // empty name means there is no such route.
    if (m_inUseName.isEmpty()) {
        how = QStringLiteral("the system's route to %1").arg(QLatin1String(MulticastGroup));
        m_inUseName = systemRouteTo(QHostAddress(QLatin1String(MulticastGroup))).name;
    }
    m_report.interfaceName = m_inUseName;
    const auto found = std::find_if(
        m_interfaces.begin(), m_interfaces.end(), [this](const SystemInterface &i) { return i.name == m_inUseName; });

    // Only the first condition that fails is reported, and m_inUse stays -1 in every failing case.
    if (m_inUseName.isEmpty()) {
        setRow(checkRow("interface", CheckStatus::Fail,
            QStringLiteral("no route to %1; %2").arg(QLatin1String(MulticastGroup), upText),
            QStringLiteral("connect the network cable and give the interface to the terminals an IPv4 address "
                           "(with a route to %1), or choose it with --interface NAME")
                .arg(QLatin1String(MulticastGroup))));
    } else if (found == m_interfaces.end()) {
        setRow(checkRow("interface", CheckStatus::Fail,
            QStringLiteral("%1 does not exist; %2").arg(m_inUseName, upText), ChooseInterface));
    } else if (!found->up) {
        setRow(checkRow("interface", CheckStatus::Fail, QStringLiteral("%1 is down; %2").arg(m_inUseName, upText),
            QStringLiteral("bring %1 up (ip link set %1 up, the cable, the adapter), or %2")
                .arg(m_inUseName, ChooseInterface)));
    } else if (found->ipv4.isEmpty()) {
        setRow(checkRow("interface", CheckStatus::Fail,
            QStringLiteral("%1 has no IPv4 address; %2").arg(m_inUseName, upText),
            QStringLiteral("give %1 an address in the terminals' subnet, or %2").arg(m_inUseName, ChooseInterface)));
    } else if (!found->multicast) {
        setRow(checkRow("interface", CheckStatus::Fail,
            QStringLiteral("%1 does not do multicast; %2").arg(m_inUseName, upText),
            QStringLiteral("%1, or scan the terminals' range with --wan FROM-TO").arg(ChooseInterface)));
    } else {
        m_inUse = int(found - m_interfaces.begin());
        setRow(checkRow("interface", CheckStatus::Ok,
            QStringLiteral("in use: %1 %2 (%3); %4").arg(m_inUseName, addressesText(*found), how, upText)));
    }
    // Every usable interface except the one in use is a candidate. When no interface could be
    // used, all usable ones are, so the other-interfaces check can still find where terminals
    // answer.
    for (int i = 0; i < int(m_interfaces.size()); ++i) {
        if (i != m_inUse && usableForQueries(m_interfaces[size_t(i)]))
            m_others.push_back(i);
    }
}

void Diagnosis::checkPorts()
{
    if (!m_transport) {
        m_ownTransport = std::make_unique<UdpTransport>();
        UdpTransport::Config config;
        // Without an interface to use the group is joined only when another
        // interface is asked.
        config.joinGroup = m_inUse >= 0;
        // The multicast interface is set only when one is in use; otherwise the transport's
        // default stays.
        if (m_inUse >= 0)
            config.multicastInterface = QNetworkInterface::interfaceFromName(m_inUseName);
        m_ownTransport->open(config);
        m_transport = m_ownTransport.get();
    }
    m_transportStatus = m_transport->status();
    // The drop counters are taken now, so the loss check counts only what is lost during this run.
    m_droppedAtStart = m_transport->dropped();
    m_systemDroppedAtStart = m_transport->systemDropped();
    const UdpTransport::Status &st = m_transportStatus;

    QStringList problems;
    QStringList holdersSeen;
    for (int i : { int(UdpTransport::Lan), int(UdpTransport::Wan) }) {
        const bool lan = i == UdpTransport::Lan;
        const quint16 port = lan ? LanPort : WanPort;
        const bool bound = lan ? st.lanBound : st.wanBound;
        const bool shared = lan ? st.lanPortShared : st.wanPortShared;
        // A port that is bound and not shared is fine. A shared port, or one that could not be
        // bound, is looked up for the programs that hold it.
        if (bound && !shared)
            continue;
        const PortHolders holders = udpPortHolders(port);
        QStringList names;
        for (const PortHolder &h : holders.holders)
            names << QStringLiteral("%1 (pid %2)").arg(h.program).arg(h.pid);
        const QString who = names.isEmpty() ? QStringLiteral("another program") : names.join(QStringLiteral(", "));
        // holdersSeen chooses the fix text: named holders, or a shared port with no names, point
        // at another program; otherwise the bind was refused for some other reason.
        if (shared || !names.isEmpty())
            holdersSeen << who;
        if (bound)
            problems << QStringLiteral("%1 is held by %2 as well: replies may go to it").arg(port).arg(who);
        else if (!names.isEmpty())
            problems << QStringLiteral("%1 is held by %2: %3").arg(port).arg(who, lan ? st.lanError : st.wanError);
        else
            problems << QStringLiteral("%1 cannot be bound: %2").arg(port).arg(lan ? st.lanError : st.wanError);
    }
    if (problems.isEmpty()) {
        setRow(checkRow("ports", CheckStatus::Ok,
            QStringLiteral("%1 and %2 bound; receive buffers %3 and %4 bytes")
                .arg(LanPort)
                .arg(WanPort)
                .arg(st.lanReceiveBuffer)
                .arg(st.wanReceiveBuffer)));
    } else {
        setRow(checkRow("ports", CheckStatus::Fail, problems.join(QStringLiteral("; ")),
            holdersSeen.isEmpty()
                ? QStringLiteral("free UDP ports %1 and %2 for the tool (another program or a security policy "
                                 "refuses the bind) and run again")
                      .arg(LanPort)
                      .arg(WanPort)
                : QStringLiteral("stop %1 or make it let go of the port (a second copy of this tool, another "
                                 "discovery or server program), and run again")
                      .arg(holdersSeen.join(QStringLiteral(", ")))));
    }
    // When either port has a problem, the firewall check is skipped later, because replies could
    // have gone to another program.
    m_portsUsable = problems.isEmpty();
}

void Diagnosis::openWireWatch()
{
    m_wire = quenzal::openWireWatch(&m_wireWhy);
    // A negative descriptor means there is no wire watch; m_wireWhy then holds the reason, which
    // becomes the firewall row's detail.
    if (m_wire < 0)
        return;
    m_wireNotifier = std::make_unique<QSocketNotifier>(m_wire, QSocketNotifier::Read);
    connect(m_wireNotifier.get(), &QSocketNotifier::activated, this, &Diagnosis::readWire);
}

void Diagnosis::readWire()
{
    std::vector<WireDatagram> seen;
    readWireDatagrams(m_wire, seen, 256);
    for (const WireDatagram &d : seen) {
        // Only status replies to the LAN or WAN port, addressed to one of this machine's
        // addresses, are counted. These are the replies the tool's sockets should also have seen.
        if ((d.destinationPort == LanPort || d.destinationPort == WanPort) && isStatusReply(d.payload)
            && m_ownAddresses.contains(d.destination))
            ++m_wireReplies[d.destinationPort == LanPort ? UdpTransport::Lan : UdpTransport::Wan];
    }
}

void Diagnosis::takeReplies()
{
    std::deque<UdpTransport::Datagram> batch;
    // Every waiting datagram is taken in one batch.
    m_transport->take(batch, INT_MAX);
    int counted = 0;
    for (const UdpTransport::Datagram &d : batch) {
        if (!isStatusReply(d.data))
            continue;
        // Every status reply counts toward the socket totals, even outside a query, because the
        // firewall check compares these totals with the wire counts.
        ++m_socketReplies[d.source];
        // Only replies on the socket of the query that is running feed its count. LAN rows are
        // kept only for the interface in use; replies from other interfaces just count.
        if (!m_run || d.source != m_mode)
            continue;
        ++counted;
        if (m_mode == UdpTransport::Wan)
            m_wanRows.push_back(decodeStatusReply(d.data).texts);
        else if (m_queryInterface == m_inUseName)
            m_lanRows.push_back(decodeStatusReply(d.data).texts);
    }
    // Only replies to the query restart its wait: other traffic on the
    // ports cannot keep a query open.
    if (m_run && counted > 0) {
        m_run->countReplies(counted);
        m_queryReplies += counted;
        m_run->datagramsArrived();
    }
}

// m_phase names what comes next: the query on the interface in use (Lan),
// the other interfaces one by one (Other), the WAN range and the end (Done).
void Diagnosis::nextPhase()
{
    // Both LAN phases need the LAN port; without it they are skipped and only the WAN query, if
    // any, runs.
    const bool lanUsable = m_transportStatus.lanBound;
    switch (m_phase) {
    case Phase::Lan:
        m_phase = Phase::Other;
        if (m_inUse >= 0 && lanUsable) {
            runQuery(m_inUseName, false);
            return;
        }
        [[fallthrough]];
    case Phase::Other:
        if (lanUsable && m_nextOther < m_others.size()) {
            runQuery(m_interfaces[size_t(m_others[m_nextOther++])].name, false);
            return;
        }
        // The other-interface queries moved the multicast interface away, so it is set back to the
        // one in use.
        if (lanUsable && !m_others.empty() && m_inUse >= 0) // multicast back on the interface in use
            m_transport->setMulticastInterface(QNetworkInterface::interfaceFromName(m_inUseName));
        m_phase = Phase::Done;
        if (m_options.wan && m_transportStatus.wanBound) {
            runQuery(QString(), true);
            return;
        }
        [[fallthrough]];
    case Phase::Done:
        finish();
        return;
    }
}

void Diagnosis::runQuery(const QString &interfaceName, bool wan)
{
    m_mode = wan ? UdpTransport::Wan : UdpTransport::Lan;
    m_queryInterface = interfaceName;
    m_queryReplies = 0;
    m_sendError.clear();
    // Only the other interfaces change the multicast interface. A failed change is only logged,
    // and the query is still sent.
    if (!wan && interfaceName != m_inUseName) {
        QString why;
        if (!m_transport->setMulticastInterface(QNetworkInterface::interfaceFromName(interfaceName), &why))
            qCDebug(lcDiagnosis) << "join on" << interfaceName << "failed:" << why;
    }
    // Datagrams left over from before are thrown away, so late replies to the previous query are
    // not counted for this one.
    m_transport->discardWaiting();
    m_run = std::make_unique<ScanRun>();
    m_run->setStepTimerType(Qt::PreciseTimer);
    int waitMs = m_options.waitMs;
    // The other interfaces share otherInterfacesMs: each gets an equal part, at least 500 ms and
    // never more than waitMs. Example: waitMs 3000, otherInterfacesMs 2000 and three others give
    // min(3000, max(500, 666)) = 666 ms each.
    if (!wan && interfaceName != m_inUseName && !m_others.empty())
        waitMs = qMin(waitMs, qMax(500, m_options.otherInterfacesMs / int(m_others.size())));
    m_run->setQuietMs(waitMs);
    connect(m_run.get(), &ScanRun::lanQueryDue, this, [this] {
        QString why;
        const QByteArray query = composeLanQuery(m_packet);
        // A short LAN send stores its reason, so m_sendError ends up holding the last failure.
        if (m_transport->send(UdpTransport::Lan, query.constData(), query.size(),
                QHostAddress(QLatin1String(MulticastGroup)), LanPort, &why)
            != query.size())
            m_sendError = why;
    });
    connect(m_run.get(), &ScanRun::wanQueryDue, this, [this](const QByteArray &address) {
        const QHostAddress to = parseAddressText(address);
        const QByteArray query = composeWanQuery(m_packet);
        QString why;
        // A WAN send failure is stored only while m_sendError is empty, so the first reason stays;
        // addresses that do not parse are skipped without an error.
        if (!to.isNull()
            && m_transport->send(UdpTransport::Wan, query.constData(), query.size(), to, WanPort, &why) != query.size()
            && m_sendError.isEmpty())
            m_sendError = why;
    });
    // The run is replaced on the next turn, not inside its own signal.
    connect(m_run.get(), &ScanRun::quiet, this, [this] { QTimer::singleShot(0, this, &Diagnosis::queryDone); });
    if (wan) {
        Q_EMIT stepChanged(QStringLiteral("WAN query to %1 addresses").arg(m_options.count));
        // The range is copied into the lambda, so the run does not read m_options again.
        const ScanFields range = m_options.range;
        m_run->startWan(m_options.count, [range] { return range; });
    } else {
        Q_EMIT stepChanged(QStringLiteral("LAN query on %1").arg(interfaceName));
        m_run->startLan();
    }
}

void Diagnosis::queryDone()
{
    // Replies that arrived before the quiet signal but have not been taken yet are counted while
    // m_run still exists.
    takeReplies();
    m_run.reset();
    if (m_mode == UdpTransport::Wan) {
        // The results go to one of three places, by mode and interface: the WAN counts, the counts
        // of the interface in use, or a line in m_otherCounts.
        m_wanReplies = m_queryReplies;
        m_wanSendError = m_sendError;
    } else if (m_queryInterface == m_inUseName) {
        m_lanReplies = m_queryReplies;
        m_lanSendError = m_sendError;
    } else {
        m_otherCounts << QStringLiteral("%1: %2 terminals").arg(m_queryInterface).arg(m_queryReplies)
                + (m_sendError.isEmpty() ? QString() : QStringLiteral(" (not sent: %1)").arg(m_sendError));
        // m_otherAnswering keeps the first other interface that got replies, in the order the
        // interfaces were queried.
        if (m_queryReplies > 0 && m_otherAnswering.isEmpty())
            m_otherAnswering = m_queryInterface;
    }
    nextPhase();
}

void Diagnosis::finish()
{
    // Disconnected first, so no reply arrives after the counts are read; one more readWire catches
    // wire replies whose notification has not come yet.
    if (m_transport)
        disconnect(m_transport, &UdpTransport::datagramsReady, this, &Diagnosis::takeReplies);
    if (m_wire >= 0)
        readWire();
    // Example: a waitMs of 2500 gives "2.5".
    const QString seconds = QString::number(m_options.waitMs / 1000.0);

    // lan
    if (m_lanReplies < 0)
        setRow(checkRow("lan", CheckStatus::Skip,
            m_inUse < 0 ? QStringLiteral("no usable interface to query on")
                        : QStringLiteral("port %1 could not be bound").arg(LanPort)));
    else if (m_lanReplies == 0 && !m_lanSendError.isEmpty())
        setRow(checkRow("lan", CheckStatus::Fail,
            QStringLiteral("the LAN query on %1 could not be sent: %2").arg(m_inUseName, m_lanSendError),
            QStringLiteral("give %1 a route to %2, or %3")
                .arg(m_inUseName, QLatin1String(MulticastGroup), ChooseInterface)));
    else if (m_lanReplies == 0)
        setRow(checkRow("lan", CheckStatus::Fail,
            QStringLiteral("LAN query on %1: 0 terminals answered within %2 s").arg(m_inUseName, seconds),
            QStringLiteral("check the terminals' cabling, power and VLAN, or scan their range with --wan FROM-TO")));
    else
        setRow(checkRow("lan", CheckStatus::Ok,
            QStringLiteral("LAN query on %1: %2 terminals answered").arg(m_inUseName).arg(m_lanReplies)));
    // The terminal count is the LAN query's; WAN replies are not included, and -1 becomes 0.
    m_report.terminals = qMax(0, m_lanReplies);

    // other-interfaces
    if (m_others.empty())
        setRow(checkRow("other-interfaces", CheckStatus::Skip, QStringLiteral("no other usable interface")));
    else if (!m_transportStatus.lanBound)
        setRow(
            checkRow("other-interfaces", CheckStatus::Skip, QStringLiteral("port %1 could not be bound").arg(LanPort)));
    else if (m_lanReplies <= 0 && !m_otherAnswering.isEmpty())
        setRow(checkRow("other-interfaces", CheckStatus::Fail,
            QStringLiteral("terminals answer on %1, not on %2: %3")
                .arg(m_otherAnswering, m_inUseName.isEmpty() ? QStringLiteral("the interface in use") : m_inUseName,
                    m_otherCounts.join(QStringLiteral(", "))),
            QStringLiteral("use %1: --interface %1, or choose it in the window's interface box")
                .arg(m_otherAnswering)));
    else
        setRow(checkRow("other-interfaces", CheckStatus::Ok,
            QStringLiteral("LAN query on the other interfaces: %1").arg(m_otherCounts.join(QStringLiteral(", ")))));

    // firewall
    const QString wireCounts = QStringLiteral("replies seen on the wire: %1 to %2, %3 to %4; on the tool's sockets: "
                                              "%5 and %6")
                                   .arg(m_wireReplies[0])
                                   .arg(LanPort)
                                   .arg(m_wireReplies[1])
                                   .arg(WanPort)
                                   .arg(m_socketReplies[0])
                                   .arg(m_socketReplies[1]);
    if (m_wire < 0) {
        setRow(checkRow("firewall", CheckStatus::Skip, m_wireWhy));
    } else if (m_lanReplies < 0 && m_otherCounts.isEmpty() && m_wanReplies < 0) {
        setRow(checkRow("firewall", CheckStatus::Skip, QStringLiteral("no query was sent")));
    } else if (!m_portsUsable) {
        setRow(checkRow("firewall", CheckStatus::Skip,
            QStringLiteral("the ports are not the tool's alone: replies may go to the other program")));
    } else {
        QStringList blocked;
        for (int i : { 0, 1 }) {
            // A port is blocked when the card saw replies to it but the socket got none. Example:
            // 3 on the wire to the LAN port and 0 on the socket fail the check for that port.
            if (m_wireReplies[i] > 0 && m_socketReplies[i] == 0)
                blocked << QString::number(i == 0 ? LanPort : WanPort);
        }
        if (blocked.isEmpty())
            setRow(checkRow("firewall", CheckStatus::Ok, wireCounts));
        else
            setRow(checkRow("firewall", CheckStatus::Fail,
                QStringLiteral("replies to port %1 reached the network card but not the tool; %2")
                    .arg(blocked.join(QStringLiteral(" and ")), wireCounts),
                QStringLiteral("a firewall on this machine drops incoming UDP to port %1: allow UDP ports %2 and %3 "
                               "in")
                    .arg(blocked.join(QStringLiteral(" and ")))
                    .arg(LanPort)
                    .arg(WanPort)));
    }

    // wan
    if (!m_options.wan)
        setRow(checkRow("wan", CheckStatus::Skip, QStringLiteral("no --wan range given")));
    else if (m_wanReplies < 0)
        setRow(checkRow("wan", CheckStatus::Skip, QStringLiteral("port %1 could not be bound").arg(WanPort)));
    else if (m_wanReplies > 0 && m_lanReplies <= 0)
        setRow(checkRow("wan", CheckStatus::Fail,
            QStringLiteral("%1 terminals answered in the range, none to the LAN query").arg(m_wanReplies),
            QStringLiteral("multicast does not reach the terminals (a switch filtering multicast, IGMP snooping "
                           "without a querier, a VLAN or a router between): use WAN mode with this range, or fix "
                           "the switch")));
    else if (m_wanReplies == 0)
        setRow(checkRow("wan", CheckStatus::Warn,
            QStringLiteral("0 terminals answered in the range (%1 addresses)%2")
                .arg(m_options.count)
                .arg(m_wanSendError.isEmpty() ? QString() : QStringLiteral("; not sent: ") + m_wanSendError),
            QStringLiteral("check the range and this machine's route to it")));
    else
        setRow(checkRow("wan", CheckStatus::Ok,
            QStringLiteral("%1 terminals answered in the range (%2 addresses)")
                .arg(m_wanReplies)
                .arg(m_options.count)));

    // The terminals: the LAN query's, and the range's that it did not see.
    std::vector<TerminalTexts> rows = m_lanRows;
    // Each WAN row identical to a LAN row not yet matched cancels that row; any other WAN row is
    // added. Example: two identical WAN rows with one matching LAN row add one row.
    std::vector<TerminalTexts> lanLeft = m_lanRows;
    for (const TerminalTexts &t : m_wanRows) {
        const auto same = std::find(lanLeft.begin(), lanLeft.end(), t);
        if (same != lanLeft.end())
            lanLeft.erase(same);
        else
            rows.push_back(t);
    }
    // Addresses are compared with the subnets of the interface in use only.
    if (m_inUse >= 0)
        setRow(subnetCheck(rows, m_interfaces[size_t(m_inUse)].ipv4));
    else
        setRow(checkRow("subnet", CheckStatus::Skip, QStringLiteral("no usable interface")));
    // m_ownAddresses holds the addresses of all interfaces that are up, so a conflict on any of
    // them is reported.
    setRow(ownAddressCheck(rows, m_ownAddresses));
    setRow(duplicatesCheck(rows));

    // loss
    const quint64 queueLost = m_transport ? m_transport->dropped() - m_droppedAtStart : 0;
    const quint64 systemLost = m_transport ? m_transport->systemDropped() - m_systemDroppedAtStart : 0;
    if (queueLost + systemLost == 0)
        setRow(checkRow("loss", CheckStatus::Ok,
            QStringLiteral("0 replies lost; receive buffer %1 bytes")
                .arg(qMax(m_transportStatus.lanReceiveBuffer, m_transportStatus.wanReceiveBuffer))));
    else
        setRow(checkRow("loss", CheckStatus::Warn,
            QStringLiteral("%1 replies lost: %2 by the system's receive buffer, %3 by the tool's queue")
                .arg(queueLost + systemLost)
                .arg(systemLost)
                .arg(queueLost),
            QStringLiteral("raise the system's receive buffer limit (sysctl -w net.core.rmem_max=16777216) and "
                           "run again")));

    // The verdict is chosen after every row is set, so it sees the final statuses.
    m_report.verdict = verdictOf(m_report.checks, m_report.interfaceName, m_report.terminals);
    m_wireNotifier.reset();
    closeWireWatch(m_wire);
    // m_wire is set to -1 so that no later read uses the closed descriptor.
    m_wire = -1;
    // m_running is cleared before finished is emitted, so a handler can call start again.
    m_running = false;
    Q_EMIT stepChanged(QString());
    Q_EMIT finished();
}

} // namespace quenzal
