#pragma once
// The reader side of UdpTransport: the two sockets and everything done with
// them. A TransportEndpoint lives on the reader thread (or, in the fallback,
// on the owner's thread) and is only ever called there; the owner reaches it
// through UdpTransport::onEndpoint(). What it reads goes to the owner's
// queue through UdpTransport::enqueue(), the one call it makes outwards.
#include "core/transport/udptransport.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QObject>

class QUdpSocket;

namespace quenzal {

class TransportEndpoint : public QObject
{
public:
    explicit TransportEndpoint(UdpTransport *owner);

    // Binds both sockets, sets their buffers and joins the group.
    UdpTransport::Status open(const UdpTransport::Config &config);
    // Leaves the group if joined, and joins it on `iface` (invalid: the
    // system's choice), which multicast then leaves by.
    bool join(const QNetworkInterface &iface, QString *error);
    // Writes one datagram; -1 with the reason in *error.
    qint64 send(UdpTransport::Socket which, const char *data, qint64 size, const QHostAddress &to, quint16 port,
        QString *error);
    // Reads and forgets what waits at both sockets when it begins: never
    // less, and while datagrams keep arriving at most a few times as much
    // (waitingBytes() counts each one's bookkeeping only at its least).
    // Returns how many.
    int discard();

    QUdpSocket *socket(UdpTransport::Socket which) const { return m_sockets[which]; }

private:
    static bool portTaken(const QHostAddress &address, quint16 port);
    void drain(UdpTransport::Socket which);

    UdpTransport *m_owner;
    QUdpSocket *m_sockets[2] = { nullptr, nullptr };
    QHostAddress m_group;
    QNetworkInterface m_joinedOn;
    bool m_joined = false;
    bool m_chosenInterface = false; // multicast leaves by a named interface
};

} // namespace quenzal
