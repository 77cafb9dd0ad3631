// The owner's side of UdpTransport: the reader thread's start and stop, the
// calls handed over to it, the queue of replies and what is held for a
// batch of sends. The sockets themselves are TransportEndpoint's
// (transportendpoint.cpp), on the reader thread.
#include "core/transport/udptransport.h"

#include "core/handover.h"
#include "core/platform.h"
#include "core/transport/logging.h"
#include "core/transport/transportendpoint.h"

#include <QThread>
#include <QUdpSocket>
#include <QVariant>

#include <future>

namespace quenzal {

// Construction does nothing else: the reader thread and the endpoint only come into being in
// open().
UdpTransport::UdpTransport(QObject *parent)
    : QObject(parent)
{
}

// Runs f on the endpoint's thread and waits for its result. The hand-over
// goes through a std::promise rather than a blocking queued call, so the
// result is published by a lock that thread checkers can see; the call
// itself travels through Qt's event queue, handedOver() for them.
template <typename F> auto UdpTransport::onEndpoint(F &&f) const
{
    using R = decltype(f());
    // With no reader thread, or when already on the endpoint's thread, f runs at once; queuing it
    // from the endpoint's own thread and then blocking on the future would wait on that same
    // thread for ever.
    if (!m_thread || m_endpoint->thread() == QThread::currentThread())
        return f();
    std::promise<R> done;
    std::future<R> result = done.get_future();
    // done and f are captured by reference, which holds only because this thread stays blocked in
    // result.get() until set_value() has run.
    QMetaObject::invokeMethod(m_endpoint, handedOver([&done, &f] {
        R value = f();
        announceHandOver(&done);
        done.set_value(std::move(value));
    }),
        Qt::QueuedConnection);
    // Blocks until the endpoint's thread has run f; acceptHandOver() is the counterpart of the
    // announceHandOver() made there before the value is set.
    R value = result.get();
    acceptHandOver(&done);
    return value;
}

UdpTransport::~UdpTransport()
{
    if (!m_endpoint)
        return;
    if (m_thread) {
        TransportEndpoint *endpoint = m_endpoint;
        // The endpoint is deleted on its own thread, while that thread still runs its event loop;
        // the lambda returns true only because onEndpoint() keeps f's result in a variable and so
        // needs a value.
        onEndpoint([endpoint] {
            delete endpoint;
            return true;
        });
        // quit() and then wait(), so the thread has finished before m_thread's unique_ptr destroys
        // the QThread.
        m_thread->quit();
        m_thread->wait();
    } else {
        delete m_endpoint;
    }
}

UdpTransport::Status UdpTransport::open(const Config &config)
{
    Q_ASSERT(!m_endpoint);
    // A maxQueued of 0 or less becomes 1, so enqueue() keeps at least one reply.
    m_maxQueued = qMax(1, config.maxQueued);
    m_endpoint = new TransportEndpoint(this);

    QString threadProblem;
    // The reader thread is used unless the config turns it off or the variable is exactly "0";
    // unset or any other value keeps it.
    const bool wanted = config.readerThread && qEnvironmentVariable("QUENZAL_READER_THREAD") != QLatin1String("0");
    if (wanted) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("quenzal-reader"));
        m_thread->start();
        // If the thread did not start, m_thread is reset and the endpoint stays on this thread, so
        // every later onEndpoint() call runs directly.
        if (!m_thread->isRunning()) {
            threadProblem = QStringLiteral("the reader thread could not start");
            m_thread.reset();
        } else {
            m_endpoint->moveToThread(m_thread.get());
        }
    }
    m_status = onEndpoint([&] { return m_endpoint->open(config); });
    for (int i : { Lan, Wan }) {
        // The descriptors are read once here and kept, so systemDropped() can use them without a
        // hand-over.
        m_descriptors[i] = onEndpoint([&] { return m_endpoint->socket(Socket(i))->socketDescriptor(); });
        // The baseline is at least 0: if receiveDrops() gives -1, the baseline is 0, and
        // systemDropped() adds nothing as long as it keeps giving -1.
        m_systemDropsAtOpen[i] = qMax<qint64>(0, receiveDrops(m_descriptors[i]));
    }
    // Set after the endpoint's open(), so this field always says whether the thread really runs.
    m_status.readerThread = m_thread != nullptr;
    if (!threadProblem.isEmpty()) {
        qCWarning(lcTransport).noquote() << threadProblem + QStringLiteral("; replies are read on the main thread");
        // Queued, so the signal arrives after open() has returned and a caller that connects after
        // open() still gets it.
        QMetaObject::invokeMethod(
            this, [this, threadProblem] { Q_EMIT readerStopped(threadProblem); }, Qt::QueuedConnection);
    }
    return m_status;
}

qint64 UdpTransport::send(
    Socket socket, const char *data, qint64 size, const QHostAddress &to, quint16 port, QString *error)
{
    QString why;
    qint64 written = -1;
    if (!m_endpoint)
        why = QStringLiteral("the sockets are not open");
    else if (size <= 0)
        why = QStringLiteral("nothing to send");
    else if (m_holding && to.isNull())
        why = QStringLiteral("no destination address");
    else if (m_holding) {
        // The bytes are copied, so the caller may reuse its buffer at once; the full size counts
        // as written even though nothing has left yet.
        m_held.push_back({ socket, QByteArray(data, size), to, port });
        written = size;
    } else
        written = onEndpoint([&] { return m_endpoint->send(socket, data, size, to, port, &why); });
    // On success *error is cleared, not left as it was.
    if (error)
        *error = written < 0 ? why : QString();
    return written;
}

