#pragma once
// "工具 → 站点监视…": the core's Watcher on the main window's sockets, the
// same driver quenzal-cli watch runs, shown as two tables and a timeline.
//
// While it watches, the window takes every status reply of the main
// window's transport (the main list takes none, and "扫描设备" is off with
// the status bar saying why); stopping gives both back. Its site sends the
// scan's queries: the LAN query to the group, or, when the main window is in
// WAN mode, the WAN query to every address of its range; the direct query
// before offline goes to a terminal's address. A terminal is offline after
// three intervals without a reply.
//
// Replies and events only note what changed; a timer writes the changes
// into the tables and repaints the timeline in batches, so a site of 10,000
// terminals keeps the window answering. With a history file the watch
// records into it (and continues from it), and the tables and the timeline
// first show its last day.
#include "core/watch/watchevent.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class ToolForKX;
class WatchTimeline;

namespace quenzal {
class Watcher;
class WatchHistory;
} // namespace quenzal

class WatchWindow : public QWidget
{
    Q_OBJECT

public:
    enum TerminalColumn { TermMac, TermId, TermIp, TermState, TermLastReply, TermUptime, TermColumns };
    enum EventColumn { EventTime, EventName, EventMac, EventId, EventIp, EventDetail, EventColumns };
    // The events table keeps the newest this many.
    static constexpr int MaxEventRows = 20000;

    explicit WatchWindow(ToolForKX *window);
    ~WatchWindow() override;

    // The buttons' work, for the buttons and for tests. start() is false,
    // with the reason in the window's status line (and a message box for a
    // history file that cannot be used), when nothing was started.
    bool start();
    void stop();
    bool watching() const;

    // The window's status line.
    QString statusText() const;
    WatchTimeline *timeline() const { return m_timeline; }
    // Writes what is pending into the tables and repaints the timeline
    // (the batch timer's work): at most 1,000 rows of each table, the rest
    // on the next turns of the event loop.
    void flush();
    // The terminals table's text of a state.
    static QString stateText(int timelineState);

Q_SIGNALS:
    // The tables show a new batch.
    void flushed();
    void started();
    void stopped();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    class Site;
    struct Terminal
    {
        QString mac, id, ip;
        int state = 0; // WatchTimeline::State
        qint64 lastReplyMs = -1;
        bool dirty = true;
    };

    void chooseHistory();
    void drain();
    void takeReplies();
    void giveRepliesBack();
    void onEvent(const quenzal::WatchEvent &event);
    // The event's terminal row (made on its first event), its state and
    // the timeline; the event itself waits for the next batch.
    void applyEvent(const quenzal::WatchEvent &event);
    int terminalRow(const QString &mac, const QString &id, const QString &ip);
    void seedFromHistory(const QString &path);
    void showStatus(const QString &text);
    void setControlsWatching(bool on);
    void showInTimeline(int row);

    ToolForKX *m_window;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QDoubleSpinBox *m_interval = nullptr;
    QLineEdit *m_history = nullptr;
    QPushButton *m_browse = nullptr;
    QTableWidget *m_terminals = nullptr;
    QTableWidget *m_events = nullptr;
    WatchTimeline *m_timeline = nullptr;
    QLabel *m_status = nullptr;

    std::unique_ptr<Site> m_site;
    std::unique_ptr<quenzal::Watcher> m_watcher;
    std::unique_ptr<quenzal::WatchHistory> m_recorder;
    bool m_takesReplies = false;
    QTimer m_batch;
    QSet<QString> m_reasonsSaid;

    std::vector<Terminal> m_rows; // in order of first event, the tables' and timeline's rows
    QHash<QString, int> m_rowOf; // by MAC
    std::vector<quenzal::WatchEvent> m_pendingEvents;
    size_t m_eventsDone = 0; // of the pending events, those in the table
    int m_shownRows = 0; // terminal rows the table has
    int m_rowCursor = 0; // where the last slice of changed rows stopped
    bool m_sliceQueued = false;
    QElapsedTimer m_sinceUptimes; // the uptime column is rewritten every few seconds
};
