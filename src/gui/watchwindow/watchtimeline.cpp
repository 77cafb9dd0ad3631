// The timeline's rows, their paint and the user's scrolling and zooming.
#include "gui/watchwindow/watchtimeline.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Bounds of the visible span: setSpan and zoom clamp every span to between ten seconds and 31
// days.
constexpr qint64 MinSpanMs = 10 * 1000;
constexpr qint64 MaxSpanMs = 31LL * 24 * 3600 * 1000;
// The span setNow opens with when none is set yet: ten minutes ending at the present.
constexpr qint64 DefaultSpanMs = 10 * 60 * 1000;
// The horizontal bar counts in these steps, so a month fits an int.
constexpr qint64 BarStepMs = 100;

// Tick steps of the axis, the first that leaves room for a label.
constexpr qint64 TickSteps[] = { 1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000, 600000, 900000, 1800000,
    3600000, 7200000, 10800000, 21600000, 43200000, 86400000 };

// Formats epoch milliseconds in local time, with the date for the hover text and without it for
// the axis labels.
QString timeText(qint64 ms, bool withDate)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
    return t.toString(withDate ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("HH:mm:ss"));
}

// Flapping, and any value outside the three named states, falls through to the last name;
// stateColor chooses its colours the same way.
QString stateName(WatchTimeline::State state)
{
    switch (state) {
    case WatchTimeline::Online:
        return WatchTimeline::tr("在线");
    case WatchTimeline::Offline:
        return WatchTimeline::tr("离线");
    case WatchTimeline::Flapping:
        break;
    }
    return WatchTimeline::tr("抖动");
}

} // namespace

WatchTimeline::WatchTimeline(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("widget_WatchTimeline"));
    viewport()->setMouseTracking(true);
    // paintEvent fills the whole viewport itself, so Qt need not erase it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // A row is one text line plus 4 pixels and the axis one line plus 8, both taken from the
    // widget's font.
    m_rowHeight = fontMetrics().height() + 4;
    m_axisHeight = fontMetrics().height() + 8;
    // The label column is as wide as a sample label plus 12 pixels of margin; longer labels are
    // elided in paintEvent.
    m_labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("000  02:00:00:00:00:00")) + 12;
    horizontalScrollBar()->setSingleStep(10);
    verticalScrollBar()->setSingleStep(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // At least the axis and six rows stay visible.
    setMinimumHeight(m_axisHeight + 6 * m_rowHeight);
    setToolTip(QString()); // the hover's text is set per position
}

QColor WatchTimeline::stateColor(State state)
{
    switch (state) {
    case Online:
        return QColor(0x43, 0xa0, 0x47);
    case Offline:
        return QColor(0xe5, 0x39, 0x35);
    case Flapping:
        break;
    }
    return QColor(0xff, 0xb3, 0x00);
}

int WatchTimeline::addRow(const QString &label, const QString &tip)
{
    // The returned index is what setRowText, setState, stateAt and upShare take; the scroll ranges
    // are refreshed lazily, at the next setNow or paint.
    m_rows.push_back(Row { label, tip, {}, 0 });
    m_barsStale = true; // set at the next setNow() or paint
    return int(m_rows.size()) - 1;
}

void WatchTimeline::setRowText(int row, const QString &label, const QString &tip)
{
    if (row < 0 || row >= rowCount())
        return;
    m_rows[size_t(row)].label = label;
    m_rows[size_t(row)].tip = tip;
}

void WatchTimeline::clear()
{
    // Forgets all rows and the earliest mark and resumes following the present; m_now is kept, so
    // the present never goes back.
    m_rows.clear();
    m_first = -1;
    m_follow = true;
    updateScrollBars();
    viewport()->update();
}

