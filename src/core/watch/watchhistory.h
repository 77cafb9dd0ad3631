#pragma once
// A watch's history: every event of a watch (said or kept quiet by flapping)
// and each terminal's last state, in a SQLite file of its own, so that a
// later watch on the same file continues where the last one stopped and
// `quenzal-cli history` (or the window) can list what happened.
//
// The file (WAL) holds three tables: sessions (one row per watch, its start
// and an alive time moved forward at every commit), events (one row per
// event, in the watch's JSON shape) and terminals (one row per MAC: the
// texts of its last reply, online or not, written when an event changes
// them). Nothing is written per reply: a reply that changes nothing is no
// event, and the last reply of a terminal that stays online is the alive
// time of the session. The writer keeps the events of the last second in
// memory and commits them with the alive time twice a second, so a
// watcher that is killed loses at most that second.
//
// A file is a history when SQLite's application_id says so; any other file
// (text, another SQLite database, the server's) is refused unchanged. The
// readers open the file read-only and may run while a watcher writes.
#include "core/watch/watchevent.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <climits>
#include <memory>
#include <utility>
#include <vector>

namespace quenzal {

class Watcher;

class WatchHistory : public QObject
{
    Q_OBJECT

public:
    explicit WatchHistory(QObject *parent = nullptr);
    ~WatchHistory() override; // close()

    // Opens FILE, creating a new history when it does not exist (or is
    // empty); false with a message, the file left unchanged, when it is not
    // a history of this tool or cannot be opened or written.
    bool open(const QString &path, QString *error);
    bool isOpen() const;
    // Before watcher->start(): gives the watcher the terminals' last state;
    // from then on records every event of it (said or not) and commits at
    // least every second. The watcher must outlive the recording (close()).
    void attach(Watcher *watcher);
    // Writes what is pending now (the timer does so every commitIntervalMs);
    // false when the write failed (failed() has been emitted).
    bool commit();
    // Commits what is pending and closes; safe to call twice.
    void close();

    // Milliseconds between two commits (default 500: a timer that fires
    // late, behind a burst of replies, still commits within the second).
    void setCommitInterval(int ms);

Q_SIGNALS:
    void failed(const QString &why); // a write failed; recording stops

private:
    struct Private;
    std::unique_ptr<Private> d;
    QTimer m_timer;
};

struct WatchHistoryFilter
{
    qint64 sinceMs = -1; // events at or after this time; -1: all
    QString mac; // one MAC (any spelling of it); empty: all
    QString event; // one event name; empty: all
};

// Events in time order; false with a message for a file that cannot be read
// or is no history.
bool readWatchHistory(
    const QString &path, const WatchHistoryFilter &filter, std::vector<WatchEvent> *events, QString *error);

// One terminal's availability over the watched time: watchedMs is the time
// the history's watches ran since it was first heard, onlineMs the part of
// it not within an outage; an outage runs from the last reply before an
// offline to the next back (or to the end of the watched time), counting
// only watched time.
struct WatchAvailability
{
    QString mac, id, ip;
    qint64 watchedMs = 0, onlineMs = 0;
    int outages = 0;
    qint64 longestOutageMs = 0;
};
bool readWatchAvailability(const QString &path, std::vector<WatchAvailability> *rows, QString *error);
// The same over the watched time from filter.sinceMs on (an outage then
// under way counts, with its part after it), for filter.mac only when
// given; filter.event is not used.
bool readWatchAvailability(
    const QString &path, const WatchHistoryFilter &filter, std::vector<WatchAvailability> *rows, QString *error);
// Its arithmetic: the watches as (start, alive) times, the events in time
// order each with the index of its watch in `sessions`; rows by MAC, over
// the watched time from fromMs on.
void computeWatchAvailability(const std::vector<std::pair<qint64, qint64>> &sessions,
    const std::vector<std::pair<qint64, WatchEvent>> &events, std::vector<WatchAvailability> *rows,
    qint64 fromMs = LLONG_MIN);

} // namespace quenzal
