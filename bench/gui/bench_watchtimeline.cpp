// How long the watch window's timeline takes to paint a day of a large site:
// N terminals (default 10,000) with 24 hours of history each, the widget
// shown (offscreen or under Xvfb) at the watch window's size and at a full
// screen, each view painted again and again with repaint(), which paints at
// once; the figure is the median and the slowest of the paints.
//
// The history: most terminals go offline a few times a day (6 outages on
// average, a few minutes each); one in twenty is flaky, offline and back
// every 20 to 120 s all day (about 1,200 changes), and one in fifty goes
// through two hours of flapping. The flaky ones are spread among the others,
// so every view holds some. Views: the whole day, the last 10 minutes (the
// live view a watch opens with), one hour at midday, each at the top rows
// and at the middle of the list.
//
//   QT_QPA_PLATFORM=offscreen bench_watchtimeline [terminals] [paints]
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "benchcommon.h"
#include "gui/watchwindow/watchtimeline.h"

namespace {

constexpr qint64 HourMs = 3600LL * 1000;
constexpr qint64 DayMs = 24 * HourMs;

// A day of changes for row `r`; returns how many were set.
qint64 fillRow(WatchTimeline &t, int r, qint64 from, QRandomGenerator &random)
{
    qint64 marks = 0;
    auto set = [&](qint64 at, WatchTimeline::State s) {
        t.setState(r, at, s);
        ++marks;
    };
    set(from, WatchTimeline::Online);
    if (r % 20 == 7) {
        // Flaky all day.
        bool online = true;
        for (qint64 at = from + random.bounded(120000); at < from + DayMs; at += 20000 + random.bounded(100000)) {
            online = !online;
            set(at, online ? WatchTimeline::Online : WatchTimeline::Offline);
        }
        return marks;
    }
    if (r % 50 == 13) {
        const qint64 start = from + random.bounded(int(20 * HourMs / 1000)) * 1000LL;
        set(start, WatchTimeline::Flapping);
        set(start + 2 * HourMs, WatchTimeline::Online);
    }
    const int outages = int(random.bounded(13)); // 0 to 12, 6 on average
    std::vector<qint64> starts;
    for (int i = 0; i < outages; ++i)
        starts.push_back(from + qint64(random.bounded(int(DayMs / 1000))) * 1000);
    std::sort(starts.begin(), starts.end());
    qint64 last = from;
    for (qint64 s : starts) {
        if (s <= last)
            continue;
        const qint64 back = s + 60000 + random.bounded(600000);
        set(s, WatchTimeline::Offline);
        set(back, WatchTimeline::Online);
        last = back;
    }
    return marks;
}

struct Figures
{
    double medianMs;
    double slowestMs;
};

Figures paints(WatchTimeline &t, int count)
{
    std::vector<qint64> ns;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        clock.start();
        t.viewport()->repaint();
        ns.push_back(clock.nsecsElapsed());
    }
    std::sort(ns.begin(), ns.end());
    return Figures { ns[ns.size() / 2] / 1e6, ns.back() / 1e6 };
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QList<int> sizes = bench::sizesFromArguments(argc, argv, { 10000, 31 });
    const int terminals = sizes.value(0, 10000);
    const int count = sizes.value(1, 31);

    WatchTimeline timeline;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 from = now - DayMs;
    QRandomGenerator random(20261213);
    const long kibBefore = bench::residentKib();
    QElapsedTimer fill;
    fill.start();
    qint64 marks = 0;
    for (int r = 0; r < terminals; ++r) {
        timeline.addRow(
            QStringLiteral("%1  02:00:00:%2").arg(r % 1000, 3, 10, QLatin1Char('0')).arg(r, 8, 16, QLatin1Char('0')),
            QStringLiteral("terminal %1").arg(r));
        marks += fillRow(timeline, r, from, random);
    }
    timeline.setNow(now);
    const double fillMs = fill.nsecsElapsed() / 1e6;
    const long kibAfter = bench::residentKib();
    std::printf("platform %s; %d terminals, %lld changes in 24 h, filled in %.0f ms, +%ld KiB resident\n",
        qPrintable(QGuiApplication::platformName()), terminals, marks, fillMs, kibAfter - kibBefore);

    struct View
    {
        const char *name;
        qint64 from, to;
    };
    const View views[] = {
        { "whole day", from, now },
        { "last 10 min", now - 10 * 60000, now },
        { "1 h at midday", from + 12 * HourMs, from + 13 * HourMs },
    };
    const QSize sizesShown[] = { QSize(1280, 400), QSize(1920, 1080) };
    std::printf("%-14s %-10s %-8s %6s %12s %12s\n", "view", "size", "rows", "shown", "median ms", "slowest ms");
    for (const QSize &size : sizesShown) {
        timeline.resize(size);
        timeline.show();
        bench::settle(50);
        for (const View &v : views) {
            for (int top : { 0, terminals / 2 }) {
                timeline.setSpan(v.from, v.to);
                timeline.scrollToRow(top);
                const Figures f = paints(timeline, count);
                std::printf("%-14s %4dx%-5d %-8s %6d %12.2f %12.2f\n", v.name, size.width(), size.height(),
                    top == 0 ? "top" : "middle", timeline.visibleRowCount(), f.medianMs, f.slowestMs);
            }
        }
    }
    return 0;
}
