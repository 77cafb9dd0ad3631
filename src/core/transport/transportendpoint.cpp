// What runs on the reader thread: the sockets' binding, joining, writing,
// and the drain that moves status replies into the owner's queue.
#include "core/transport/transportendpoint.h"

#include "core/platform.h"
#include "core/transport/logging.h"
#include "core/transport/statusreply.h"

#include <QUdpSocket>
#include <QVariant>

namespace quenzal {

namespace {

// Datagrams read from one socket before the reader gives the other socket
// and waiting sends a turn.
constexpr int ReadRun = 512;

} // namespace

TransportEndpoint::TransportEndpoint(UdpTransport *owner)
    : m_owner(owner)
{
}

UdpTransport::Status TransportEndpoint::open(const UdpTransport::Config &config)
{
    UdpTransport::Status status;
    m_group = config.group;
    for (int i : { UdpTransport::Wan, UdpTransport::Lan }) {
        auto *socket = new QUdpSocket(this);
        m_sockets[i] = socket;
        const auto which = UdpTransport::Socket(i);
        const quint16 port = which == UdpTransport::Lan ? config.lanPort : config.wanPort;
        (which == UdpTransport::Lan ? status.lanPortShared : status.wanPortShared)
            = port != 0 && portTaken(config.bindAddress, port);
        const bool bound = socket->bind(config.bindAddress, port, QUdpSocket::ReuseAddressHint);
        const char *name = which == UdpTransport::Lan ? "LAN" : "WAN";
        if (!bound)
            qCWarning(lcTransport) << name << "socket: bind to port" << port << "failed:" << socket->errorString();
        (which == UdpTransport::Lan ? status.lanBound : status.wanBound) = bound;
        if (!bound)
            (which == UdpTransport::Lan ? status.lanError : status.wanError) = socket->errorString();
        if (bound) {
            socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, config.sendBufferBytes);
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, config.receiveBufferBytes);
            if (socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt()
                < config.receiveBufferBytes)
                forceReceiveBuffer(socket->socketDescriptor(), config.receiveBufferBytes);
            (which == UdpTransport::Lan ? status.lanReceiveBuffer : status.wanReceiveBuffer)
                = socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
        }
        QObject::connect(socket, &QUdpSocket::readyRead, this, [this, which] { drain(which); });
    }

    QUdpSocket *lan = m_sockets[UdpTransport::Lan];
    lan->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
    if (config.joinGroup && status.lanBound) {
        QString error;
        status.joined = join(config.multicastInterface, &error);
        status.joinError = error;
    }
    return status;
}

bool TransportEndpoint::join(const QNetworkInterface &iface, QString *error)
{
    QUdpSocket *lan = m_sockets[UdpTransport::Lan];
    if (lan->state() != QAbstractSocket::BoundState) {
        if (error)
            *error = QStringLiteral("the LAN socket is not bound");
        return false;
    }
    if (m_joined) {
        if (m_joinedOn.isValid())
            lan->leaveMulticastGroup(m_group, m_joinedOn);
        else
            lan->leaveMulticastGroup(m_group);
        m_joined = false;
    }
    if (iface.isValid())
        lan->setMulticastInterface(iface);
    else if (m_chosenInterface)
        lan->setMulticastInterface(QNetworkInterface()); // back to the system's choice
    m_chosenInterface = iface.isValid();
    const bool ok = iface.isValid() ? lan->joinMulticastGroup(m_group, iface) : lan->joinMulticastGroup(m_group);
    if (!ok) {
        qCWarning(lcTransport) << "LAN socket: join of" << m_group.toString() << "on"
                               << (iface.isValid() ? iface.name() : QStringLiteral("the default interface"))
                               << "failed:" << lan->errorString();
        if (error)
            *error = lan->errorString();
        return false;
    }
    m_joined = true;
    m_joinedOn = iface;
    return true;
}

qint64 TransportEndpoint::send(
    UdpTransport::Socket which, const char *data, qint64 size, const QHostAddress &to, quint16 port, QString *error)
{
    QUdpSocket *socket = m_sockets[which];
    if (!socket || socket->state() != QAbstractSocket::BoundState) {
        *error = QStringLiteral("the socket is not bound");
        return -1;
    }
    if (to.isNull()) {
        *error = QStringLiteral("no destination address");
        return -1;
    }
    const qint64 written = socket->writeDatagram(data, size, to, port);
    if (written < 0) {
        // Qt says "Unable to send a message" for most refusals; the system's
        // code says which ("Network is unreachable", "Permission denied").
        const QString reason = socketErrorText(lastSocketError());
        *error = reason.isEmpty() ? socket->errorString() : reason;
        qCDebug(lcTransport) << "write to" << to.toString() << port << "failed:" << *error;
    } else if (written != size) {
        *error = QStringLiteral("only %1 of %2 bytes written").arg(written).arg(size);
        return -1;
    }
    return written;
}

int TransportEndpoint::discard()
{
    int n = 0;
    for (QUdpSocket *socket : m_sockets) {
        if (!socket || socket->state() != QAbstractSocket::BoundState)
            continue;
        // At most what waits now, counted as the system counts it: datagrams
        // that keep arriving would otherwise keep this loop reading for as
        // long as they come. Where the system does not tell, what waits
        // cannot exceed the receive buffer.
        const WaitingBytes waiting = waitingBytes(socket->socketDescriptor());
        qint64 left = waiting.bytes >= 0
            ? waiting.bytes
            : socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toLongLong();
        while (left > 0 && socket->hasPendingDatagrams()) {
            const qint64 size = socket->pendingDatagramSize();
            char byte;
            socket->readDatagram(&byte, 1);
            left -= qMax<qint64>(size, 1) + waiting.perDatagram;
            ++n;
        }
    }
    return n;
}

// True when a socket bound without address sharing cannot take the port:
// someone else holds it already (with sharing, as this tool binds).
bool TransportEndpoint::portTaken(const QHostAddress &address, quint16 port)
{
    QUdpSocket probe;
    if (probe.bind(address, port, QUdpSocket::DontShareAddress))
        return false;
    return probe.error() == QAbstractSocket::AddressInUseError;
}

// Reads a bounded run of datagrams and hands the replies over; the rest
// comes with the next readyRead(), after the other socket and waiting
// sends had their turn.
void TransportEndpoint::drain(UdpTransport::Socket which)
{
    QUdpSocket *socket = m_sockets[which];
    char buffer[StatusReplyReadLimit];
    std::deque<UdpTransport::Datagram> batch;
    int ignored = 0;
    int n = 0;
    for (; n < ReadRun; ++n) {
        // The first read is tried even when nothing seems to wait: a wake
        // whose datagrams were already read (discard()) must still read
        // once, or the socket's notifier stays off for good.
        if (n > 0 && !socket->hasPendingDatagrams())
            break;
        QHostAddress from;
        const qint64 got = socket->readDatagram(buffer, sizeof buffer, &from);
        if (got < 0 && n == 0 && !socket->hasPendingDatagrams())
            return; // nothing was there
        if (got < 0 || !isStatusReply(buffer, got)) {
            ++ignored; // unreadable or no status reply: still a sign of life
            continue;
        }
        batch.push_back(UdpTransport::Datagram { which, QByteArray(buffer, qsizetype(got)), from });
    }
    if (n > 0)
        m_owner->enqueue(batch, ignored);
    // Whatever is left wakes the socket notifier again at once.
}

} // namespace quenzal