void WatchTimeline::setState(int row, qint64 timeMs, State state)
{
    if (row < 0 || row >= rowCount())
        return;
    // Marks pack time and state into one number (time shifted left two bits, state in the low
    // bits), so marks in time order also compare in order as numbers. A time earlier than the
    // row's last mark is moved up to it, and repeating the current state adds nothing.
    Row &r = m_rows[size_t(row)];
    if (!r.marks.empty()) {
        const qint64 last = r.marks.back();
        timeMs = std::max(timeMs, markTime(last));
        if (markState(last) == state)
            return;
        // upMs sums the time spent in any state but Offline, so Flapping counts as up. Example:
        // Online at 0, then Offline at 60000, adds 60000.
        if (markState(last) != Offline)
            r.upMs += timeMs - markTime(last);
    }
    r.marks.push_back(timeMs << 2 | state);
    // m_first is the earliest mark of any row; it widens the horizontal scroll range, hence the
    // stale bars.
    if (m_first < 0 || timeMs < m_first) {
        m_first = timeMs;
        m_barsStale = true;
    }
}

bool WatchTimeline::stateAt(int row, qint64 timeMs, State *state) const
{
    if (row < 0 || row >= rowCount())
        return false;
    const std::vector<qint64> &marks = m_rows[size_t(row)].marks;
    // The first mark after timeMs (every state of that millisecond before it).
    const auto after = std::upper_bound(marks.begin(), marks.end(), timeMs << 2 | 3);
    // No mark at or before timeMs: the row has no state yet, false is returned and *state is left
    // untouched.
    if (after == marks.begin())
        return false;
    *state = markState(*(after - 1));
    return true;
}

double WatchTimeline::upShare(int row) const
{
    // The share of time not Offline from the row's first mark to the present, or to its last mark
    // if that is later; -1 for a bad row or one without marks. Example: Online at 0, Offline at
    // 60000, now 100000: up is 60000, share 0.6.
    if (row < 0 || row >= rowCount() || m_rows[size_t(row)].marks.empty())
        return -1;
    const Row &r = m_rows[size_t(row)];
    const qint64 start = markTime(r.marks.front());
    const qint64 last = markTime(r.marks.back());
    const qint64 end = std::max(m_now, last);
    // The marks and the present are one instant: the share is all or nothing by the last state.
    if (end <= start)
        return markState(r.marks.back()) == Offline ? 0.0 : 1.0;
    const qint64 up = r.upMs + (markState(r.marks.back()) != Offline ? end - last : 0);
    return double(up) / double(end - start);
}

void WatchTimeline::setNow(qint64 timeMs)
{
    // m_now only moves forward. Without a span yet the view opens on the last ten minutes; while
    // following it slides to end at now with its width kept; otherwise only the scroll range
    // grows.
    m_now = std::max(m_now, timeMs);
    if (m_to <= m_from)
        setSpan(m_now - DefaultSpanMs, m_now);
    else if (m_follow)
        setSpan(m_now - (m_to - m_from), m_now);
    else
        updateScrollBars();
    viewport()->update();
}

void WatchTimeline::setSpan(qint64 fromMs, qint64 toMs)
{
    const qint64 span = std::clamp(toMs - fromMs, MinSpanMs, MaxSpanMs);
    m_from = fromMs;
    m_to = fromMs + span;
    // Showing the present (or beyond it) follows it.
    m_follow = m_to >= m_now;
    if (m_follow) {
        m_to = m_now;
        m_from = m_now - span;
    }
    updateScrollBars();
    viewport()->update();
}

void WatchTimeline::zoom(double factor, qint64 aroundMs)
{
    if (m_to <= m_from || factor <= 0)
        return;
    const double span = double(m_to - m_from) * factor;
    const double clamped = std::clamp(span, double(MinSpanMs), double(MaxSpanMs));
    // aroundMs keeps its fraction of the width. Example: span 600000, factor 0.5, aroundMs three
    // quarters across: the new span of 300000 starts 225000 before aroundMs.
    const double share = double(aroundMs - m_from) / double(m_to - m_from);
    const qint64 from = aroundMs - qint64(share * clamped);
    const bool follow = m_follow;
    setSpan(from, from + qint64(clamped));
    if (follow && !m_follow)
        setSpan(m_now - qint64(clamped), m_now); // zooming a live view keeps it live
}

