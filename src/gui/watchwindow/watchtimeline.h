#pragma once
// The watch window's timeline: one row per terminal along a time axis, its
// online, offline and flapping spans in three colours.
//
// A row keeps only the moments its state changed (time and state packed in
// one 64-bit word), so a day of a site of 10,000 terminals is a few hundred
// kilobytes; a row is drawn from its first change to the present. A paint
// draws only the rows in view and, in each, only the changes within the
// shown span (found by binary search); where several changes fall into one
// pixel, that pixel is drawn in the flapping colour. The user scrolls the
// rows with the wheel or the vertical bar, the time with Shift+wheel, the
// horizontal bar or by dragging, and zooms the time with Ctrl+wheel or
// +/-; hovering shows the terminal, the time and its state then. A view
// that shows the present follows it.
#include <QAbstractScrollArea>
#include <QColor>
#include <QString>

#include <vector>

class WatchTimeline : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum State : quint8 { Online, Offline, Flapping };

    explicit WatchTimeline(QWidget *parent = nullptr);

    static QColor stateColor(State state);

    // A row at the bottom; its index. `label` is drawn at its left, `tip`
    // is the hover's name of the terminal.
    int addRow(const QString &label, const QString &tip);
    void setRowText(int row, const QString &label, const QString &tip);
    int rowCount() const { return int(m_rows.size()); }
    // No rows, no span shown.
    void clear();
    // The row has `state` from `timeMs` on. Times of a row do not go back:
    // an earlier time counts as the row's last.
    void setState(int row, qint64 timeMs, State state);
    // The state at `timeMs`; false before the row's first change.
    bool stateAt(int row, qint64 timeMs, State *state) const;
    // The share of the time from the row's first change to the present it
    // was not offline (0 to 1); -1 for a row without changes.
    double upShare(int row) const;

    // The present: rows end here. Also repaints.
    void setNow(qint64 timeMs);
    qint64 now() const { return m_now; }

    // The shown span, milliseconds since 1970 UTC.
    void setSpan(qint64 fromMs, qint64 toMs);
    qint64 spanFrom() const { return m_from; }
    qint64 spanTo() const { return m_to; }
    // Shows `factor` times the span, `aroundMs` staying where it is.
    void zoom(double factor, qint64 aroundMs);
    // The first row in view.
    void scrollToRow(int row);
    int firstVisibleRow() const;
    int visibleRowCount() const;

    // What hovering at `pos` (viewport coordinates) shows: the terminal,
    // the time and its state then; empty off the rows.
    QString hoverText(const QPoint &pos) const;
    // The time at the horizontal position `x` of the viewport.
    qint64 timeAt(int x) const;
    int timeAreaLeft() const { return m_labelWidth; }
    int rowTop(int row) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Row
    {
        QString label;
        QString tip;
        std::vector<qint64> marks; // time << 2 | state, times not decreasing
        qint64 upMs = 0; // time not offline up to the last mark
    };

    static qint64 markTime(qint64 mark) { return mark >> 2; }
    static State markState(qint64 mark) { return State(mark & 3); }
    double msPerPixel() const;
    qint64 firstTime() const;
    void updateScrollBars();
    void paintAxis(class QPainter &p, int width) const;

    std::vector<Row> m_rows;
    qint64 m_first = -1; // the earliest change of any row
    qint64 m_now = 0;
    qint64 m_from = 0;
    qint64 m_to = 0;
    bool m_follow = true; // the span ends at the present and moves with it
    bool m_settingBars = false;
    bool m_barsStale = false; // rows or the first time changed since the bars were set
    int m_labelWidth = 180;
    int m_axisHeight = 22;
    int m_rowHeight = 16;
    QPoint m_dragFrom;
    qint64 m_dragSpanFrom = -1;
};
