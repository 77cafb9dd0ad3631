// The watch window's timeline on its own (offscreen, no sockets): the state
// of a row at a time, its online share, the colours a paint puts where (a
// pixel holding several changes in the flapping colour, nothing before a
// row's first change or after the present), the hover's text, and zooming
// and scrolling, a view of the present following it.
#include <QtTest>

#include "gui/watchwindow/watchtimeline.h"

#include <QScrollBar>

namespace {

constexpr qint64 T0 = 1'800'000'000'000; // a fixed moment, in ms since 1970
constexpr qint64 Min = 60'000;

using State = WatchTimeline::State;

} // namespace

Q_DECLARE_METATYPE(WatchTimeline::State)

class TestWatchTimeline : public QObject
{
    Q_OBJECT

    // Row 0: online at T0, offline at +2 min, back at +3 min; row 1: online
    // at +1 min and flapping at +4 min; row 2: nothing yet.
    static void fill(WatchTimeline &t)
    {
        t.addRow(QStringLiteral("005  02:00:00:00:00:05"), QStringLiteral("02:00:00:00:00:05  ID 005"));
        t.addRow(QStringLiteral("012  02:00:00:00:00:0C"), QStringLiteral("02:00:00:00:00:0C  ID 012"));
        t.addRow(QStringLiteral("030  02:00:00:00:00:1E"), QStringLiteral("02:00:00:00:00:1E  ID 030"));
        t.setState(0, T0, WatchTimeline::Online);
        t.setState(0, T0 + 2 * Min, WatchTimeline::Offline);
        t.setState(0, T0 + 3 * Min, WatchTimeline::Online);
        t.setState(1, T0 + Min, WatchTimeline::Online);
        t.setState(1, T0 + 4 * Min, WatchTimeline::Flapping);
        t.setNow(T0 + 5 * Min);
    }

