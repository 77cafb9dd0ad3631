// "工具 → 网络诊断…" on the window's own sockets in the namespace rig: a site
// where nobody answers, one whose replies a firewall rule of the tool's
// namespace drops, and a healthy one. The dialog's rows, colours, verdict
// and copied text; the window's list takes replies again afterwards, and an
// empty LAN scan points to the dialog in the status bar.
#include <QtTest>

#include "core/diagnosis/diagnosis.h"
#include "core/discovery/scanrun.h"
#include "gui/dialogs/doctordialog.h"
#include "gui/mainwindow/toolforkx.h"
#include "netnsrig.h"
#include "ui_toolforkx.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace quenzal;

Q_DECLARE_METATYPE(quenzal::CheckStatus)

namespace {

QString s(const char *t)
{
    return QString::fromUtf8(t);
}

const char Fleet[] = "mask = 255.255.0.0\n[terminal]\nid = 3\nip = 198.18.1.6\nmac = 02:00:00:00:00:06\n";

bool nft(const QStringList &args)
{
    QProcess p;
    p.start(s("nft"), args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestDoctorDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    testrig::Simulator m_sim;

    // A LAN scan of the window; the rows once it is over.
    static int scan(ToolForKX &window)
    {
        auto *run = window.findChild<ScanRun *>();
        if (!run)
            return -1;
        QSignalSpy over(run, &ScanRun::quiet);
        window.form()->but_Scan->click();
        if (!over.wait(20000))
            return -1;
        return window.form()->treeWidget->topLevelItemCount();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testrig::inTestNetns())
            QSKIP(testrig::notInNetnsReason());
        QVERIFY(m_dir.isValid());
        QVERIFY(testrig::addTerminalAddress(s("198.18.1.6")));
    }

    void cleanup()
    {
        m_sim.stop();
        if (!QStandardPaths::findExecutable(s("nft")).isEmpty())
            nft({ s("delete"), s("table"), s("inet"), s("qzdoctor") }); // absent: refused, harmless
    }

    void dialog_data()
    {
        QTest::addColumn<bool>("terminals"); // the simulator plays the fleet
        QTest::addColumn<bool>("firewall"); // a rule drops incoming UDP to 12682
        QTest::addColumn<QString>("verdict"); // the check; empty: discovery works
        QTest::addColumn<QString>("failing"); // the row that fails; empty: none
        QTest::newRow("nobody answers") << false << false << s("lan") << s("lan");
        QTest::newRow("firewall drops the replies") << true << true << s("firewall") << s("firewall");
        QTest::newRow("healthy site") << true << false << QString() << QString();
    }

    void dialog()
    {
        QFETCH(bool, terminals);
        QFETCH(bool, firewall);
        QFETCH(QString, verdict);
        QFETCH(QString, failing);
        if (firewall && QStandardPaths::findExecutable(s("nft")).isEmpty())
            QSKIP("needs nftables (scripts/install-deps.sh --test installs it)");
        if (terminals)
            QVERIFY(m_sim.start(m_dir.path(), Fleet,
                QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
        if (firewall) {
            QVERIFY(nft({ s("add"), s("table"), s("inet"), s("qzdoctor") }));
            QVERIFY(nft({ s("add"), s("chain"), s("inet"), s("qzdoctor"), s("in"),
                s("{ type filter hook input priority 0; }") }));
            QVERIFY(nft({ s("add"), s("rule"), s("inet"), s("qzdoctor"), s("in"), s("udp"), s("dport"), s("12682"),
                s("drop") }));
        }

        ToolForKX window;
        Ui::ToolForKX *ui = window.form();
        if (!terminals) {
            // An empty LAN scan points to the diagnosis.
            QCOMPARE(scan(window), 0);
            QVERIFY2(window.statusText().contains(s("未发现终端：可用“工具 → 网络诊断…”查找原因")),
                qPrintable(window.statusText()));
        }
        QVERIFY(ui->menu_Tools->actions().contains(ui->actionDoctor));
        QCOMPARE(ui->menu_Tools->title(), s("工具"));
        QCOMPARE(ui->actionDoctor->text(), s("网络诊断…"));
        ui->actionDoctor->trigger();
        auto *dialog = window.findChild<DoctorDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        auto *run = dialog->findChild<QPushButton *>(s("but_DoctorRun"));
        auto *copy = dialog->findChild<QPushButton *>(s("but_DoctorCopy"));
        auto *table = dialog->findChild<QTableWidget *>(s("tableWidget_Doctor"));
        auto *label = dialog->findChild<QLabel *>(s("label_DoctorVerdict"));
        QVERIFY(run && copy && table && label);
        QCOMPARE(run->text(), s("开始诊断"));
        QCOMPARE(copy->text(), s("复制结果"));

        // The window keeps painting while the checks run: the button is
        // off at once and the run ends on the event loop.
        QSignalSpy done(dialog, &DoctorDialog::runFinished);
        QTest::mouseClick(run, Qt::LeftButton);
        QVERIFY(!run->isEnabled());
        QVERIFY(dialog->running());
        QVERIFY(done.wait(30000));
        QVERIFY(run->isEnabled());

        QCOMPARE(table->rowCount(), int(checkNames().size()));
        QStringList names;
        for (int r = 0; r < table->rowCount(); ++r) {
            names << table->item(r, DoctorDialog::ColCheck)->text();
            const QString status = table->item(r, DoctorDialog::ColStatus)->text();
            const bool fails = status == s("故障");
            QVERIFY2(fails == (names.last() == failing) || (fails && names.last() == s("lan")),
                qPrintable(names.last() + s(": ") + status + s(" ") + table->item(r, DoctorDialog::ColDetail)->text()));
            const CheckStatus expected = fails ? CheckStatus::Fail
                : status == s("正常")          ? CheckStatus::Ok
                : status == s("注意")          ? CheckStatus::Warn
                                               : CheckStatus::Skip;
            QCOMPARE(
                table->item(r, DoctorDialog::ColDetail)->background().color(), DoctorDialog::statusColor(expected));
        }
        QCOMPARE(names, checkNames());
        // The window's own binds.
        QVERIFY(table->item(1, DoctorDialog::ColDetail)->text().contains(s("12682 and 12685 bound")));
        const QString interfaceName = qEnvironmentVariable("QZ_TOOL_IF");
        if (verdict.isEmpty())
            QCOMPARE(label->text(), s("结论：discovery works: 1 terminals answer on ") + interfaceName);
        else
            QVERIFY2(label->text().startsWith(s("结论：故障（") + verdict + s("）：")), qPrintable(label->text()));

        const QByteArray shot = qgetenv("QUENZAL_DOCTOR_SCREENSHOT_DIR");
        if (!shot.isEmpty())
            dialog->grab().save(QString::fromLocal8Bit(shot)
                + QStringLiteral("/doctor-dialog-%1.png").arg(verdict.isEmpty() ? s("healthy") : verdict));

        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(copy, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            QGuiApplication::clipboard()->text().endsWith(label->text() + QLatin1Char('\n')), 2000);
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(s("interface\t")));

        // Closed, the window's list takes the replies again.
        dialog->close();
        QCOMPARE(scan(window), terminals && !firewall ? 1 : 0);
    }
};

QTEST_MAIN(TestDoctorDialog)
#include "tst_doctordialog_netns.moc"
