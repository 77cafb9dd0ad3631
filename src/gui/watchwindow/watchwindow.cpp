// The watch window: its site on the main window's sockets, the replies it
// takes while it watches, and its batches into the tables and the timeline.
#include "gui/watchwindow/watchwindow.h"

#include "core/discovery/scanrange.h"
#include "core/transport/packets.h"
#include "core/transport/statusreply.h"
#include "core/transport/udptransport.h"
#include "core/watch/watcher.h"
#include "core/watch/watchhistory.h"
#include "gui/dialogs/plandialog.h"
#include "gui/mainwindow/toolforkx.h"
#include "gui/watchwindow/watchtimeline.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <climits>
#include <deque>

using namespace quenzal;

namespace {

// Replies taken per turn of the event loop; more wait for the next turn.
constexpr int RepliesPerTurn = 1000;
constexpr int BatchMs = 250;
constexpr int UptimeEveryMs = 5000;
// Rows written into a table per turn of the event loop.
constexpr int RowsPerSlice = 1000;
// The history shown when a watch starts on a history file.
constexpr qint64 SeedMs = 24LL * 3600 * 1000;

// Formats a time in milliseconds since 1970 as local date and time to the second; milliseconds are
// dropped.
QString clockText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The event's detail in words, as the line of quenzal-cli watch ends.
QString detailText(const WatchEvent &e)
{
    // Takes the part of the event's line that follows a head built from the same fields, skipping
    // the two characters after that head. For example, a 60-character head and a 75-character line
    // leave the 13 characters from index 62. A line no longer than the head gives an empty detail.
    const QString line = watchEventLine(e);
    const QString head = QStringLiteral("%1  %2  %3  ID %4  IP %5")
                             .arg(watchTimeText(e.timeMs), watchEventName(e.kind).leftJustified(9), e.mac, e.id, e.ip);
    return line.size() > head.size() ? line.mid(head.size() + 2) : QString();
}

// The state the event leaves its terminal in; false when it says nothing
// about the state.
bool stateAfter(const WatchEvent &e, WatchTimeline::State *state)
{
    // A Steady event is Offline only when its detail's "state" is exactly "offline"; a missing key
    // or any other value gives Online.
    const auto settled = [&] {
        return e.detail.value(QLatin1String("state")).toString() == QLatin1String("offline") ? WatchTimeline::Offline
                                                                                             : WatchTimeline::Online;
    };
    // Kinds not listed here, Drift among them, return false and leave `*state` untouched;
    // applyEvent then decides from the terminal's current state.
    switch (e.kind) {
    case WatchEventKind::Online:
    case WatchEventKind::Back:
        *state = WatchTimeline::Online;
        return true;
    case WatchEventKind::Offline:
    case WatchEventKind::Missing:
        *state = WatchTimeline::Offline;
        return true;
    case WatchEventKind::Flapping:
        *state = WatchTimeline::Flapping;
        return true;
    case WatchEventKind::Steady:
        *state = settled();
        return true;
    default:
        return false;
    }
}

QString uptimeText(double share)
{
    return share < 0 ? QString() : QStringLiteral("%1%").arg(share * 100, 0, 'f', 1);
}

// Cells are selectable but never editable; the caller puts them into a table, which takes
// ownership of them.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// Creates the cell when it is missing and sets the text only when it differs, so a flush that
// rewrites an unchanged row causes no item change.
void setCellText(QTableWidget *table, int row, int column, const QString &text)
{
    QTableWidgetItem *item = table->item(row, column);
    if (!item)
        table->setItem(row, column, cell(text));
    else if (item->text() != text)
        item->setText(text);
}

} // namespace

// The main window's transport and packet as the watcher's site; the clock
// is the wall clock at the start plus a monotonic count since.
class WatchWindow::Site : public WatchSite
{
public:
    // The wall clock is read once here. All later times come from the monotonic timer, so a change
    // of the system clock during a watch cannot make the timeline's times go back.
    explicit Site(ToolForKX *window)
        : m_window(window)
        , m_startMs(QDateTime::currentMSecsSinceEpoch())
    {
        m_clock.start();
    }

