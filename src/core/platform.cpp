/*
 * Implements the system-facing calls that platform.h declares, each choosing at compile time
 * between a Linux path, a Windows path, another POSIX path or a stub that reports "unknown" (-1,
 * false or an empty result). The functions share no state; failures come back as return values,
 * and the error code is read right after through lastSocketError(). The wire watch is used in
 * order: openWireWatch() gives a non-blocking packet socket, readWireDatagrams() drains it in
 * batches, and closeWireWatch() releases it.
 */
#include "core/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkInterface>

#include <algorithm>

#include <cerrno>
#include <cstdio>

#if defined(Q_OS_WIN)
#include <winsock2.h>
#include <io.h>
#include <windows.h>
#else
#include <climits>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <linux/sock_diag.h>
#include <net/ethernet.h>
#endif

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer with __SANITIZE_THREAD__, Clang through
// __has_feature(thread_sanitizer); either one turns on the hand-over annotations below.
#define QUENZAL_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUENZAL_UNDER_TSAN 1
#endif
#endif
#ifdef QUENZAL_UNDER_TSAN
// The sanitizer runtime's own hooks, declared only under it, so other builds never link against
// them.
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace quenzal {

bool forceReceiveBuffer(qintptr descriptor, int bytes)
{
#if defined(Q_OS_LINUX) && defined(SO_RCVBUFFORCE)
    // The descriptor is narrowed to int for setsockopt, so a value outside int's range is refused
    // rather than wrapped; a zero or negative size is refused too.
    if (descriptor < 0 || descriptor > INT_MAX || bytes <= 0)
        return false;
    // Linux grants SO_RCVBUFFORCE only to a process with CAP_NET_ADMIN; otherwise the call fails
    // and the caller gets false.
    return ::setsockopt(int(descriptor), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0;
#else
    Q_UNUSED(descriptor);
    Q_UNUSED(bytes);
    return false;
#endif
}

qint64 receiveDrops(qintptr descriptor)
{
#if defined(Q_OS_LINUX) && defined(SO_MEMINFO)
    // The socket's drop counter: datagrams the kernel threw away because the
    // receive buffer was full (the count that SO_RXQ_OVFL attaches to each
    // read), without changing how the sockets are read.
    if (descriptor < 0 || descriptor > INT_MAX)
        return -1;
    // Zeroed so that entries the kernel does not fill read as 0; the size check then makes sure
    // the drop counter was among those it did fill.
    quint32 info[SK_MEMINFO_VARS] = {};
    socklen_t size = sizeof info;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_MEMINFO, info, &size) != 0
        || size < socklen_t((SK_MEMINFO_DROPS + 1) * sizeof(quint32)))
        return -1;
    return qint64(info[SK_MEMINFO_DROPS]);
#else
    Q_UNUSED(descriptor);
    return -1;
#endif
}

WaitingBytes waitingBytes(qintptr descriptor)
{
    WaitingBytes w;
#if defined(Q_OS_LINUX) && defined(SO_MEMINFO)
    // FIONREAD tells only the first datagram's size here; the memory the
    // socket's receive queue holds counts them all, each with its buffer
    // (its sk_buff and shared info, more than 256 bytes on every
    // architecture).
    if (descriptor < 0 || descriptor > INT_MAX)
        return w;
    quint32 info[SK_MEMINFO_VARS] = {};
    socklen_t size = sizeof info;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_MEMINFO, info, &size) != 0
        || size < socklen_t((SK_MEMINFO_RMEM_ALLOC + 1) * sizeof(quint32)))
        return w;
    // rmem_alloc charges each datagram its full buffer, so ten waiting datagrams of 100 bytes
    // count as at least 10 × (100 + 256) = 3560 bytes.
    w.bytes = qint64(info[SK_MEMINFO_RMEM_ALLOC]);
    w.perDatagram = 256;
#elif defined(Q_OS_WIN)
    // On a datagram socket FIONREAD gives the bytes of all waiting datagrams.
    u_long bytes = 0;
    // SOCKET is unsigned, so a negative descriptor is refused before the cast could turn it into a
    // huge handle.
    if (descriptor >= 0 && ioctlsocket(SOCKET(descriptor), FIONREAD, &bytes) == 0)
        w.bytes = qint64(bytes);
#elif defined(FIONREAD)
    // The BSDs and macOS: the bytes in the receive buffer, all datagrams.
    int bytes = 0;
    if (descriptor >= 0 && descriptor <= INT_MAX && ::ioctl(int(descriptor), FIONREAD, &bytes) == 0)
        w.bytes = bytes;