void WatchTimeline::scrollToRow(int row)
{
    verticalScrollBar()->setValue(row);
}

int WatchTimeline::firstVisibleRow() const
{
    // The vertical bar counts whole rows, so its value is the index of the top row.
    return verticalScrollBar()->value();
}

int WatchTimeline::visibleRowCount() const
{
    // Rows that fit fully below the axis, at least one; this is also the vertical page step.
    return std::max(1, (viewport()->height() - m_axisHeight) / m_rowHeight);
}

int WatchTimeline::rowTop(int row) const
{
    return m_axisHeight + (row - firstVisibleRow()) * m_rowHeight;
}

double WatchTimeline::msPerPixel() const
{
    // The plot is the viewport minus the label column; width and span are held at 1 or more so the
    // division never sees zero.
    const int width = std::max(1, viewport()->width() - m_labelWidth);
    return double(std::max<qint64>(1, m_to - m_from)) / width;
}

qint64 WatchTimeline::timeAt(int x) const
{
    // floor makes pixel x cover [timeAt(x), timeAt(x + 1)), matching the column lambda in
    // paintEvent.
    return m_from + qint64(std::floor((x - m_labelWidth) * msPerPixel()));
}

qint64 WatchTimeline::firstTime() const
{
    // The earliest mark, or now when there is none; the horizontal scroll range starts here.
    return m_first < 0 ? m_now : std::min(m_first, m_now);
}

void WatchTimeline::updateScrollBars()
{
    m_barsStale = false;
    // m_settingBars keeps scrollContentsBy from reacting to the bar changes made here.
    m_settingBars = true;
    const int visible = visibleRowCount();
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setRange(0, std::max(0, rowCount() - visible));
    const qint64 span = m_to - m_from;
    // The horizontal bar runs in 100 ms steps from the earlier of first mark and window start to
    // the later of now and window end, one page being the window. Example: an hour of history, a
    // 10 minute window ending now: range 0 to 30000, value 30000, its maximum.
    const qint64 first = std::min(firstTime(), m_from);
    const qint64 last = std::max(m_now, m_to);
    horizontalScrollBar()->setPageStep(int(std::max<qint64>(1, span / BarStepMs)));
    horizontalScrollBar()->setRange(0, int(std::max<qint64>(0, (last - span - first) / BarStepMs)));
    horizontalScrollBar()->setValue(int((m_from - first) / BarStepMs));
    m_settingBars = false;
}

void WatchTimeline::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dy)
    if (!m_settingBars && dx != 0) {
        const qint64 first = std::min(firstTime(), m_from);
        const qint64 from = first + qint64(horizontalScrollBar()->value()) * BarStepMs;
        const qint64 span = m_to - m_from;
        // The bar at its end is the present.
        if (horizontalScrollBar()->value() == horizontalScrollBar()->maximum())
            setSpan(m_now - span, m_now);
        else
            setSpan(from, from + span);
    }
    viewport()->update();
}

