// quenzal-terminal-sim: plays a fleet of terminals over real UDP sockets.
//
// LAN: listens on port 12682 in the group 239.0.0.2; every terminal of the
// fleet answers a query with its status reply to the query's sender.
// WAN: listens on port 12685 on each terminal's own address; the first
// terminal at that address (a network delivers a unicast to one device)
// answers a query sent there and takes a command. Every datagram is handed to
// every terminal it reaches (sim::applyCommand), so commands take effect and
// show in the next reply. Every received datagram is logged, one line each:
// "<hex bytes> <source address> <source port>". It can lose datagrams on
// purpose, chosen ones or at random, as a network does. Runs for a bounded
// time.
#include "applycommand.h"
#include "fleetconfig.h"
#include "replybuilder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>

namespace {

constexpr quint16 LanPort = 12682;
constexpr quint16 WanPort = 12685;
const char Group[] = "239.0.0.2";
// A datagram that starts so is a test's marker (see the README): logged like
// any other, after every datagram that waited before it, and taken by no
// terminal.
const char SyncMarker[] = "qz-sync-";
// A datagram that starts so changes terminals while the simulator runs (see
// the README): "qz-ctl <MAC> key=value ...", the keys of the fleet file.
const char ControlMarker[] = "qz-ctl ";

quint32 addressNumber(const std::array<quint8, 4> &a)
{
    return (quint32(a[0]) << 24) | (quint32(a[1]) << 16) | (quint32(a[2]) << 8) | a[3];
}

bool isQuery(const QByteArray &d)
{
    return d.size() >= 3 && quint8(d[0]) == 0xAA && quint8(d[1]) == 0x02 && quint8(d[2]) == 0xF2;
}

qint64 monotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A burst of thousands of replies must not be dropped by our own send
// buffer: wait until the socket takes the datagram.
bool sendAll(int fd, const QByteArray &data, const QHostAddress &to, quint16 port)
{
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(to.toIPv4Address());
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (::sendto(fd, data.constData(), size_t(data.size()), 0, reinterpret_cast<sockaddr *>(&sa), sizeof sa) >= 0)
            return true;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS && errno != EINTR)
            return false;
        pollfd p { fd, POLLOUT, 0 };
        ::poll(&p, 1, 10);
    }
    return false;
}

// The datagrams the network loses on purpose.
struct Loss
{
    // Each drops the first datagram that starts with these bytes.
    std::vector<QByteArray> once;
    // Each terminal misses each datagram (a command or a query, and so its
    // reply) with this probability.
    double rate = 0;
    std::mt19937 random;

    bool takeOnce(const QByteArray &data)
    {
        for (auto it = once.begin(); it != once.end(); ++it) {
            if (data.startsWith(*it)) {
                once.erase(it);
                return true;
            }
        }
        return false;
    }
    bool missed() { return rate > 0 && std::uniform_real_distribution<double>(0, 1)(random) < rate; }
};

class Simulator
{
public:
    Simulator(std::vector<sim::TerminalState> terminals, QFile &log, bool logLocal, bool lanOnly, Loss loss,
        bool logMac, bool floodUnicast)
        : m_terminals(std::move(terminals))
        , m_log(log)
        , m_logLocal(logLocal)
        , m_lanOnly(lanOnly)
        , m_loss(std::move(loss))
        , m_logMac(logMac)
        , m_floodUnicast(floodUnicast)
    {
    }