quint64 UdpTransport::systemDropped() const
{
    // The descriptors are fixed after open(); reading a socket option is
    // safe from any thread, so the reader thread is not disturbed.
    quint64 total = 0;
    for (int i : { Lan, Wan }) {
        // Only growth above the baseline from open() counts: a count of 50 at open and 80 now adds
        // 30.
        const qint64 now = receiveDrops(m_descriptors[i]);
        if (now > m_systemDropsAtOpen[i])
            total += quint64(now - m_systemDropsAtOpen[i]);
    }
    return total;
}

int UdpTransport::discardWaiting()
{
    if (!m_endpoint)
        return 0;
    // The sockets are emptied first, then the queue, so replies moved into the queue before the
    // discard are thrown away too; the count of ignored datagrams is reset with them.
    int n = onEndpoint([this] { return m_endpoint->discard(); });
    std::lock_guard<std::mutex> lock(m_mutex);
    n += int(m_queue.size());
    m_queue.clear();
    m_ignored = 0;
    return n;
}

void UdpTransport::holdSends()
{
    m_holding = true;
}

std::vector<QString> UdpTransport::releaseSends()
{
    m_holding = false;
    std::vector<QString> errors(m_held.size());
    // With nothing held the vector is empty and the loop does nothing; without an endpoint each
    // held datagram gets the same reason.
    if (m_held.empty() || !m_endpoint) {
        for (QString &e : errors)
            e = QStringLiteral("the sockets are not open");
        m_held.clear();
        return errors;
    }
    // Every held datagram goes in one hand-over, in call order; errors[i] is whatever the
    // endpoint's send() leaves there. Returns 0 only because onEndpoint() needs a value.
    onEndpoint([&] {
        for (size_t i = 0; i < m_held.size(); ++i) {
            const HeldSend &h = m_held[i];
            m_endpoint->send(h.socket, h.data.constData(), h.data.size(), h.to, h.port, &errors[i]);
        }
        return 0;
    });
    m_held.clear();
    return errors;
}

bool UdpTransport::setMulticastInterface(const QNetworkInterface &iface, QString *error)
{
    if (!m_endpoint)
        return false;
    QString why;
    const bool ok = onEndpoint([&] { return m_endpoint->join(iface, &why); });
    // The status shows the outcome of this last join, replacing what open() reported.
    m_status.joined = ok;
    m_status.joinError = why;
    if (error)
        *error = why;
    return ok;
}

quint16 UdpTransport::localPort(Socket socket) const
{
    if (!m_endpoint)
        return 0;
    return onEndpoint([&] { return m_endpoint->socket(socket)->localPort(); });
}

QAbstractSocket::SocketState UdpTransport::state(Socket socket) const
{
    if (!m_endpoint)
        return QAbstractSocket::UnconnectedState;
    return onEndpoint([&] { return m_endpoint->socket(socket)->state(); });
}

QVariant UdpTransport::socketOption(Socket socket, QAbstractSocket::SocketOption option) const
{
    if (!m_endpoint)
        return {};
    return onEndpoint([&] { return m_endpoint->socket(socket)->socketOption(option); });
}

void UdpTransport::enqueue(std::deque<Datagram> &batch, int ignored)
{
    bool wake = false;
    quint64 lost = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Datagram &d : batch) {
            // Replies past capacity are counted, not kept: with maxQueued 4, three waiting and a
            // batch of three, one is kept and two are lost.
            if (m_queue.size() < size_t(m_maxQueued))
                m_queue.push_back(std::move(d));
            else
                ++lost;
        }
        m_ignored += ignored;
        // m_readyPending lets only one datagramsReady() through until take() clears it, even if
        // the batch was empty or entirely lost.
        if (!m_readyPending) {
            m_readyPending = true;
            wake = true;
        }
    }
    if (lost)
        m_dropped.fetch_add(lost);
    // Emitted outside the lock, from whichever thread reads the sockets.
    if (wake)
        Q_EMIT datagramsReady();
}

int UdpTransport::take(std::deque<Datagram> &out, int max, int *ignored)
{
    int moved = 0;
    int skipped = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (moved < max && !m_queue.empty()) {
            out.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
            ++moved;
        }
        skipped = m_ignored;
        m_ignored = 0;
        // The pending flag is cleared even when max left replies in the queue; no new
        // datagramsReady() comes until the next enqueue(), so a caller that takes fewer must call
        // again on its own.
        m_readyPending = false;
    }
    if (ignored)
        *ignored = skipped;
    const quint64 lost = m_dropped.load();
    // m_droppedReported is touched only here: with 130 lost and 100 reported, 30 are logged and
    // repliesDropped(130) is emitted.
    if (lost != m_droppedReported) {
        qCWarning(lcTransport) << lost - m_droppedReported << "replies dropped: the receive queue was full ("
                               << m_maxQueued << "waiting);" << lost << "in all";
        m_droppedReported = lost;
        Q_EMIT repliesDropped(lost);
    }
    return moved;
}

int UdpTransport::queued() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_queue.size());
}

} // namespace quenzal
