// "工具 → 站点监视…" on the main window's own sockets in the namespace rig,
// against the terminal simulator: its terminals announced, one silenced and
// brought back, a setting changed (control datagrams), each seen in the
// terminals table, the events table (newest first) and the timeline; the
// scan button off with the status bar saying why while the window watches,
// and both given back when it stops; a history file recorded and shown
// again by the next watch, and a file that is no history refused with
// nothing started. The interval is a fraction of a second and every wait is
// for a row or cell of the window.
#include <QtTest>

#include "core/discovery/scanrun.h"
#include "core/watch/watchhistory.h"
#include "gui/dialogs/doctordialog.h"
#include "gui/dialogs/plandialog.h"
#include "gui/mainwindow/toolforkx.h"
#include "gui/watchwindow/watchtimeline.h"
#include "gui/watchwindow/watchwindow.h"
#include "netnsrig.h"
#include "ui_toolforkx.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace quenzal;

namespace {

QString s(const char *t)
{
    return QString::fromUtf8(t);
}

const char Fleet[] = "mask = 255.255.0.0\ngateway = 198.18.0.254\nserver = 198.18.0.1\nfirmware = 545\nvolume = 8\n"
                     "[terminal]\nid = 5\nip = 198.18.1.6\nmac = 02:00:00:00:00:06\n"
                     "[terminal]\nid = 12\nip = 198.18.1.12\nmac = 02:00:00:00:00:0C\n"
                     "[terminal]\nid = 30\nip = 198.18.1.30\nmac = 02:00:00:00:00:1E\n";
const char *const FleetMacs[] = { "02:00:00:00:00:06", "02:00:00:00:00:0C", "02:00:00:00:00:1E" };
const char Flaky[] = "02:00:00:00:00:0C";

// The interval of the watches, in seconds (offline after three).
constexpr double IntervalS = 0.5;
constexpr int WaitMs = 15000;

} // namespace

class TestWatchWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    testrig::Simulator m_sim;

    static WatchWindow *openWindow(ToolForKX &main)
    {
        main.form()->actionWatch->trigger();
        auto *window = main.findChild<WatchWindow *>();
        if (window)
            window->findChild<QDoubleSpinBox *>(s("spinBox_WatchInterval"))->setValue(IntervalS);
        return window;
    }

    static QTableWidget *table(WatchWindow *window, const char *name)
    {
        return window->findChild<QTableWidget *>(s(name));
    }

    // The terminals table's row of a MAC; -1 when it has none.
    static int terminalRow(WatchWindow *window, const QString &mac)
    {
        QTableWidget *t = table(window, "tableWidget_WatchTerminals");
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->item(r, WatchWindow::TermMac) && t->item(r, WatchWindow::TermMac)->text() == mac)
                return r;
        }
        return -1;
    }

    static QString terminalState(WatchWindow *window, const QString &mac)
    {
        const int r = terminalRow(window, mac);
        QTableWidgetItem *item
            = r < 0 ? nullptr : table(window, "tableWidget_WatchTerminals")->item(r, WatchWindow::TermState);
        return item ? item->text() : QString();
    }

    // Event name and MAC of the events table's row.
    static QString eventAt(WatchWindow *window, int row)
    {
        QTableWidget *t = table(window, "tableWidget_WatchEvents");
        if (row >= t->rowCount() || !t->item(row, WatchWindow::EventName))
            return QString();
        return t->item(row, WatchWindow::EventName)->text() + QLatin1Char(' ')
            + t->item(row, WatchWindow::EventMac)->text();
    }

    static bool allOnline(WatchWindow *window)
    {
        for (const char *mac : FleetMacs) {
            if (terminalState(window, s(mac)) != s("在线"))
                return false;
        }
        return true;
    }

    // A LAN scan of the main window; its rows once it is over.
    static int scan(ToolForKX &main)
    {
        auto *run = main.findChild<ScanRun *>();
        QSignalSpy over(run, &ScanRun::quiet);
        main.form()->but_Scan->click();
        if (!over.wait(20000))
            return -1;
        return main.form()->treeWidget->topLevelItemCount();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testrig::inTestNetns())
            QSKIP(testrig::notInNetnsReason());
        QVERIFY(m_dir.isValid());
        for (const char *address : { "198.18.1.6", "198.18.1.12", "198.18.1.30" })
            QVERIFY(testrig::addTerminalAddress(s(address)));
    }

    void init() { QVERIFY(m_sim.start(m_dir.path(), Fleet, QString::fromLatin1(QTest::currentTestFunction()))); }

    void cleanup() { m_sim.stop(); }

    void watchesTheSite_data()
    {
        QTest::addColumn<bool>("wan"); // the main window in WAN mode, its range around the fleet
        QTest::newRow("lan") << false;
        QTest::newRow("wan") << true;
    }

    // Offline, back and changed, each in both tables and the timeline.
    void watchesTheSite()
    {
        QFETCH(bool, wan);
        ToolForKX main;
        Ui::ToolForKX *ui = main.form();
        if (wan) {
            ui->checkBox_Wan->setChecked(true);
            const char *range[] = { "198", "18", "1", "5", "198", "18", "1", "31" };
            QLineEdit *fields[]
                = { ui->lineEdit_ScanIP1, ui->lineEdit_ScanIP2, ui->lineEdit_ScanIP3, ui->lineEdit_ScanIP4,
                      ui->lineEdit_ScanIP5, ui->lineEdit_ScanIP6, ui->lineEdit_ScanIP7, ui->lineEdit_ScanIP8 };
            for (int i = 0; i < 8; ++i)
                fields[i]->setText(s(range[i]));
        }
        QVERIFY(ui->menu_Tools->actions().contains(ui->actionWatch));
        QCOMPARE(ui->actionWatch->text(), s("站点监视…"));
        WatchWindow *window = openWindow(main);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        auto *start = window->findChild<QPushButton *>(s("but_WatchStart"));
        auto *stop = window->findChild<QPushButton *>(s("but_WatchStop"));
        QVERIFY(start && stop && window->findChild<QLineEdit *>(s("lineEdit_WatchHistory")));
        QCOMPARE(start->text(), s("开始监视"));
        QCOMPARE(stop->text(), s("停止"));
        QTableWidget *terminals = table(window, "tableWidget_WatchTerminals");
        QTableWidget *events = table(window, "tableWidget_WatchEvents");
        QVERIFY(terminals && events);
        QStringList heads;
        for (QTableWidget *t : { terminals, events })
            for (int c = 0; c < t->columnCount(); ++c)
                heads << t->horizontalHeaderItem(c)->text();
        QCOMPARE(heads,
            QStringList({ s("MAC"), s("编号"), s("IP"), s("状态"), s("最后应答"), s("在线率"), s("时间"), s("事件"),
                s("MAC"), s("编号"), s("IP"), s("详情") }));
        WatchTimeline *timeline = window->findChild<WatchTimeline *>(s("widget_WatchTimeline"));
        QVERIFY(timeline);

        // Not while the plan window is open: it scans through the main window.
        ui->actionApplyPlan->trigger();
        auto *plan = main.findChild<PlanDialog *>();
        QVERIFY(plan);
        QVERIFY(!window->start());
        QVERIFY2(window->statusText().contains(s("请先关闭它")), qPrintable(window->statusText()));
        QVERIFY(ui->but_Scan->isEnabled());
        plan->close();
        QTRY_VERIFY(!main.findChild<PlanDialog *>());

        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(window->watching());
        QVERIFY2(
            window->statusText().contains(wan ? s("跨网 27 个地址") : s("子网")), qPrintable(window->statusText()));
        QVERIFY(!start->isEnabled() && stop->isEnabled());
        QVERIFY(!ui->but_Scan->isEnabled());
        QVERIFY2(main.statusText().contains(s("“扫描设备”已停用")), qPrintable(main.statusText()));

        // The tools that would take the replies wait for the watch to end.
        const std::pair<QAction *, const char *> others[]
            = { { ui->actionDoctor, "再进行网络诊断" }, { ui->actionApplyPlan, "再按计划配置" } };
        for (const auto &[action, said] : others) {
            action->trigger();
            QVERIFY2(main.statusText().contains(s(said)), qPrintable(main.statusText()));
        }
        QVERIFY(!main.findChild<DoctorDialog *>());
        QVERIFY(!main.findChild<PlanDialog *>());

        QTRY_VERIFY_WITH_TIMEOUT(allOnline(window), WaitMs);
        QCOMPARE(terminals->rowCount(), 3);
        const int flaky = terminalRow(window, s(Flaky));
        QCOMPARE(terminals->item(flaky, WatchWindow::TermId)->text(), s("012"));
        QCOMPARE(terminals->item(flaky, WatchWindow::TermIp)->text(), s("198.018.001.012"));
        QVERIFY(!terminals->item(flaky, WatchWindow::TermLastReply)->text().isEmpty());
        QCOMPARE(timeline->rowCount(), 3);

        // Each change of the simulator's terminal, and what the window shows.
        struct Step
        {
            const char *control;
            const char *event; // the events table's top row
            const char *state; // the terminals table's state
            WatchTimeline::State drawn; // the timeline at the present
            const char *detail; // in the top row's detail
        };
        const Step steps[] = {
            { "answers=0", "offline", "离线", WatchTimeline::Offline, "silent" },
            { "answers=all", "back", "在线", WatchTimeline::Online, "away" },
            { "volume=3", "changed", "在线", WatchTimeline::Online, "volume 8 -> 3" },
            // The third offline or back within the flap window (600 s).
            { "answers=0", "flapping", "抖动", WatchTimeline::Flapping, "third change" },
        };
        for (const Step &step : steps) {
            QVERIFY(m_sim.control(s(Flaky) + QLatin1Char(' ') + s(step.control)));
            QTRY_COMPARE_WITH_TIMEOUT(eventAt(window, 0), s(step.event) + QLatin1Char(' ') + s(Flaky), WaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(terminalState(window, s(Flaky)), s(step.state), WaitMs);
            QVERIFY2(events->item(0, WatchWindow::EventDetail)->text().contains(s(step.detail)),
                qPrintable(events->item(0, WatchWindow::EventDetail)->text()));
            WatchTimeline::State drawn;
            QVERIFY(timeline->stateAt(flaky, timeline->now(), &drawn));
            QCOMPARE(int(drawn), int(step.drawn));
        }
        // Newest first: the four steps on top, the three onlines at the bottom.
        QCOMPARE(eventAt(window, 1), s("changed ") + s(Flaky));
        QCOMPARE(eventAt(window, 2), s("back ") + s(Flaky));
        QCOMPARE(eventAt(window, 3), s("offline ") + s(Flaky));
        QCOMPARE(events->rowCount(), 7);
        for (int r = 4; r < 7; ++r)
            QVERIFY(eventAt(window, r).startsWith(s("online ")));
        for (int r = 1; r < events->rowCount(); ++r)
            QVERIFY(
                events->item(r - 1, WatchWindow::EventTime)->text() >= events->item(r, WatchWindow::EventTime)->text());
        // The offline span shows on the timeline, and hovering names it.
        QVERIFY(terminals->item(flaky, WatchWindow::TermUptime)->text().endsWith(QLatin1Char('%')));
        QVERIFY(timeline->upShare(flaky) < 1.0);
        // Hovering the present names the terminal and its state (once the
        // present has moved a pixel beyond the flapping's start).
        const auto hoverNow = [timeline, flaky] {
            int x = timeline->viewport()->width() - 1;
            while (x > timeline->timeAreaLeft() && timeline->timeAt(x) > timeline->now())
                --x;
            return timeline->hoverText(QPoint(x, timeline->rowTop(flaky) + 2));
        };
        QTRY_VERIFY_WITH_TIMEOUT(hoverNow().endsWith(s("抖动")), WaitMs);
        QVERIFY2(hoverNow().startsWith(s(Flaky) + s("  ID 012  IP 198.018.001.012\n")), qPrintable(hoverNow()));
        // It answers again (flapping keeps its back quiet) for the scan below.
        QVERIFY(m_sim.control(s(Flaky) + s(" answers=all")));
        // The main list took none of the replies.
        QCOMPARE(ui->treeWidget->topLevelItemCount(), 0);

        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(!window->watching());
        QVERIFY(start->isEnabled() && !stop->isEnabled());
        QVERIFY(ui->but_Scan->isEnabled());
        QVERIFY2(main.statusText().contains(s("“扫描设备”已恢复")), qPrintable(main.statusText()));
        // The main list takes the replies again.
        QCOMPARE(scan(main), 3);
        QCOMPARE(events->rowCount(), 7); // no watch, no event
    }

    // A terminal chosen in either table comes into the timeline's view.
    void choosingScrollsTheTimeline()
    {
        QByteArray fleet = "mask = 255.255.0.0\n";
        constexpr int Terminals = 60;
        for (int i = 1; i <= Terminals; ++i)
            fleet += QStringLiteral("[terminal]\nid = %1\nip = 198.18.2.%1\nmac = 02:00:00:00:02:%2\n")
                         .arg(i)
                         .arg(QString::number(i, 16).toUpper().rightJustified(2, QLatin1Char('0')))
                         .toLatin1();
        QVERIFY(m_sim.start(m_dir.path(), fleet, s("many")));
        ToolForKX main;
        WatchWindow *window = openWindow(main);
        QVERIFY(window->start());
        QTableWidget *terminals = table(window, "tableWidget_WatchTerminals");
        QTableWidget *events = table(window, "tableWidget_WatchEvents");
        QTRY_COMPARE_WITH_TIMEOUT(terminals->rowCount(), Terminals, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(events->rowCount(), Terminals, WaitMs);
        WatchTimeline *timeline = window->timeline();
        QVERIFY(timeline->visibleRowCount() < Terminals);
        const auto inView = [timeline](int row) {
            return row >= timeline->firstVisibleRow()
                && row < timeline->firstVisibleRow() + timeline->visibleRowCount();
        };
        QVERIFY(!inView(Terminals - 1));
        terminals->setCurrentCell(Terminals - 1, WatchWindow::TermMac);
        QVERIFY(inView(Terminals - 1));
        // The bottom event is the first terminal's online.
        QCOMPARE(events->item(Terminals - 1, WatchWindow::EventMac)->text(),
            terminals->item(0, WatchWindow::TermMac)->text());
        events->setCurrentCell(Terminals - 1, WatchWindow::EventName);
        QVERIFY(inView(0));
        window->stop();
    }

    void historyFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // the file before the watch; "-": none
        QTest::addColumn<bool>("used");
        QTest::newRow("new file") << QByteArray("-") << true;
        QTest::newRow("a text file") << QByteArray("terminal list\n005,198.018.001.006\n") << false;
        QTest::newRow("an empty file") << QByteArray() << true;
    }

    void historyFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, used);
        const QString path = m_dir.filePath(
            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')) + s(".qzwatch"));
        QFile::remove(path);
        if (content != "-") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(content), content.size());
        }
        ToolForKX main;
        WatchWindow *window = openWindow(main);
        QVERIFY(window);
        window->findChild<QLineEdit *>(s("lineEdit_WatchHistory"))->setText(path);
        const QString statusBefore = main.statusText();
        if (!used) {
            QVERIFY(!window->start());
            QVERIFY(!window->watching());
            auto *box = window->findChild<QMessageBox *>(s("messageBox_WatchHistory"));
            QVERIFY(box);
            QVERIFY(box->isVisible());
            QVERIFY2(box->text().contains(s("历史文件无法使用")), qPrintable(box->text()));
            QVERIFY(window->statusText().contains(s("未开始监视")));
            QVERIFY(main.form()->but_Scan->isEnabled());
            QCOMPARE(main.statusText(), statusBefore);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), content); // left as it was
            box->close();
            QCOMPARE(scan(main), 3); // the replies are still the list's
            return;
        }
        QVERIFY(window->start());
        QTRY_VERIFY_WITH_TIMEOUT(allOnline(window), WaitMs);
        QVERIFY(m_sim.control(s(Flaky) + s(" answers=0")));
        QTRY_COMPARE_WITH_TIMEOUT(terminalState(window, s(Flaky)), s("离线"), WaitMs);
        window->stop();
        std::vector<WatchEvent> recorded;
        QString error;
        QVERIFY2(readWatchHistory(path, WatchHistoryFilter(), &recorded, &error), qPrintable(error));
        QStringList names;
        for (const WatchEvent &e : recorded)
            names << watchEventName(e.kind) + QLatin1Char(' ') + e.mac;
        for (const char *mac : FleetMacs)
            QVERIFY2(names.contains(s("online ") + s(mac)), qPrintable(names.join(s(", "))));
        QVERIFY2(names.contains(s("offline ") + s(Flaky)), qPrintable(names.join(s(", "))));

        // The next watch on the file shows the last one's events and rows
        // before any reply.
        QVERIFY(window->start());
        QTableWidget *events = table(window, "tableWidget_WatchEvents");
        QVERIFY(events->rowCount() >= 4);
        QCOMPARE(eventAt(window, 0), s("offline ") + s(Flaky));
        QCOMPARE(window->timeline()->rowCount(), 3);
        QCOMPARE(terminalState(window, s(Flaky)), s("离线"));
        // Still silent, it answers when it may again: back.
        QVERIFY(m_sim.control(s(Flaky) + s(" answers=all")));
        QTRY_COMPARE_WITH_TIMEOUT(eventAt(window, 0), s("back ") + s(Flaky), WaitMs);
        window->stop();
    }
};

QTEST_MAIN(TestWatchWindow)
#include "tst_watchwindow_netns.moc"