    bool start()
    {
        if (!m_lan.bind(QHostAddress::AnyIPv4, LanPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
            std::fprintf(stderr, "LAN bind to port %u failed: %s\n", LanPort, qPrintable(m_lan.errorString()));
            return false;
        }
        m_lan.setSocketOption(QAbstractSocket::MulticastLoopbackOption, QVariant(0));
        if (!m_lan.joinMulticastGroup(QHostAddress(QLatin1String(Group))))
            std::fprintf(stderr, "join of %s failed: %s\n", Group, qPrintable(m_lan.errorString()));
        QObject::connect(&m_lan, &QUdpSocket::readyRead, &m_lan, [this] { readLan(); });
        syncWanSockets();
        return true;
    }

private:
    // One socket per distinct terminal address; a terminal whose address
    // changed by command is reachable at the new one from then on.
    void syncWanSockets()
    {
        if (m_lanOnly)
            return;
        for (const sim::TerminalState &t : m_terminals) {
            const quint32 ip = addressNumber(t.ip);
            if (m_wan.count(ip))
                continue;
            auto socket = std::make_unique<QUdpSocket>();
            QUdpSocket *raw = socket.get();
            if (!raw->bind(QHostAddress(ip), WanPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
                std::fprintf(stderr, "WAN bind to %s:%u failed (%s); terminals there answer LAN queries only\n",
                    qPrintable(QHostAddress(ip).toString()), WanPort, qPrintable(raw->errorString()));
                m_wan.emplace(ip, nullptr);
                continue;
            }
            QObject::connect(raw, &QUdpSocket::readyRead, raw, [this, raw, ip] { readWan(raw, ip); });
            m_wan.emplace(ip, std::move(socket));
        }
    }

    // Logs a received datagram; false when the network loses it on purpose
    // (logged as "dropped <line>"), true when it is to be delivered.
    bool logDatagram(const QNetworkDatagram &d, const QHostAddress &local, quint16 localPort)
    {
        QByteArray line = d.data().toHex(' ') + ' ' + d.senderAddress().toString().toLatin1() + ' '
            + QByteArray::number(d.senderPort());
        if (m_logLocal)
            line += " to " + local.toString().toLatin1() + ':' + QByteArray::number(localPort);
        const bool marker = d.data().startsWith(SyncMarker) || d.data().startsWith(ControlMarker);
        const bool lost = !marker && m_loss.takeOnce(d.data());
        m_log.write((lost ? "dropped " : "") + line + '\n');
        return !lost;
    }

    void readLan()
    {
        while (m_lan.hasPendingDatagrams()) {
            const QNetworkDatagram d = m_lan.receiveDatagram();
            const QHostAddress local
                = d.destinationAddress().isNull() ? QHostAddress(QLatin1String(Group)) : d.destinationAddress();
            if (d.data().startsWith(SyncMarker)) {
                // A test waits for this line to know that everything sent
                // before it has been taken: what waits at the WAN sockets
                // is read first.
                for (auto &wan : m_wan) {
                    if (wan.second)
                        readWan(wan.second.get(), wan.first);
                }
                logDatagram(d, local, LanPort);
                continue;
            }
            if (!logDatagram(d, local, LanPort))
                continue;
            if (d.data().startsWith(ControlMarker)) {
                control(QString::fromUtf8(d.data().mid(int(sizeof ControlMarker) - 1)));
                continue;
            }
            std::vector<size_t> all(m_terminals.size());
            for (size_t i = 0; i < all.size(); ++i)
                all[i] = i;
            deliver(d, all, int(m_lan.socketDescriptor()), true);
        }
    }

    // "<MAC> key=value ...": every terminal with that MAC takes the values
    // (a test makes one fall silent, answer again, change a setting).
    // Logged as "control <text>: <n> terminals" or "control <text>: <why>".
    void control(const QString &text)
    {
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString outcome;
        std::vector<size_t> chosen;
        for (size_t i = 0; !words.isEmpty() && i < m_terminals.size(); ++i) {
            if (sim::hexMac(m_terminals[i].mac).compare(words.first(), Qt::CaseInsensitive) == 0)
                chosen.push_back(i);
        }
        if (words.size() < 2)
            outcome = QStringLiteral("expected <MAC> key=value ...");
        else if (chosen.empty())
            outcome = QStringLiteral("no terminal with MAC ") + words.first();
        for (int w = 1; outcome.isEmpty() && w < words.size(); ++w) {
            const QString key = words[w].section(QLatin1Char('='), 0, 0);
            const QString value = words[w].section(QLatin1Char('='), 1);
            for (size_t i : chosen) {
                if (!words[w].contains(QLatin1Char('=')) || key == QLatin1String("repeat")
                    || !sim::applyFleetKey(m_terminals[i], key, value)) {
                    outcome = QStringLiteral("bad key or value '%1'").arg(words[w]);
                    break;
                }
            }
        }
        if (outcome.isEmpty()) {
            outcome = QStringLiteral("%1 terminals").arg(chosen.size());
            syncWanSockets(); // an address may have changed
        }
        m_log.write("control " + text.toUtf8() + ": " + outcome.toUtf8() + '\n');
    }

    void readWan(QUdpSocket *socket, quint32 ip)
    {
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram d = socket->receiveDatagram();
            if (!logDatagram(d, QHostAddress(ip), WanPort))
                continue;
            // A unicast reaches one device at an address, not all that
            // claim it: the first of the fleet there (the one that won it);
            // a switch that floods unicast hands it to all of them.
            std::vector<size_t> here;
            for (size_t i = 0; i < m_terminals.size() && (here.empty() || m_floodUnicast); ++i) {
                if (addressNumber(m_terminals[i].ip) == ip)
                    here.push_back(i);
            }
            deliver(d, here, int(socket->socketDescriptor()), false);
        }
    }

    // `viaLan`: it came to the LAN socket (the group, or port 12682).
    void deliver(const QNetworkDatagram &d, const std::vector<size_t> &reached, int replyFd, bool viaLan)
    {
        const QByteArray data = d.data();
        std::vector<size_t> targets;
        for (size_t i : reached) {
            if (m_loss.missed())
                m_log.write("dropped for " + sim::hexMac(m_terminals[i].mac).toLatin1() + ' ' + data.toHex(' ') + '\n');
            else
                targets.push_back(i);
        }
        bool changed = false;
        for (size_t i : targets) {
            if (m_terminals[i].ignoresCommands)
                continue;
            const QString mac = sim::hexMac(m_terminals[i].mac);
            const sim::ApplyResult r = sim::applyCommand(m_terminals[i], data);
            if (r.applied) {
                QByteArray line = "applied " + QByteArray::number(m_terminals[i].id) + ' ' + r.description.toUtf8();
                if (m_logMac)
                    line += " by " + mac.toLatin1();
                m_log.write(line + '\n');
                changed = true;
            }
        }
        if (changed)
            syncWanSockets();
        if (!isQuery(data) || targets.empty())
            return;
        int sent = 0;
        for (size_t i : targets) {
            if (m_terminals[i].answersLeft == 0 || (viaLan && !m_terminals[i].answersLan))
                continue;
            if (m_terminals[i].answersLeft > 0)
                --m_terminals[i].answersLeft;
            // A terminal answers from its own address where it has a socket
            // there, as a device of its own would; the rest share replyFd.
            int fd = replyFd;
            const auto own = m_wan.find(addressNumber(m_terminals[i].ip));
            if (own != m_wan.end() && own->second)
                fd = int(own->second->socketDescriptor());
            if (sendAll(fd, sim::buildStatusReply(m_terminals[i]), d.senderAddress(), quint16(d.senderPort())))
                ++sent;
        }
        std::printf("replied %d %lld\n", sent, static_cast<long long>(monotonicNs()));
        std::fflush(stdout);
    }

    std::vector<sim::TerminalState> m_terminals;
    QFile &m_log;
    bool m_logLocal;
    bool m_lanOnly;
    Loss m_loss;
    bool m_logMac;
    bool m_floodUnicast;
    QUdpSocket m_lan;
    std::map<quint32, std::unique_ptr<QUdpSocket>> m_wan;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays a fleet of terminals for the maintenance tool."));
    parser.addHelpOption();
    const QCommandLineOption configOption(
        QStringLiteral("config"), QStringLiteral("fleet file"), QStringLiteral("file"));
    const QCommandLineOption logOption(
        QStringLiteral("log"), QStringLiteral("log file (default stdout)"), QStringLiteral("file"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("run time limit (default 60)"),
        QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption logLocalOption(QStringLiteral("log-local"),
        QStringLiteral("append \" to <address>:<port>\" (where it arrived) to each log line"));
    const QCommandLineOption lanOnlyOption(
        QStringLiteral("lan-only"), QStringLiteral("no WAN sockets: the terminals answer LAN queries only"));
    const QCommandLineOption dropOption(QStringLiteral("drop"),
        QStringLiteral("lose the first datagram that starts with these bytes (hex; may be given again)"),
        QStringLiteral("hex"));
    const QCommandLineOption dropRateOption(QStringLiteral("drop-rate"),
        QStringLiteral("each terminal misses each datagram with this probability (0 to 1)"), QStringLiteral("p"),
        QStringLiteral("0"));
    const QCommandLineOption dropSeedOption(QStringLiteral("drop-seed"),
        QStringLiteral("seed of --drop-rate's choices"), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption logMacOption(
        QStringLiteral("log-mac"), QStringLiteral("append \" by <MAC>\" (the terminal's) to each applied line"));
    const QCommandLineOption floodOption(QStringLiteral("flood-unicast"),
        QStringLiteral("a datagram to a terminal address reaches every terminal there, as behind a switch that "
                       "floods unicast"));
    parser.addOptions({ configOption, logOption, secondsOption, logLocalOption, lanOnlyOption, dropOption,
        dropRateOption, dropSeedOption, logMacOption, floodOption });
    parser.process(app);

    Loss loss;
    for (const QString &hex : parser.values(dropOption)) {
        QString digits = hex;
        digits.remove(QRegularExpression(QStringLiteral("[\\s:-]")));
        const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
        if (bytes.isEmpty() || bytes.toHex() != digits.toLower().toLatin1()) {
            std::fprintf(stderr, "--drop: not hex bytes: %s\n", qPrintable(hex));
            return 2;
        }
        loss.once.push_back(bytes);
    }
    bool rateOk = false;
    loss.rate = parser.value(dropRateOption).toDouble(&rateOk);
    bool seedOk = false;
    loss.random.seed(parser.value(dropSeedOption).toUInt(&seedOk));
    if (!rateOk || loss.rate < 0 || loss.rate > 1 || !seedOk) {
        std::fprintf(stderr, "--drop-rate takes 0 to 1, --drop-seed a number\n");
        return 2;
    }

    if (!parser.isSet(configOption)) {
        std::fprintf(stderr, "--config is required\n");
        return 2;
    }
    QFile configFile(parser.value(configOption));
    if (!configFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(configFile.fileName()));
        return 2;
    }
    sim::FleetConfig config = sim::parseFleetConfig(QString::fromUtf8(configFile.readAll()));
    if (!config.error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(configFile.fileName()), qPrintable(config.error));
        return 2;
    }

    QFile log;
    if (parser.isSet(logOption)) {
        log.setFileName(parser.value(logOption));
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(log.fileName()));
            return 2;
        }
    } else if (!log.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return 2;
    }

    const int seconds = qBound(1, parser.value(secondsOption).toInt(), 24 * 3600);
    Simulator simulator(std::move(config.terminals), log, parser.isSet(logLocalOption), parser.isSet(lanOnlyOption),
        std::move(loss), parser.isSet(logMacOption), parser.isSet(floodOption));
    if (!simulator.start())
        return 1;
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