    // Milliseconds since 1970 as of now: the start's wall-clock time plus the monotonic time
    // elapsed since this site was made.
    qint64 nowMs() const override { return m_startMs + m_clock.elapsed(); }
    // The query is built from the main window's current single-terminal packet on each call, so
    // changes made there reach the next query. The call succeeds when the transport's send returns
    // a non-negative value; otherwise `why` holds the reason.
    bool sendLanQuery(QString *why) override
    {
        SingleTerminalPacket packet = m_window->singleTerminalPacket();
        const QByteArray query = composeLanQuery(packet);
        return m_window->transport()->send(UdpTransport::Lan, query.constData(), query.size(),
                   QHostAddress(QLatin1String(MulticastGroup)), LanPort, why)
            >= 0;
    }
    // Like the LAN query, but sent on the WAN socket to one given address of the range.
    bool sendWanQuery(const QHostAddress &to, QString *why) override
    {
        SingleTerminalPacket packet = m_window->singleTerminalPacket();
        const QByteArray query = composeWanQuery(packet);
        return m_window->transport()->send(UdpTransport::Wan, query.constData(), query.size(), to, WanPort, why) >= 0;
    }

private:
    // Not owned; the main window outlives the site.
    ToolForKX *m_window;
    qint64 m_startMs;
    QElapsedTimer m_clock;
};

WatchWindow::WatchWindow(ToolForKX *window)
    : QWidget(window, Qt::Window)
    , m_window(window)
{
    setWindowTitle(tr("站点监视"));
    m_start = new QPushButton(tr("开始监视"), this);
    m_start->setObjectName(QStringLiteral("but_WatchStart"));
    m_stop = new QPushButton(tr("停止"), this);
    m_stop->setObjectName(QStringLiteral("but_WatchStop"));
    m_stop->setEnabled(false);
    m_interval = new QDoubleSpinBox(this);
    m_interval->setObjectName(QStringLiteral("spinBox_WatchInterval"));
    m_interval->setDecimals(2);
    // In seconds; start turns the value into milliseconds, with 50 ms as the floor.
    m_interval->setRange(0.05, 3600);
    m_interval->setValue(2);
    m_interval->setSuffix(tr(" 秒"));
    m_history = new QLineEdit(this);
    m_history->setObjectName(QStringLiteral("lineEdit_WatchHistory"));
    m_history->setPlaceholderText(tr("历史文件（可不填）"));
    m_browse = new QPushButton(tr("选择…"), this);
    m_browse->setObjectName(QStringLiteral("but_WatchHistoryBrowse"));

    m_terminals = new QTableWidget(0, TermColumns, this);
    m_terminals->setObjectName(QStringLiteral("tableWidget_WatchTerminals"));
    m_terminals->setHorizontalHeaderLabels(
        { tr("MAC"), tr("编号"), tr("IP"), tr("状态"), tr("最后应答"), tr("在线率") });
    m_events = new QTableWidget(0, EventColumns, this);
    m_events->setObjectName(QStringLiteral("tableWidget_WatchEvents"));
    m_events->setHorizontalHeaderLabels({ tr("时间"), tr("事件"), tr("MAC"), tr("编号"), tr("IP"), tr("详情") });
    // Both tables are read-only and select whole rows; the row height is the font height plus 6
    // pixels.
    for (QTableWidget *table : { m_terminals, m_events }) {
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->verticalHeader()->hide();
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
        table->horizontalHeader()->setStretchLastSection(true);
        table->setWordWrap(false);
    }
    // Column widths are multiples of the width of a digit, so they grow with the font.
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    m_terminals->setColumnWidth(TermMac, digit * 18);
    m_terminals->setColumnWidth(TermId, digit * 5);
    m_terminals->setColumnWidth(TermIp, digit * 16);
    m_terminals->setColumnWidth(TermState, digit * 7);
    m_terminals->setColumnWidth(TermLastReply, digit * 20);
    m_events->setColumnWidth(EventTime, digit * 20);
    m_events->setColumnWidth(EventName, digit * 10);
    m_events->setColumnWidth(EventMac, digit * 18);
    m_events->setColumnWidth(EventId, digit * 5);
    m_events->setColumnWidth(EventIp, digit * 16);
    m_timeline = new WatchTimeline(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("label_WatchStatus"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *controls = new QHBoxLayout;
    controls->addWidget(m_start);
    controls->addWidget(m_stop);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(tr("查询间隔"), this));
    controls->addWidget(m_interval);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(tr("历史文件"), this));
    controls->addWidget(m_history, 1);
    controls->addWidget(m_browse);
    auto *tables = new QSplitter(Qt::Horizontal, this);
    tables->addWidget(m_terminals);
    tables->addWidget(m_events);
    tables->setStretchFactor(0, 2);
    tables->setStretchFactor(1, 3);
    tables->setSizes({ digit * 84, digit * 100 });
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(tables);
    split->addWidget(m_timeline);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(split, 1);
    layout->addWidget(m_status);
    resize(1280, 800);

    // Every 250 ms flush moves what was gathered in the meantime into the tables and advances the
    // timeline's present.
    m_batch.setInterval(BatchMs);
    connect(&m_batch, &QTimer::timeout, this, &WatchWindow::flush);
    connect(m_start, &QPushButton::clicked, this, &WatchWindow::start);
    connect(m_stop, &QPushButton::clicked, this, &WatchWindow::stop);
    connect(m_browse, &QPushButton::clicked, this, &WatchWindow::chooseHistory);
    // A terminal chosen in either table is brought into the timeline's view.
    connect(m_terminals, &QTableWidget::currentCellChanged, this, [this](int row) { showInTimeline(row); });
    // The MAC cell of the chosen event is looked up among the known terminals; with no cell or an
    // unknown MAC the row is -1, which showInTimeline ignores.
    connect(m_events, &QTableWidget::currentCellChanged, this, [this](int row) {
        const QTableWidgetItem *mac = m_events->item(row, EventMac);
        showInTimeline(mac ? m_rowOf.value(mac->text(), -1) : -1);
    });
}