    // The colour painted at time `at` in the middle of row `row`.
    static QColor colourAt(WatchTimeline &t, int row, qint64 at)
    {
        const QImage image = t.viewport()->grab().toImage();
        const double perPixel = double(t.spanTo() - t.spanFrom()) / (t.viewport()->width() - t.timeAreaLeft());
        const int x = t.timeAreaLeft() + int((at - t.spanFrom()) / perPixel);
        return image.pixelColor(x, t.rowTop(row) + 6);
    }

private Q_SLOTS:
    void stateAt_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<bool>("known");
        QTest::addColumn<State>("state");
        QTest::newRow("before the first change") << 0 << T0 - 1 << false << WatchTimeline::Online;
        QTest::newRow("at the first change") << 0 << T0 << true << WatchTimeline::Online;
        QTest::newRow("just before going offline") << 0 << T0 + 2 * Min - 1 << true << WatchTimeline::Online;
        QTest::newRow("offline") << 0 << T0 + 2 * Min << true << WatchTimeline::Offline;
        QTest::newRow("back") << 0 << T0 + 3 * Min << true << WatchTimeline::Online;
        QTest::newRow("flapping") << 1 << T0 + 4 * Min + 1 << true << WatchTimeline::Flapping;
        QTest::newRow("a row without changes") << 2 << T0 + 4 * Min << false << WatchTimeline::Online;
    }

    void stateAt()
    {
        QFETCH(int, row);
        QFETCH(qint64, at);
        QFETCH(bool, known);
        QFETCH(State, state);
        WatchTimeline t;
        fill(t);
        State found = WatchTimeline::Offline;
        QCOMPARE(t.stateAt(row, at, &found), known);
        if (known)
            QCOMPARE(int(found), int(state));
    }

    void upShare()
    {
        WatchTimeline t;
        fill(t);
        // Row 0: 5 minutes watched, one of them offline; row 1: always up
        // (flapping counts as up); row 2: nothing.
        QCOMPARE(t.upShare(0), 0.8);
        QCOMPARE(t.upShare(1), 1.0);
        QCOMPARE(t.upShare(2), -1.0);
        // A change to the same state is no change; a time that goes back
        // counts as the row's last.
        t.setState(0, T0 + 4 * Min, WatchTimeline::Online);
        t.setState(0, T0 + Min, WatchTimeline::Offline); // at +3 min, its last change
        QCOMPARE(t.upShare(0), 0.4);
        State s;
        QVERIFY(t.stateAt(0, T0 + 3 * Min, &s));
        QCOMPARE(int(s), int(WatchTimeline::Offline));
    }

    void paint_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QColor>("colour"); // invalid: the background
        QTest::newRow("online") << 0 << T0 + Min << WatchTimeline::stateColor(WatchTimeline::Online);
        QTest::newRow("offline") << 0 << T0 + 150'000 << WatchTimeline::stateColor(WatchTimeline::Offline);
        QTest::newRow("back") << 0 << T0 + 210'000 << WatchTimeline::stateColor(WatchTimeline::Online);
        QTest::newRow("flapping") << 1 << T0 + 270'000 << WatchTimeline::stateColor(WatchTimeline::Flapping);
        QTest::newRow("before its first change") << 1 << T0 + 30'000 << QColor();
        QTest::newRow("a row without changes") << 2 << T0 + 90'000 << QColor();
    }

    void paint()
    {
        QFETCH(int, row);
        QFETCH(qint64, at);
        QFETCH(QColor, colour);
        WatchTimeline t;
        t.resize(900, 300);
        t.show();
        fill(t);
        t.setSpan(T0 - Min, T0 + 5 * Min);
        const QColor found = colourAt(t, row, at);
        if (colour.isValid())
            QCOMPARE(found, colour);
        else
            QCOMPARE(found, t.palette().color(QPalette::Base));
    }

    // Changes closer together than a pixel: that pixel in the flapping
    // colour, the state after them beyond it, however many there are.
    void changesWithinAPixel_data()
    {
        QTest::addColumn<int>("changes");
        QTest::newRow("two") << 2;
        QTest::newRow("many") << 1001;
    }

    void changesWithinAPixel()
    {
        QFETCH(int, changes);
        WatchTimeline t;
        t.resize(900, 300);
        t.show();
        t.addRow(QStringLiteral("row"), QStringLiteral("tip"));
        t.setState(0, T0, WatchTimeline::Online);
        // 1 ms apart from +2 min on, ending offline for an odd count.
        for (int i = 0; i < changes; ++i)
            t.setState(0, T0 + 2 * Min + i, i % 2 == 0 ? WatchTimeline::Offline : WatchTimeline::Online);
        t.setNow(T0 + 10 * Min);
        t.setSpan(T0, T0 + 10 * Min); // over 500 ms a pixel
        QCOMPARE(colourAt(t, 0, T0 + 2 * Min), WatchTimeline::stateColor(WatchTimeline::Flapping));
        const State after = changes % 2 == 1 ? WatchTimeline::Offline : WatchTimeline::Online;
        QCOMPARE(colourAt(t, 0, T0 + 3 * Min), WatchTimeline::stateColor(after));
        QCOMPARE(colourAt(t, 0, T0 + Min), WatchTimeline::stateColor(WatchTimeline::Online));
    }

    void hover()
    {
        WatchTimeline t;
        t.resize(900, 300);
        t.show();
        fill(t);
        t.setSpan(T0 - Min, T0 + 5 * Min);
        const double perPixel = double(t.spanTo() - t.spanFrom()) / (t.viewport()->width() - t.timeAreaLeft());
        const QPoint offline(t.timeAreaLeft() + int((150'000 + Min) / perPixel), t.rowTop(0) + 4);
        const QString text = t.hoverText(offline);
        QVERIFY2(text.startsWith(QStringLiteral("02:00:00:00:00:05  ID 005\n")), qPrintable(text));
        QVERIFY2(
            text.contains(QDateTime::fromMSecsSinceEpoch(t.timeAt(offline.x())).toString(QStringLiteral("HH:mm:ss"))),
            qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("离线")), qPrintable(text));
        // Off the rows, on the labels or below the last row: nothing.
        QVERIFY(t.hoverText(QPoint(5, t.rowTop(0) + 4)).isEmpty());
        QVERIFY(t.hoverText(QPoint(offline.x(), t.rowTop(3) + 4)).isEmpty());
    }

    void zoomAndScroll()
    {
        WatchTimeline t;
        t.resize(900, 300);
        t.show();
        fill(t);
        // A view of the present follows it, zoomed too.
        t.setSpan(T0, T0 + 5 * Min);
        t.setNow(T0 + 6 * Min);
        QCOMPARE(t.spanTo(), T0 + 6 * Min);
        t.zoom(0.5, T0 + 5 * Min);
        QCOMPARE(t.spanTo(), T0 + 6 * Min);
        QCOMPARE(t.spanTo() - t.spanFrom(), 150'000);
        // A view of the past stays; a zoom keeps the time under the pointer.
        t.setSpan(T0, T0 + 2 * Min);
        t.setNow(T0 + 7 * Min);
        QCOMPARE(t.spanFrom(), T0);
        t.zoom(2.0, T0 + Min);
        QCOMPARE(t.spanFrom(), T0 - Min);
        QCOMPARE(t.spanTo(), T0 + 3 * Min);
        // The span is kept between 10 s and 31 days.
        t.zoom(1e-6, T0);
        QCOMPARE(t.spanTo() - t.spanFrom(), 10'000);
        // Shift+wheel and the horizontal bar move the time; the bar's end is the present.
        const qint64 from = t.spanFrom();
        QWheelEvent back(QPointF(400, 100), QPointF(400, 100), QPoint(), QPoint(0, 120), Qt::NoButton,
            Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(t.viewport(), &back);
        QCOMPARE(t.spanFrom(), from - 1000);
        t.horizontalScrollBar()->setValue(t.horizontalScrollBar()->maximum());
        QCOMPARE(t.spanTo(), t.now());
        // Rows scroll with the vertical bar.
        for (int i = 0; i < 100; ++i)
            t.addRow(QString::number(i), QString::number(i));
        t.setNow(T0 + 8 * Min);
        t.scrollToRow(50);
        QCOMPARE(t.firstVisibleRow(), 50);
        QVERIFY(t.hoverText(QPoint(t.timeAreaLeft() + 10, t.rowTop(50) + 2)).startsWith(QStringLiteral("47\n")));
    }
};

QTEST_MAIN(TestWatchTimeline)
#include "tst_watchtimeline.moc"
