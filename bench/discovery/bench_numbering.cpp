// The two numbering passes on a large list, as a user has it: the list is
// filled by a LAN scan answered by the simulator over the namespace rig (the
// feed's rows, its header and its sort by ID), the window is shown, and the
// button is clicked. For N terminals (default 1000, 4000, 10000) and three
// sites:
//   - "pairs": IDs in pairs (001 001 002 002 ...), start number 0;
//   - "one ID": every terminal ID 1, as on a factory-fresh site;
//   - "one MAC": every terminal the same MAC (automatic MAC repair);
// it prints the rows renumbered, the time from the click to the pass shown
// and the longest freeze of the GUI thread around it (and during the scan
// that filled the list), measured from outside:
// a thread of its own asks the GUI thread for an answer every 5 ms (see
// bench::PingMeter). The terminals ignore the pass's packets, so that the
// simulator leaves the processors to the window.
//   QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="quenzal.*.debug=false"
//   QUENZAL_TOOLS_DIR=$PWD/build/tools
//   tests/netns/run-in-netns.sh build/bench/discovery/bench_numbering [N ...]
// (the three lines one command).
// BENCH_REPEAT=k runs each case k times and prints each run and the median;
// BENCH_TRACE names the events that held the GUI thread (tracingapplication.h).
#include "gui/mainwindow/toolforkx.h"
#include "benchcommon.h"
#include "tracingapplication.h"
#include "netnsrig.h"

#include "ui_toolforkx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

enum class Site { Pairs, OneId, OneMac };

// The fleet file of a site of n terminals, in random order (the scan's
// replies come in that order): distinct addresses 10.20.x.y.
bool writeFleet(Site site, int n, const QString &path)
{
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    // The terminals take no command: the pass's packets cost the simulator
    // nothing, and the measure is the window's alone.
    QByteArray fleet = "firmware = 545\nmask = 255.255.0.0\nlink = 1\nignorecommands = 1\n";
    for (const int i : order) {
        const int host = i + 1;
        const int id = site == Site::Pairs ? 1 + i / 2 : (site == Site::OneId ? 1 : 1 + i);
        const int mac = site == Site::OneMac ? 1 : host;
        fleet += "[terminal]\nid = " + QByteArray::number(id) + "\nip = 10.20." + QByteArray::number(host / 250) + '.'
            + QByteArray::number(host % 250 + 1) + "\nmac = 02:00:00:00:" + QByteArray::number((mac >> 8) & 0xFF, 16)
            + ':' + QByteArray::number(mac & 0xFF, 16) + '\n';
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(fleet) == fleet.size();
}

// Whether the rows are in ascending order of `column`, looked at on about
// 256 rows spread over the list.
bool sortedBy(QTreeWidget *list, int column)
{
    const int n = list->topLevelItemCount();
    const int step = qMax(1, n / 256);
    for (int i = step; i < n; i += step) {
        if (list->topLevelItem(i)->text(column) < list->topLevelItem(i - step)->text(column))
            return false;
    }
    return true;
}

struct Result
{
    int rows = 0;
    int renumbered = 0;
    int distinct = 0; // distinct IDs (MACs for the MAC pass) after the pass
    double scanFreezeMs = -1; // the scan that filled the list (the feed's rows, colours, fit and sort)
    double passMs = -1;
    double freezeMs = -1;
};

QStringList rowKeys(QTreeWidget *list)
{
    QStringList keys;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        keys << item->text(1) + QLatin1Char('|') + item->text(0) + QLatin1Char('|') + item->text(4);
    }
    return keys;
}

