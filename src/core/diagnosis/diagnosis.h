#pragma once
// The network diagnosis: why a scan finds no terminals, or only some.
//
// One Diagnosis runs every check once, in the order the evidence comes in:
// first what the host says (the interfaces, the ports), then the queries (a
// LAN query on the interface in use, the same on every other usable
// interface, the WAN range when one is given), each a ScanRun on the tool's
// own UdpTransport, while a packet socket (where the system lets the tool
// open one) watches the wire for replies the firewall keeps from the
// sockets; last what the replies show (subnets, the host's own address,
// shared values, losses). Each check ends as one row (ok, warn, fail, skip)
// with what it saw and, for warn and fail, the fix; the verdict is the first
// failing row in the order of likely causes, else the first warning.
//
// It runs on the event loop of the thread it lives on and never blocks it
// for longer than a route lookup: quenzal-cli's `doctor` runs a QEventLoop
// until finished(), the window's dialog simply waits for the signal. The
// check names are an output contract (docs/doctor.md).
#include "core/discovery/scanrange.h"
#include "core/platform.h"
#include "core/transport/packets.h"
#include "core/transport/statusreply.h"
#include "core/transport/udptransport.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace quenzal {

class ScanRun;

enum class CheckStatus { Ok, Warn, Fail, Skip };
QString checkStatusText(CheckStatus status); // "ok", "warn", "fail", "skip"

struct CheckResult
{
    QString check; // interface, ports, lan, ...
    CheckStatus status = CheckStatus::Skip;
    QString detail;
    QString fix; // non-empty for warn and fail
};

struct DiagnosisVerdict
{
    CheckStatus status = CheckStatus::Ok;
    QString check; // the check it comes from; empty when discovery works
    QString text;
    QString fix;
};

struct DiagnosisReport
{
    std::vector<CheckResult> checks; // in the order of checkNames()
    DiagnosisVerdict verdict;
    QString interfaceName; // the interface in use; empty when there is none
    int terminals = 0; // replies to the LAN query on it
    bool anyFailed() const;
};

struct DiagnosisOptions
{
    QString interfaceName; // empty: the interface of the system's route to the group
    bool wan = false;
    ScanFields range; // with wan: the range's scan fields
    int count = 0; // with wan: addresses in the range
    int waitMs = 3000; // the quiet wait after each query
    // The time the queries on the other interfaces share: each waits
    // waitMs, or its share of this when there are many, so that a host with
    // a dozen bridges still ends in seconds.
    int otherInterfacesMs = 9000;
};

// Every check, in the order of the report.
const QStringList &checkNames();
// The verdict of a set of rows: the first failure in the order interface,
// ports, firewall, other-interfaces, wan, own-address, lan; else the first
// warning (subnet, duplicates, loss, then the rest); else "discovery works".
DiagnosisVerdict verdictOf(const std::vector<CheckResult> &checks, const QString &interfaceName, int terminals);

// The checks on the replies, on their own for the tests. `rows`: the
// terminals that answered; `subnets`: the interface in use's IPv4 entries;
// `own`: every IPv4 address of this host.
CheckResult subnetCheck(const std::vector<TerminalTexts> &rows, const QList<QNetworkAddressEntry> &subnets);
CheckResult ownAddressCheck(const std::vector<TerminalTexts> &rows, const QList<QHostAddress> &own);
CheckResult duplicatesCheck(const std::vector<TerminalTexts> &rows);

class Diagnosis : public QObject
{
    Q_OBJECT

public:
    explicit Diagnosis(const DiagnosisOptions &options, QObject *parent = nullptr);
    ~Diagnosis() override;

    // The window's transport, open already: its binds are what the ports
    // check reports, and its multicast interface is set back when the other
    // interfaces have been asked. Without one the diagnosis opens its own.
    // Replies that arrive on a borrowed transport during the run are taken
    // by the diagnosis.
    void useTransport(UdpTransport *transport);

    // Runs the checks; finished() follows (also when nothing could run).
    void start();
    bool running() const { return m_running; }
    const DiagnosisReport &report() const { return m_report; }

Q_SIGNALS:
    // What the diagnosis does now ("LAN query on eth0"), for a status line.
    void stepChanged(const QString &text);
    void finished();

private:
    enum class Phase { Lan, Other, Done };

    void checkInterface();
    void checkPorts();
    void openWireWatch();
    void nextPhase();
    void runQuery(const QString &interfaceName, bool wan);
    void queryDone();
    void takeReplies();
    void readWire();
    void finish();
    void setRow(CheckResult row);

    DiagnosisOptions m_options;
    DiagnosisReport m_report;
    bool m_running = false;

    std::unique_ptr<UdpTransport> m_ownTransport;
    UdpTransport *m_transport = nullptr;
    UdpTransport::Status m_transportStatus;
    bool m_portsUsable = false;
    quint64 m_droppedAtStart = 0;
    quint64 m_systemDroppedAtStart = 0;
    SingleTerminalPacket m_packet;

    std::vector<SystemInterface> m_interfaces;
    int m_inUse = -1; // index into m_interfaces of the interface in use, -1: none usable
    QString m_inUseName; // even when it is not usable
    QList<QHostAddress> m_ownAddresses;
    std::vector<int> m_others; // the other usable interfaces, by index into m_interfaces
    size_t m_nextOther = 0;

    Phase m_phase = Phase::Lan;
    std::unique_ptr<ScanRun> m_run;
    UdpTransport::Socket m_mode = UdpTransport::Lan;
    QString m_queryInterface;
    int m_queryReplies = 0;
    QString m_sendError;
    std::vector<TerminalTexts> m_lanRows; // on the interface in use
    std::vector<TerminalTexts> m_wanRows;
    int m_lanReplies = -1; // -1: not asked
    int m_wanReplies = -1;
    QString m_lanSendError, m_wanSendError;
    QStringList m_otherCounts; // "eth1: 3"
    QString m_otherAnswering; // the first other interface that got replies

    qintptr m_wire = -1;
    QString m_wireWhy;
    std::unique_ptr<QSocketNotifier> m_wireNotifier;
    int m_wireReplies[2] = { 0, 0 }; // status replies to our ports seen on the wire (Lan, Wan)
    int m_socketReplies[2] = { 0, 0 }; // and on the sockets
};

} // namespace quenzal
