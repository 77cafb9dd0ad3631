// How the watch window keeps answering while it watches a large site: N
// simulated terminals (default 10,000) answer every cycle of the window's
// watch, in the namespace rig. Measured from outside the slots
// (bench::PingMeter, a thread that asks the GUI thread every 5 ms): the
// longest freeze from "开始监视" until the terminals table shows every
// terminal online, and the longest over the following seconds of steady
// watching (every reply a last-reply time to write, the timeline
// following the present); beside them the time until every terminal shows,
// and the resident memory the watch added.
//
//   QT_QPA_PLATFORM=offscreen QUENZAL_TOOLS_DIR=$PWD/build/tools
//   QT_LOGGING_RULES="quenzal.*.debug=false"
//       tests/netns/run-in-netns.sh build/bench/gui/bench_watchwindow [terminals] [seconds] [interval ms]
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>

#include "benchcommon.h"
#include "gui/mainwindow/toolforkx.h"
#include "gui/watchwindow/watchwindow.h"
#include "netnsrig.h"
#include "ui_toolforkx.h"

namespace {

int onlineRows(QTableWidget *table)
{
    const QString online = WatchWindow::stateText(0);
    int n = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        QTableWidgetItem *item = table->item(r, WatchWindow::TermState);
        n += item && item->text() == online;
    }
    return n;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (!testrig::inTestNetns()) {
        std::fprintf(stderr, "%s\n", testrig::notInNetnsReason());
        return 77;
    }
    const QList<int> sizes = bench::sizesFromArguments(argc, argv, { 10000, 20, 2000 });
    const int terminals = sizes.value(0, 10000);
    const int seconds = sizes.value(1, 20);
    const int intervalMs = sizes.value(2, 2000);

    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("fleet.conf"));
    if (!bench::writeShuffledFleet(terminals, config)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(config));
        return 1;
    }
    auto sim = testrig::startInTerminalNetns(testrig::toolProgram(QStringLiteral("quenzal-terminal-sim")),
        { QStringLiteral("--config"), config, QStringLiteral("--log"), dir.filePath(QStringLiteral("sim.log")),
            QStringLiteral("--seconds"), QString::number(seconds + 120) });
    if (!testrig::waitForLine(*sim, "ready", 60000)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }

    ToolForKX main;
    main.show();
    main.form()->actionWatch->trigger();
    auto *window = main.findChild<WatchWindow *>();
    window->findChild<QDoubleSpinBox *>(QStringLiteral("spinBox_WatchInterval"))->setValue(intervalMs / 1000.0);
    auto *table = window->findChild<QTableWidget *>(QStringLiteral("tableWidget_WatchTerminals"));
    bench::settle(300);

    const long kibBefore = bench::residentKib();
    bench::PingMeter start(5);
    start.start();
    QElapsedTimer clock;
    clock.start();
    window->findChild<QPushButton *>(QStringLiteral("but_WatchStart"))->click();
    qint64 shownMs = -1;
    QObject::connect(window, &WatchWindow::flushed, &app, [&] {
        if (shownMs < 0 && table->rowCount() == terminals && onlineRows(table) == terminals)
            shownMs = clock.elapsed();
    });
    while (shownMs < 0 && clock.elapsed() < 60000)
        bench::settle(50);
    start.stop();

    bench::PingMeter steady(5);
    steady.start();
    bench::settle(seconds * 1000);
    steady.stop();
    const long kibAfter = bench::residentKib();
    const int online = onlineRows(table);
    window->stop();

    std::printf("%d terminals, interval %d ms: all shown online after %lld ms; longest freeze %.1f ms until "
                "then, %.1f ms over %d s of watching (%d online at the end); +%ld KiB resident\n",
        terminals, intervalMs, shownMs, start.longestNs() / 1e6, steady.longestNs() / 1e6, seconds, online,
        kibAfter - kibBefore);
    return shownMs < 0 ? 1 : 0;
}
