#pragma once
// The few things the tool needs from the operating system that Qt does not
// offer. This file and platform.cpp are the only places that include a
// system header; everything else goes through Qt.
#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace quenzal {

// Raises a socket's receive buffer to `bytes` even above the system's limit,
// where the platform lets a privileged process do that (Linux:
// SO_RCVBUFFORCE). Returns false where it cannot; Qt's
// ReceiveBufferSizeSocketOption, capped by the system, is then what counts.
bool forceReceiveBuffer(qintptr descriptor, int bytes);

// Datagrams the system dropped on this socket because its receive buffer
// was full, since the socket was made; -1 where the platform does not tell
// (Linux tells).
qint64 receiveDrops(qintptr descriptor);

// What the system holds for the datagrams waiting at a socket, as it counts
// them against the receive buffer. Where the count includes bookkeeping per
// datagram besides the data (Linux charges each one its buffer's size),
// `perDatagram` is the least that each datagram adds to `bytes`, so that a
// reader that counts what it reads the same way stops at about what was
// waiting, never before. `bytes` is -1 where the platform does not tell.
struct WaitingBytes
{
    qint64 bytes = -1;
    int perDatagram = 0;
};
WaitingBytes waitingBytes(qintptr descriptor);

// The code of the last failed socket call on this thread (errno, or
// WSAGetLastError() on Windows). Read it right after the call: later calls
// may change it.
int lastSocketError();
// The system's own words for a socket error code ("Network is unreachable",
// "Permission denied", ...); empty for 0.
QString socketErrorText(int code);

// For ThreadSanitizer, in a build under it: everything this thread did
// before announceHandOver(p) happens before what another thread does after
// acceptHandOver(p) with the same p. For hand-overs through queues it cannot
// see into (Qt's event queue and thread pool lock with Qt's own mutexes, in
// a Qt not built for it); handover.h puts them around a queued call or a
// result. Nothing in other builds.
void announceHandOver(const void *p);
void acceptHandOver(const void *p);

// Renames `from` to `to`, replacing `to` in one step: at no moment is there
// neither file (QFile::rename refuses to replace).
bool replaceFile(const QString &from, const QString &to);

// True when the standard error stream is a terminal (progress is shown only
// there).
bool stderrIsTerminal();

// An interface as the system reports it, with its IPv4 addresses (address
// and netmask) in the order the system lists them.
struct SystemInterface
{
    QString name; // as `ip link` shows it
    int index = 0;
    bool up = false;
    bool loopback = false;
    bool multicast = false; // the interface can send and receive multicast
    QList<QNetworkAddressEntry> ipv4;
};
// Every interface, in index order.
std::vector<SystemInterface> systemInterfaces();

// The processes that hold a UDP port on this host (any local address), as
// far as the system tells: `known` is false where it does not (then a holder
// can only be called "another program"). The calling process is left out.
struct PortHolder
{
    qint64 pid = 0;
    QString program;
};
struct PortHolders
{
    bool known = false;
    std::vector<PortHolder> holders;
};
PortHolders udpPortHolders(quint16 port);

// A watch on the wire: a packet socket that sees the IPv4 datagrams the
// network cards receive before the host's firewall decides on them (Linux:
// AF_PACKET, for root or CAP_NET_RAW). openWireWatch() returns its
// descriptor (non-blocking; watch it for reading with a QSocketNotifier), or
// -1 with the reason in *why (no privilege, no such socket on this system).
struct WireDatagram
{
    QHostAddress source;
    QHostAddress destination;
    quint16 destinationPort = 0;
    QByteArray payload;
};
qintptr openWireWatch(QString *why);
// Reads up to `maxFrames` waiting frames; appends the incoming UDP datagrams
// among them to `out`. Returns the frames read (0: nothing waited).
int readWireDatagrams(qintptr descriptor, std::vector<WireDatagram> &out, int maxFrames);
void closeWireWatch(qintptr descriptor);

// Asks the processor to start reading the memory at `address` (a hint; it
// does nothing where the compiler offers no such request). A loop that
// reads many objects lying apart in memory lets the reads overlap.
inline void prefetchForRead(const void *address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

} // namespace quenzal