#else
    Q_UNUSED(descriptor);
#endif
    return w;
}

int lastSocketError()
{
#if defined(Q_OS_WIN)
    return WSAGetLastError();
#else
    return errno;
#endif
}

QString socketErrorText(int code)
{
    // The header promises an empty text for 0, so no system message is looked up for it.
    if (code == 0)
        return QString();
    // strerror_r on POSIX, FormatMessage on Windows (where socket error codes
    // are system error codes), both safe on any thread.
    return qt_error_string(code);
}

// Paired with acceptHandOver() on the same address: the sanitizer sees this release and that
// acquire as one synchronising edge.
void announceHandOver(const void *p)
{
#ifdef QUENZAL_UNDER_TSAN
    __tsan_release(const_cast<void *>(p));
#else
    Q_UNUSED(p);
#endif
}

void acceptHandOver(const void *p)
{
#ifdef QUENZAL_UNDER_TSAN
    __tsan_acquire(const_cast<void *>(p));
#else
    Q_UNUSED(p);
#endif
}

bool replaceFile(const QString &from, const QString &to)
{
#if defined(Q_OS_WIN)
    // Paths are given to Windows with backslashes and as UTF-16; MOVEFILE_WRITE_THROUGH makes the
    // call return only once the move is on disk.
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
               reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0;
#else
    // rename() replaces the target in one step, but only within one file system; across file
    // systems it fails and this returns false.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

bool stderrIsTerminal()
{
#if defined(Q_OS_WIN)
    return _isatty(2) != 0;
#else
    return isatty(2) != 0;
#endif
}

std::vector<SystemInterface> systemInterfaces()
{
    // Qt asks each system in its own way (netlink, GetAdaptersAddresses).
    QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    // A stable sort keeps the system's own order among interfaces that share an index.
    std::stable_sort(interfaces.begin(), interfaces.end(),
        [](const QNetworkInterface &a, const QNetworkInterface &b) { return a.index() < b.index(); });
    std::vector<SystemInterface> out;
    for (const QNetworkInterface &iface : interfaces) {
        SystemInterface s;
        s.name = iface.name();
        s.index = iface.index();
        const auto flags = iface.flags();
        s.up = flags.testFlag(QNetworkInterface::IsUp);
        s.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        s.multicast = flags.testFlag(QNetworkInterface::CanMulticast);
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            // IPv6 entries are dropped; the IPv4 ones keep the order the system lists them in.
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                s.ipv4.append(entry);
        }
        out.push_back(std::move(s));
    }
    return out;
}

PortHolders udpPortHolders(quint16 port)
{
    PortHolders result;
#if defined(Q_OS_LINUX)
    // The sockets bound to the port (this network namespace's tables), by
    // inode; then the processes whose descriptors point at one of them.
    QList<QByteArray> inodes;
    bool tableRead = false;
    // A port can be held through either table, so both are read; a missing table is skipped.
    for (const char *table : { "/proc/net/udp", "/proc/net/udp6" }) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // One readable table is enough for `known`, even when no socket on it holds the port.
        tableRead = true;
        const QList<QByteArray> lines = f.readAll().split('\n');
        // Starts at 1 to skip each table's heading line.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // simplified() collapses the column padding, so field 1 is the local "address:port" in
            // hex and field 9 the inode; a local field ending in ":1F90" gives port 8080.
            const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
            if (fields.size() < 10)
                continue;
            const QByteArray &local = fields.at(1);
            const qsizetype colon = local.lastIndexOf(':');
            bool ok = false;
            if (colon < 0 || local.mid(colon + 1).toUInt(&ok, 16) != port || !ok)
                continue;
            // Inode 0 belongs to no process; the others are stored in the form readlink gives for
            // a socket descriptor.
            if (fields.at(9) != "0")
                inodes.append("socket:[" + fields.at(9) + ']');
        }
    }
    if (!tableRead)
        return result;
    result.known = true;
    const qint64 self = QCoreApplication::applicationPid();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == self)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        bool holds = false;
        // Socket links point at no real path, and QDir::System is what lists such entries; a
        // process whose fd folder cannot be read lists nothing and is not counted.
        for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64] = {};
            const QByteArray path = QFile::encodeName(fds.filePath(fd));
            // readlink does not end the text with a zero, so only its `n` bytes are compared.
            const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
            if (n > 0 && inodes.contains(QByteArray(target, int(n)))) {
                holds = true;
                break;
            }
        }
        if (!holds)
            continue;
        // The program name is empty when comm cannot be read; the holder is still listed by pid.
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QString program;
        if (comm.open(QIODevice::ReadOnly))
            program = QString::fromLocal8Bit(comm.readAll().trimmed());
        result.holders.push_back({ pid, program });
    }