void WatchTimeline::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void WatchTimeline::paintAxis(QPainter &p, int width) const
{
    const double perPixel = msPerPixel();
    // The smallest tick step whose pixel width leaves room for a label plus 24 pixels, else one
    // day. Example: 600000 ms over 600 pixels is 1000 ms per pixel; with a labelRoom of 80, one
    // minute gives 60 pixels and two minutes 120, so ticks are two minutes apart.
    qint64 step = TickSteps[std::size(TickSteps) - 1];
    const int labelRoom = p.fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 24;
    for (qint64 s : TickSteps) {
        if (s / perPixel >= labelRoom) {
            step = s;
            break;
        }
    }
    // Ticks on whole steps of local time.
    const qint64 offset = qint64(QDateTime::fromMSecsSinceEpoch(m_from).offsetFromUtc()) * 1000;
    // Steps are counted in local time by m_from's UTC offset, so hour ticks fall on local hours;
    // the first tick is the first whole step strictly after m_from.
    qint64 tick = ((m_from + offset) / step + 1) * step - offset;
    p.setPen(palette().color(QPalette::Mid));
    const int bottom = viewport()->height();
    for (; tick < m_to; tick += step) {
        const int x = m_labelWidth + int((tick - m_from) / perPixel);
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(x, m_axisHeight - 4, x, bottom);
        p.setPen(palette().color(QPalette::WindowText));
        const QString text = timeText(tick, false);
        const int w = p.fontMetrics().horizontalAdvance(text);
        // A label that would cross into the label column or past the right edge is skipped; its
        // tick line is still drawn.
        if (x - w / 2 > m_labelWidth && x + w / 2 < width)
            p.drawText(x - w / 2, m_axisHeight - 7, text);
    }
}

void WatchTimeline::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    if (m_barsStale)
        updateScrollBars();
    QPainter p(viewport());
    const int width = viewport()->width();
    const int height = viewport()->height();
    p.fillRect(0, 0, width, height, palette().color(QPalette::Base));
    p.fillRect(0, 0, m_labelWidth, height, palette().color(QPalette::AlternateBase));
    if (m_to <= m_from)
        return;
    paintAxis(p, width);

    const double perPixel = msPerPixel();
    const int first = firstVisibleRow();
    // One row more than fits, for the partly visible row at the bottom.
    const int last = std::min(rowCount(), first + visibleRowCount() + 1);
    const int barHeight = m_rowHeight - 3;
    // Pixel column of a time; the column holds [timeAt(x), timeAt(x + 1)).
    auto column = [&](qint64 t) { return m_labelWidth + qint64(std::floor(double(t - m_from) / perPixel)); };
    // Bars stop after the pixel column holding now, so the future stays empty.
    const qint64 right = std::min<qint64>(width, column(m_now) + 1);
    // Bars are collected per state and drawn with one drawRects call per colour.
    std::vector<QRect> rects[3];
    p.setPen(palette().color(QPalette::WindowText));
    for (int r = first; r < last; ++r) {
        const Row &row = m_rows[size_t(r)];
        const int y = rowTop(r);
        p.drawText(QRect(4, y, m_labelWidth - 8, m_rowHeight), Qt::AlignVCenter | Qt::AlignLeft,
            p.fontMetrics().elidedText(row.label, Qt::ElideRight, m_labelWidth - 8));
        const std::vector<qint64> &marks = row.marks;
        if (marks.empty())
            continue;
        const int barTop = y + 1;
        // The last change at or before the left edge, else the first.
        auto it = std::upper_bound(marks.begin(), marks.end(), m_from << 2 | 3);
        qint64 x = m_labelWidth;
        // No change at or before the left edge: the bar starts at the first mark's column, never
        // inside the label column; otherwise it starts with the change in force at the edge.
        if (it == marks.begin())
            x = std::max<qint64>(m_labelWidth, column(markTime(*it)));
        else
            --it;
        while (x < right && it != marks.end()) {
            const auto next = it + 1;
            // A segment runs to the column of the next change, or up to right after the last
            // change.
            const qint64 end = next == marks.end() ? right : std::min(right, column(markTime(*next)));
            if (end > x) {
                rects[markState(*it)].push_back(QRect(int(x), barTop, int(end - x), barHeight));
                x = end;
                it = next;
                continue;
            }
            // More than one change within column x: the last one before the
            // next column carries on, the column itself shows the flapping.
            const qint64 nextColumnTime = m_from + qint64(std::ceil(double(x + 1 - m_labelWidth) * perPixel));
            // lower_bound finds the first mark at or after the next column's start, so lastIn - 1
            // is the last change within column x; it lies at or past next, so the loop always
            // advances. Example: 1000 ms per pixel, x at the column of 2000, marks Online 2000,
            // Offline 2300, Online 2700: that column is drawn flapping and Online carries on from
            // the next.
            auto lastIn = std::lower_bound(next, marks.end(), nextColumnTime << 2);
            rects[Flapping].push_back(QRect(int(x), barTop, 1, barHeight));
            it = lastIn - 1;
            ++x;
        }
    }
    p.setPen(Qt::NoPen);
    // The three states index rects directly, one brush per state.
    for (int s = 0; s < 3; ++s) {
        if (rects[s].empty())
            continue;
        p.setBrush(stateColor(State(s)));
        p.drawRects(rects[s].data(), int(rects[s].size()));
    }
    // The present.
    if (right > m_labelWidth && right <= width) {
        p.setPen(palette().color(QPalette::Highlight));
        p.drawLine(int(right), m_axisHeight - 4, int(right), height);
    }
}

