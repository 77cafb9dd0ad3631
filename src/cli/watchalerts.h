#pragma once
// watch --exec: a command line run through the system shell for each event,
// the event's JSON object on its standard input and QUENZAL_EVENT,
// QUENZAL_MAC, QUENZAL_ID, QUENZAL_IP in its environment. At most four run
// at a time; the rest wait in a queue, whose oldest are dropped (and
// counted) beyond a thousand; a command still running after its time is
// ended. A failing command is said on stderr and the watch goes on.
#include "core/watch/watchevent.h"

#include <QObject>
#include <QString>

#include <deque>

class QProcess;

namespace quenzal::cli {

class WatchAlerts : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxRunning = 4;
    static constexpr int MaxWaiting = 1000;

    WatchAlerts(const QString &command, int timeoutMs, QObject *parent = nullptr);
    ~WatchAlerts() override;

    void add(const WatchEvent &event);
    // At the end of the watch: the waiting commands are dropped (and
    // counted), the running ones waited for up to their time.
    void finish();
    int running() const { return m_running; }

private:
    struct Pending
    {
        QByteArray json;
        QString event, mac, id, ip;
    };
    void startNext();
    void sayDropped();

    QString m_command;
    int m_timeoutMs;
    int m_running = 0;
    std::deque<Pending> m_waiting;
    quint64 m_dropped = 0;
    quint64 m_droppedSaid = 0;
};

} // namespace quenzal::cli