#else
    Q_UNUSED(port);
#endif
    return result;
}

qintptr openWireWatch(QString *why)
{
#if defined(Q_OS_LINUX)
    // Network-layer frames (the IPv4 header first) of every interface, both
    // directions; outgoing ones are skipped when read.
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (fd < 0) {
        // errno is saved at once, before building the message calls anything that could change it.
        const int code = errno;
        if (why)
            *why = (code == EPERM || code == EACCES)
                ? QStringLiteral("watching the wire needs root or CAP_NET_RAW")
                : QStringLiteral("no packet socket: %1").arg(socketErrorText(code));
        return -1;
    }
    return fd;
#else
    if (why)
        *why = QStringLiteral("this system offers the tool no packet socket");
    return -1;
#endif
}

int readWireDatagrams(qintptr descriptor, std::vector<WireDatagram> &out, int maxFrames)
{
#if defined(Q_OS_LINUX)
    if (descriptor < 0 || descriptor > INT_MAX)
        return 0;
    // A longer frame is cut to this size by recvfrom, and its payload is cut with it.
    unsigned char frame[2048];
    int frames = 0;
    for (; frames < maxFrames; ++frames) {
        sockaddr_ll from {};
        socklen_t fromSize = sizeof from;
        const ssize_t n
            = ::recvfrom(int(descriptor), frame, sizeof frame, 0, reinterpret_cast<sockaddr *>(&from), &fromSize);
        // On a non-blocking socket an empty queue fails here, which ends the batch; skipped frames
        // still count in `frames`.
        if (n < 0)
            break;
        // Twenty bytes is the smallest IPv4 header, and the high nibble of the first byte must be
        // version 4.
        if (from.sll_pkttype == PACKET_OUTGOING || n < 20 || (frame[0] >> 4) != 4)
            continue;
        // The header length is counted in 4-byte words: a first byte of 0x45 gives 5 × 4 = 20
        // bytes.
        const int headerSize = (frame[0] & 0x0F) * 4;
        // A frame whose 13-bit fragment offset is nonzero or whose more-fragments flag is set is
        // skipped; only a whole datagram has a complete UDP payload.
        const bool fragment = ((frame[6] & 0x1F) << 8 | frame[7]) != 0 || (frame[6] & 0x20);
        // Protocol 17 is UDP; the frame must also hold the 8-byte UDP header.
        if (frame[9] != 17 || fragment || headerSize < 20 || n < headerSize + 8)
            continue;
        const unsigned char *udp = frame + headerSize;
        const int udpLength = udp[4] << 8 | udp[5];
        // The smaller of UDP's own length and what was captured: a UDP length of 108 in a 120-byte
        // frame with a 20-byte header gives min(100, 92) = 92 bytes.
        const int payloadSize = qMin<int>(udpLength - 8, int(n) - headerSize - 8);
        if (payloadSize < 0)
            continue;
        WireDatagram d;
        // The address bytes arrive in network order and are put together most significant first,
        // the form QHostAddress takes as a number.
        d.source = QHostAddress(
            quint32(frame[12]) << 24 | quint32(frame[13]) << 16 | quint32(frame[14]) << 8 | quint32(frame[15]));
        d.destination = QHostAddress(
            quint32(frame[16]) << 24 | quint32(frame[17]) << 16 | quint32(frame[18]) << 8 | quint32(frame[19]));
        // Only the destination port is kept (UDP header bytes 2 and 3); the source port is not.
        d.destinationPort = quint16(udp[2] << 8 | udp[3]);
        d.payload = QByteArray(reinterpret_cast<const char *>(udp + 8), payloadSize);
        out.push_back(std::move(d));
    }
    return frames;
#else
    Q_UNUSED(descriptor);
    Q_UNUSED(out);
    Q_UNUSED(maxFrames);
    return 0;
#endif
}

void closeWireWatch(qintptr descriptor)
{
#if defined(Q_OS_LINUX)
    // The -1 of a failed openWireWatch() is never closed.
    if (descriptor >= 0 && descriptor <= INT_MAX)
        ::close(int(descriptor));
#else
    Q_UNUSED(descriptor);
#endif
}

} // namespace quenzal