QString WatchTimeline::hoverText(const QPoint &pos) const
{
    // The row comes from the offset below the axis and the time from x; a state is named only for
    // times up to now at or after the row's first mark.
    if (pos.x() < m_labelWidth || pos.y() < m_axisHeight || m_to <= m_from)
        return QString();
    const int row = firstVisibleRow() + (pos.y() - m_axisHeight) / m_rowHeight;
    if (row < 0 || row >= rowCount())
        return QString();
    const qint64 t = timeAt(pos.x());
    const Row &r = m_rows[size_t(row)];
    QString text = r.tip + QLatin1Char('\n') + timeText(t, true);
    State state;
    if (t <= m_now && stateAt(row, t, &state))
        text += QStringLiteral("  ") + stateName(state);
    return text;
}

bool WatchTimeline::viewportEvent(QEvent *event)
{
    // Tooltips are answered here per position; returning true stops the default tooltip, and an
    // empty text hides one already shown.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = hoverText(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void WatchTimeline::wheelEvent(QWheelEvent *event)
{
    // Whole notches of 120 eighths of a degree; a delta under one notch goes to the default
    // handler.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl zooms about the time under the pointer, each forward notch making the span 0.8
        // times as long.
        zoom(std::pow(0.8, steps), timeAt(int(event->position().x())));
    } else if (event->modifiers() & Qt::ShiftModifier) {
        // Shift pans by a tenth of the span per notch, forward notches towards earlier times; a
        // plain wheel scrolls three rows per notch.
        const qint64 shift = (m_to - m_from) / 10 * -steps;
        setSpan(m_from + shift, m_to + shift);
    } else {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - steps * 3);
    }
    event->accept();
}

void WatchTimeline::mousePressEvent(QMouseEvent *event)
{
    // Records where a left drag started and the window start then; m_dragSpanFrom at -1 means no
    // drag runs.
    if (event->button() == Qt::LeftButton) {
        m_dragFrom = event->pos();
        m_dragSpanFrom = m_from;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void WatchTimeline::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && m_dragSpanFrom >= 0) {
        // Dragging right moves the window back in time by the pointer's travel at the current
        // scale; the width is kept.
        const qint64 shift = qint64((m_dragFrom.x() - event->pos().x()) * msPerPixel());
        const qint64 span = m_to - m_from;
        setSpan(m_dragSpanFrom + shift, m_dragSpanFrom + shift + span);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void WatchTimeline::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragSpanFrom = -1;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void WatchTimeline::keyPressEvent(QKeyEvent *event)
{
    // Plus or equals halves the span and minus doubles it, both around the middle; End jumps to
    // the present with the width kept. Other keys go to the base class.
    const qint64 middle = m_from + (m_to - m_from) / 2;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(0.5, middle);
        break;
    case Qt::Key_Minus:
        zoom(2.0, middle);
        break;
    case Qt::Key_End:
        setSpan(m_now - (m_to - m_from), m_now);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}