// Row r of the terminals table, m_rows[r] and timeline row r are the same terminal, because
// terminalRow appends to both together and start clears both. The timeline scrolls only when the
// row is out of view, and then centres it. For example, with rows 0 to 29 shown, row 100 scrolls
// to 85.
void WatchWindow::showInTimeline(int row)
{
    const int first = m_timeline->firstVisibleRow();
    const int shown = m_timeline->visibleRowCount();
    if (row >= 0 && (row < first || row >= first + shown))
        m_timeline->scrollToRow(std::max(0, row - shown / 2));
}

WatchWindow::~WatchWindow()
{
    // Only with the main window, whose members are gone by then: the
    // recording ends, nothing of the main window is touched.
    if (m_recorder)
        m_recorder->close();
    m_recorder.reset();
    m_watcher.reset();
}

bool WatchWindow::watching() const
{
    return m_watcher && m_watcher->running();
}

QString WatchWindow::statusText() const
{
    return m_status->text();
}

void WatchWindow::showStatus(const QString &text)
{
    m_status->setText(text);
}

// Any value other than Online or Offline gives the flapping text.
QString WatchWindow::stateText(int timelineState)
{
    switch (timelineState) {
    case WatchTimeline::Online:
        return tr("在线");
    case WatchTimeline::Offline:
        return tr("离线");
    default:
        break;
    }
    return tr("抖动");
}

// A save dialog, so a file that does not yet exist can be named; no overwrite question is asked.
// The path only goes into the field, and start opens it.
void WatchWindow::chooseHistory()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("历史文件"), m_history->text(),
        tr("监视历史 (*.qzwatch *.db);;所有文件 (*)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        m_history->setText(path);
}