Result run(Site site, int n, const QTemporaryDir &dir)
{
    Result r;
    const QString config = dir.filePath(QStringLiteral("site-%1-%2.conf").arg(int(site)).arg(n));
    if (!writeFleet(site, n, config)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(config));
        return r;
    }
    std::unique_ptr<QProcess> sim = testrig::startInTerminalNetns(
        testrig::toolProgram(QStringLiteral("quenzal-terminal-sim")),
        { QStringLiteral("--config"), config, QStringLiteral("--log"), dir.filePath(QStringLiteral("sim.log")),
            QStringLiteral("--seconds"), QStringLiteral("300"), QStringLiteral("--lan-only") });
    if (!testrig::waitForLine(*sim, "ready", 20000)) {
        std::fprintf(stderr, "simulator did not start\n");
        return r;
    }

    ToolForKX window;
    window.resize(1200, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not exposed\n");
    Ui::ToolForKX *ui = window.form();
    QTreeWidget *list = ui->treeWidget;
    bench::settle(700); // the first tick sets the receive side up

    // The scan, as a user starts it; over when every terminal is listed,
    // the columns are fitted and the tick has sorted the list by ID.
    bench::PingMeter scanMeter(5);
    scanMeter.start();
    ui->but_Scan->click();
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (list->topLevelItemCount() >= n && list->header()->sectionResizeMode(0) == QHeaderView::ResizeToContents
            && list->isSortingEnabled() && list->header()->sortIndicatorSection() == 0
            && list->header()->sortIndicatorOrder() == Qt::AscendingOrder && sortedBy(list, 0))
            break;
    }
    if (list->topLevelItemCount() < n) {
        std::fprintf(stderr, "the scan listed %d of %d terminals\n", list->topLevelItemCount(), n);
        return r;
    }
    bench::settle(1500); // the scan's summary and the paints it leaves
    scanMeter.stop();
    r.scanFreezeMs = double(scanMeter.longestNs()) / 1e6;
    sim.reset(); // nothing answers during the pass
    ui->lineEdit_ChangStatId->setText(QStringLiteral("0"));
    bench::settle(200);

    const QStringList before = rowKeys(list);
    QSignalSpy finished(&window, &ToolForKX::numberingFinished);
    bench::PingMeter meter(5);
    meter.start();
    bench::settle(50);
    const qint64 clickNs = bench::monotonicNs();
    (site == Site::OneMac ? ui->but_AutoMac : ui->but_AutoID)->click();
    if (finished.isEmpty())
        finished.wait(120000);
    const qint64 finishedNs = bench::monotonicNs();
    // Shown: the GUI thread has answered twice after the pass's end, so the
    // layout and the paint the pass asked for are done.
    const qint64 answered = meter.waitAnsweredAfter(finishedNs);
    const qint64 shownNs = answered ? meter.waitAnsweredAfter(answered) : 0;
    bench::settle(300);
    meter.stop();
    if (!finished.isEmpty() && shownNs)
        r.passMs = double(shownNs - clickNs) / 1e6;
    r.freezeMs = double(meter.longestNs()) / 1e6;

    r.rows = list->topLevelItemCount();
    QStringList after = rowKeys(list);
    QStringList sortedBefore = before;
    sortedBefore.sort();
    after.sort();
    for (int i = 0; i < qMin(sortedBefore.size(), after.size()); ++i)
        r.renumbered += sortedBefore.at(i) != after.at(i);
    QSet<QString> distinct;
    for (int i = 0; i < r.rows; ++i)
        distinct.insert(list->topLevelItem(i)->text(site == Site::OneMac ? 4 : 0));
    r.distinct = int(distinct.size());
    return r;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::TracingApplication app(argc, argv);
    if (!testrig::inTestNetns()) {
        std::fprintf(stderr, "%s\n", testrig::notInNetnsReason());
        return 77;
    }
    const QList<int> sizes = bench::sizesFromArguments(argc, argv, { 1000, 4000, 10000 });
    const int repeat = qMax(1, qEnvironmentVariableIntValue("BENCH_REPEAT"));
    QTemporaryDir dir;
    std::printf("%-8s %7s %10s %9s %10s %10s %16s\n", "site", "N", "renumbered", "distinct", "pass ms", "freeze ms",
        "scan freeze ms");
    const std::pair<Site, const char *> sites[]
        = { { Site::Pairs, "pairs" }, { Site::OneId, "one ID" }, { Site::OneMac, "one MAC" } };
    for (const auto &[site, name] : sites) {
        for (int n : sizes) {
            std::vector<double> pass, freeze, scanFreeze;
            for (int k = 0; k < repeat; ++k) {
                const Result r = run(site, n, dir);
                pass.push_back(r.passMs);
                freeze.push_back(r.freezeMs);
                scanFreeze.push_back(r.scanFreezeMs);
                std::printf("%-8s %7d %10d %9d %10.0f %10.0f %16.0f\n", name, n, r.renumbered, r.distinct, r.passMs,
                    r.freezeMs, r.scanFreezeMs);
                std::fflush(stdout);
            }
            if (repeat > 1) {
                std::printf("%-8s %7d %10s %9s %10.0f %10.0f %16.0f  (median of %d)\n", name, n, "", "",
                    median(pass), median(freeze), median(scanFreeze), repeat);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