// Returns true at once when already watching. Otherwise it checks, in order, the transport, an
// open plan dialog, a running scan, the WAN range and the history file, and stops at the first
// problem with a status line and false.
bool WatchWindow::start()
{
    if (watching())
        return true;
    if (!m_window->transport()) {
        showStatus(tr("无法监视：网络未打开"));
        return false;
    }
    // The plan dialog scans through the main window whenever its buttons
    // are pressed, and waits for the replies, which the watch would take.
    if (m_window->findChild<PlanDialog *>()) {
        showStatus(tr("“按计划配置”窗口已打开：请先关闭它，再开始监视"));
        return false;
    }
    if (m_window->scanRunning()) {
        showStatus(tr("扫描进行中：请等扫描结束或停止扫描后再开始监视"));
        return false;
    }
    WatchSettings settings;
    // For example, 2 s gives a 2000 ms interval and a terminal counts as offline after 6000 ms
    // without an answer; 0.01 s would give 10 ms and is raised to 50.
    settings.intervalMs = std::max(50, int(std::lround(m_interval->value() * 1000)));
    settings.offlineAfterMs = 3 * settings.intervalMs;
    settings.wan = m_window->isWanMode();
    if (settings.wan) {
        settings.range = m_window->scanRange();
        // Only a WAN watch needs the range; a count of zero or less means the range is unusable,
        // and the watch does not start.
        settings.count = scanAddressCount(settings.range);
        if (settings.count <= 0) {
            showStatus(tr("无法监视：跨网扫描范围无效"));
            return false;
        }
    }

    // The history file is opened before anything is reset, so a file that fails leaves the
    // previous watch's tables and timeline as they were.
    const QString historyPath = m_history->text().trimmed();
    std::unique_ptr<WatchHistory> recorder;
    if (!historyPath.isEmpty()) {
        recorder = std::make_unique<WatchHistory>();
        QString error;
        if (!recorder->open(historyPath, &error)) {
            const QString text = tr("历史文件无法使用，未开始监视：%1").arg(error);
            showStatus(text);
            // A non-modal box that deletes itself when closed, so start returns without waiting
            // for the user.
            auto *box = new QMessageBox(QMessageBox::Warning, tr("站点监视"), text, QMessageBox::Ok, this);
            box->setObjectName(QStringLiteral("messageBox_WatchHistory"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
            return false;
        }
    }

    // A new watch: the tables and the timeline start afresh, from the
    // history's last day when there is one.
    m_watcher.reset();
    m_rows.clear();
    m_rowOf.clear();
    m_pendingEvents.clear();
    m_eventsDone = 0;
    m_shownRows = 0;
    m_rowCursor = 0;
    m_terminals->setRowCount(0);
    m_events->setRowCount(0);
    m_timeline->clear();
    m_reasonsSaid.clear();
    // Seeded after the clearing, so the tables and timeline begin with the file's last day.
    if (!historyPath.isEmpty())
        seedFromHistory(historyPath);

    // A new site for each watch, so its clock starts with this watch.
    m_site = std::make_unique<Site>(m_window);
    m_watcher = std::make_unique<Watcher>(m_site.get(), settings);
    connect(m_watcher.get(), &Watcher::event, this, &WatchWindow::onEvent);
    // Each distinct reason is shown once per watch; m_reasonsSaid is cleared above, and repeats
    // stay silent.
    connect(m_watcher.get(), &Watcher::sendFailed, this, [this](const QHostAddress &to, const QString &why) {
        if (m_reasonsSaid.contains(why))
            return;
        m_reasonsSaid.insert(why);
        showStatus(tr("查询未能发出（%1）：%2；监视继续").arg(to.toString(), why));
    });
    // The recorder becomes a member only once the open has succeeded, and it is attached to the
    // new watcher before that watcher starts.
    if (recorder) {
        m_recorder = std::move(recorder);
        connect(m_recorder.get(), &WatchHistory::failed, this,
            [this](const QString &why) { showStatus(tr("历史文件写入失败，不再记录：%1").arg(why)); });
        m_recorder->attach(m_watcher.get());
    }
    // The replies are taken before the first query goes out, so its answers reach drain and not
    // the main window.
    takeReplies();
    // Seeding may have set the present to the last recorded event; it moves to the site's clock
    // here.
    m_timeline->setNow(m_site->nowMs());
    m_watcher->start();
    m_batch.start();
    m_sinceUptimes.start();
    setControlsWatching(true);
    showStatus(settings.wan ? tr("监视中：跨网 %1 个地址，每 %2 秒；%3 秒无应答为离线")
                                  .arg(settings.count)
                                  .arg(settings.intervalMs / 1000.0)
                                  .arg(settings.offlineAfterMs / 1000.0)
                            : tr("监视中：子网（%1），每 %2 秒；%3 秒无应答为离线")
                                  .arg(QLatin1String(MulticastGroup))
                                  .arg(settings.intervalMs / 1000.0)
                                  .arg(settings.offlineAfterMs / 1000.0));
    Q_EMIT started();
    return true;
}

void WatchWindow::stop()
{
    // Even without a running watch the replies are given back, so the main window receives
    // datagrams again.
    if (!m_watcher || !m_watcher->running()) {
        giveRepliesBack();
        return;
    }
    // drain returns early once the watcher has stopped, so the waiting replies are fed to it
    // first.
    drain(); // the replies that came before the stop
    m_watcher->stop();
    if (m_recorder) {
        m_recorder->close();
        m_recorder.reset();
    }
    // The timer stops before the last flush, which writes the remaining events; if not everything
    // fits, that flush queues further slices itself.
    m_batch.stop();
    giveRepliesBack();
    flush();
    setControlsWatching(false);
    // The watcher is kept after stopping, so its cycle, terminal and online counts are still there
    // for this line.
    showStatus(tr("监视已停止：%1 个周期，%2 台终端，%3 台在线")
                   .arg(m_watcher->cycles())
                   .arg(m_watcher->terminals())
                   .arg(m_watcher->onlineCount()));
    Q_EMIT stopped();
}

// The interval and history file cannot change during a watch, and the main window is told that a
// watch runs.
void WatchWindow::setControlsWatching(bool on)
{
    m_start->setEnabled(!on);
    m_stop->setEnabled(on);
    m_interval->setEnabled(!on);
    m_history->setEnabled(!on);
    m_browse->setEnabled(!on);
    m_window->setWatchRunning(on);
}

void WatchWindow::closeEvent(QCloseEvent *event)
{
    // Closing the window ends the watch and gives the replies back.
    stop();
    QWidget::closeEvent(event);
}

// The flag makes this a no-op when already taking. The transport's signal is moved from the main
// window's receive slot to drain.
void WatchWindow::takeReplies()
{
    if (m_takesReplies)
        return;
    m_takesReplies = true;
    UdpTransport *transport = m_window->transport();
    disconnect(transport, &UdpTransport::datagramsReady, m_window, &ToolForKX::recv_slot);
    // What came before the watch is no answer to it.
    transport->discardWaiting();
    connect(transport, &UdpTransport::datagramsReady, this, &WatchWindow::drain);
}

// The reverse of takeReplies; it is a no-op when the replies are not taken.
void WatchWindow::giveRepliesBack()
{
    if (!m_takesReplies)
        return;
    m_takesReplies = false;
    UdpTransport *transport = m_window->transport();
    disconnect(transport, &UdpTransport::datagramsReady, this, &WatchWindow::drain);
    connect(transport, &UdpTransport::datagramsReady, m_window, &ToolForKX::recv_slot);
    // The transport signals once until the next take: what came meanwhile
    // is taken now, so that the next reply signals again.
    QTimer::singleShot(0, m_window, &ToolForKX::recv_slot);
}

// Takes at most 1000 datagrams per call. A full batch may mean more are waiting, so another call
// is queued. For example, 2500 waiting replies are handled as 1000, 1000 and 500 over three turns.
void WatchWindow::drain()
{
    if (!m_takesReplies || !watching())
        return;
    std::deque<UdpTransport::Datagram> batch;
    const int taken = m_window->transport()->take(batch, RepliesPerTurn);
    const bool wan = m_watcher->settings().wan;
    // One time for the whole batch: every reply taken in this call shares it.
    const qint64 now = m_site->nowMs();
    for (const UdpTransport::Datagram &d : batch) {
        // The watch is checked again for each datagram, so the loop ends as soon as it no longer
        // runs.
        if (!watching())
            break;
        // On the WAN the replies to the range come to the WAN socket; on
        // the LAN both sockets' replies count (the direct queries').
        if ((wan && d.source != UdpTransport::Wan) || !isStatusReply(d.data))
            continue;
        const TerminalTexts texts = decodeStatusReply(d.data).texts;
        // Only the watcher decides what a reply means; events come back through onEvent.
        m_watcher->reply(texts);
        // Only a terminal that already has a row gets its last reply time here; a new terminal
        // gets its row from the watcher's event.
        const auto row = m_rowOf.constFind(texts[ColMac]);
        if (row != m_rowOf.constEnd()) {
            Terminal &t = m_rows[size_t(*row)];
            t.lastReplyMs = now;
            t.dirty = true;
        }
    }
    if (taken == RepliesPerTurn)
        QTimer::singleShot(0, this, &WatchWindow::drain);
}

// Rows are keyed by MAC. A new row starts Online with no reply time (-1) and dirty, and a timeline
// row is appended at the same index.
int WatchWindow::terminalRow(const QString &mac, const QString &id, const QString &ip)
{
    const auto found = m_rowOf.constFind(mac);
    if (found != m_rowOf.constEnd())
        return *found;
    const int row = int(m_rows.size());
    m_rows.push_back(Terminal { mac, id, ip, WatchTimeline::Online, -1, true });
    m_rowOf.insert(mac, row);
    m_timeline->addRow(id + QStringLiteral("  ") + mac, QStringLiteral("%1  ID %2  IP %3").arg(mac, id, ip));
    return row;
}

void WatchWindow::applyEvent(const WatchEvent &e)
{
    const int row = terminalRow(e.mac, e.id, e.ip);
    Terminal &t = m_rows[size_t(row)];
    // A terminal whose ID or IP changed keeps its row; only the texts and the timeline's label and
    // tip are updated.
    if (t.id != e.id || t.ip != e.ip) {
        t.id = e.id;
        t.ip = e.ip;
        m_timeline->setRowText(
            row, e.id + QStringLiteral("  ") + e.mac, QStringLiteral("%1  ID %2  IP %3").arg(e.mac, e.id, e.ip));
    }
    WatchTimeline::State state;
    if (stateAfter(e, &state)) {
        t.state = state;
        m_timeline->setState(row, e.timeMs, state);
    } else if (t.state == WatchTimeline::Offline && e.kind != WatchEventKind::Drift) {
        // Any other event of a terminal comes from its reply.
        t.state = WatchTimeline::Online;
        m_timeline->setState(row, e.timeMs, WatchTimeline::Online);
    }
    // Offline and Missing come from silence, not from a reply. The max keeps the time from going
    // back when an older event arrives.
    if (e.kind != WatchEventKind::Offline && e.kind != WatchEventKind::Missing)
        t.lastReplyMs = std::max(t.lastReplyMs, e.timeMs);
    t.dirty = true;
    // The event waits here until flush writes it into the events table.
    m_pendingEvents.push_back(e);
}

void WatchWindow::onEvent(const WatchEvent &event)
{
    applyEvent(event);
}

void WatchWindow::seedFromHistory(const QString &path)
{
    std::vector<WatchEvent> past;
    WatchHistoryFilter filter;
    // The last 24 hours by the wall clock, counted back from the moment the watch starts.
    filter.sinceMs = QDateTime::currentMSecsSinceEpoch() - SeedMs;
    QString error;
    if (!readWatchHistory(path, filter, &past, &error)) {
        showStatus(tr("历史文件无法读取：%1").arg(error));
        return;
    }
    for (const WatchEvent &e : past) {
        // An offline or back that flapping kept quiet is inside the flapping.
        if (e.said)
            applyEvent(e);
    }
    // Until start sets the site's clock, the rows end at the last recorded event.
    if (!past.empty())
        m_timeline->setNow(past.back().timeMs);
    flush();
}

void WatchWindow::flush()
{
    // Cleared first, so the check at the end of this call can queue the next slice.
    m_sliceQueued = false;
    if (m_site)
        m_timeline->setNow(m_site->nowMs());
    // Uptimes of all shown rows are recomputed on the first flush (the timer not yet started, as
    // when seeding) and then every 5 s; in between, only changed rows get theirs.
    const bool uptimes = !m_sinceUptimes.isValid() || m_sinceUptimes.elapsed() >= UptimeEveryMs;
    if (uptimes)
        m_sinceUptimes.start();

    // Updates stay off while cells are written, so each table repaints once per slice.
    m_terminals->setUpdatesEnabled(false);
    m_events->setUpdatesEnabled(false);
    // The oldest pending events, newest of them on top, in one insertion;
    // the next slice goes above them.
    const int count = int(std::min<size_t>(m_pendingEvents.size() - m_eventsDone, RowsPerSlice));
    if (count > 0) {
        m_events->model()->insertRows(0, count);
        for (int i = 0; i < count; ++i) {
            // Row i takes event count-1-i of the slice: row 0 gets the newest of it.
            const WatchEvent &e = m_pendingEvents[m_eventsDone + size_t(count - 1 - i)];
            const QString texts[EventColumns]
                = { clockText(e.timeMs), watchEventName(e.kind), e.mac, e.id, e.ip, detailText(e) };
            for (int c = 0; c < EventColumns; ++c)
                m_events->setItem(i, c, cell(texts[c]));
            m_events->item(i, EventDetail)->setToolTip(texts[EventDetail]);
        }
        // Rows beyond the limit, the oldest at the bottom, are cut off.
        if (m_events->rowCount() > MaxEventRows)
            m_events->setRowCount(MaxEventRows);
        m_eventsDone += size_t(count);
        // When every pending event is written the vector is emptied, so it does not grow from
        // batch to batch.
        if (m_eventsDone == m_pendingEvents.size()) {
            m_pendingEvents.clear();
            m_eventsDone = 0;
        }
    }
    // New terminals at the bottom, then the rows that changed, from where
    // the last slice stopped.
    int budget = RowsPerSlice;
    // New terminals appear in steps of 1000 rows; for example, 2500 terminals take three slices to
    // be listed.
    if (m_shownRows < int(m_rows.size())) {
        m_shownRows = std::min(int(m_rows.size()), m_shownRows + RowsPerSlice);
        m_terminals->setRowCount(m_shownRows);
    }
    QString lastText;
    qint64 lastSecond = -1;
    // Goes round the shown rows from the cursor and writes at most 1000 dirty ones. The cursor
    // moves only when the budget runs out, so the next slice continues after the last row written.
    // For example, with 3000 dirty rows and the cursor at 0, rows 0 to 999 are written and the
    // cursor becomes 1000.
    for (int n = 0; n < m_shownRows && budget > 0; ++n) {
        const int r = (m_rowCursor + n) % m_shownRows;
        Terminal &t = m_rows[size_t(r)];
        if (!t.dirty)
            continue;
        t.dirty = false;
        --budget;
        if (budget == 0)
            m_rowCursor = (r + 1) % m_shownRows;
        setCellText(m_terminals, r, TermMac, t.mac);
        setCellText(m_terminals, r, TermId, t.id);
        setCellText(m_terminals, r, TermIp, t.ip);
        setCellText(m_terminals, r, TermState, stateText(t.state));
        m_terminals->item(r, TermState)->setForeground(WatchTimeline::stateColor(WatchTimeline::State(t.state)));
        // Most replies of a cycle fall into the same second.
        if (t.lastReplyMs >= 0 && t.lastReplyMs / 1000 != lastSecond) {
            lastSecond = t.lastReplyMs / 1000;
            lastText = clockText(t.lastReplyMs);
        }
        setCellText(m_terminals, r, TermLastReply, t.lastReplyMs < 0 ? QString() : lastText);
        // On turns that recompute every uptime, the loop below writes them all, so this one skips
        // them.
        if (!uptimes)
            setCellText(m_terminals, r, TermUptime, uptimeText(m_timeline->upShare(r)));
    }
    if (uptimes) {
        for (int r = 0; r < m_shownRows; ++r)
            setCellText(m_terminals, r, TermUptime, uptimeText(m_timeline->upShare(r)));
    }
    m_terminals->setUpdatesEnabled(true);
    m_events->setUpdatesEnabled(true);
    // What is left waits for the next turn of the event loop, not for the
    // next batch.
    if (!m_sliceQueued && (m_eventsDone < m_pendingEvents.size() || m_shownRows < int(m_rows.size()) || budget == 0)) {
        m_sliceQueued = true;
        QTimer::singleShot(0, this, &WatchWindow::flush);
    }
    // Sent after every slice, the queued ones included.
    Q_EMIT flushed();
}
