// The plan dialog: its widgets, the table of rows and the report.
#include "gui/dialogs/plandialog.h"

#include "core/plan/planread.h"
#include "gui/databasewindow/serverdb.h"
#include "gui/databasewindow/usermessage.h"
#include "gui/dialogs/plansiterun.h"
#include "gui/mainwindow/toolforkx.h"

#include <QFileDialog>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "ui_serverdb.h"

using namespace quenzal;
using quenzal::serverdb::ask;
using quenzal::serverdb::warn;

namespace {

// Labels for the six plan statuses; a value the switch does not list gives an empty string.
QString statusName(PlanStatus status)
{
    switch (status) {
    case PlanStatus::Ok:
        return PlanDialog::tr("一致");
    case PlanStatus::Change:
        return PlanDialog::tr("需修改");
    case PlanStatus::Missing:
        return PlanDialog::tr("未找到");
    case PlanStatus::Clone:
        return PlanDialog::tr("MAC 重复");
    case PlanStatus::Unplanned:
        return PlanDialog::tr("计划外");
    case PlanStatus::Problem:
        return PlanDialog::tr("问题");
    }
    return QString();
}

// Labels for the plan fields used in the changes column; a value the switch does not list gives an
// empty name.
QString fieldText(PlanField field)
{
    switch (field) {
    case PlanField::Id:
        return PlanDialog::tr("编号");
    case PlanField::Ip:
        return PlanDialog::tr("IP");
    case PlanField::Mask:
        return PlanDialog::tr("子网掩码");
    case PlanField::Gateway:
        return PlanDialog::tr("网关");
    case PlanField::Server:
        return PlanDialog::tr("服务器");
    }
    return QString();
}

// "编号 1 → 101；IP 198.18.1.200 → 198.18.2.1"
QString changesText(const std::vector<PlanChange> &changes)
{
    QStringList parts;
    // An empty current value is shown as "-". An Id change from nothing to 101 gives "编号 - → 101".
    for (const PlanChange &c : changes)
        parts << QStringLiteral("%1 %2 → %3")
                     .arg(fieldText(c.field), c.now.isEmpty() ? QStringLiteral("-") : c.now, c.planned);
    // The separators are the language's: "；" and "，" in Chinese.
    return parts.join(PlanDialog::tr("；"));
}

} // namespace

// The run object is parented to the dialog, so it lives and dies with it. Both the comparison and
// the end of the rounds refresh the table and buttons, report failed sends and emit runFinished.
PlanDialog::PlanDialog(ToolForKX *window)
    : QDialog(window)
    , m_window(window)
    , m_run(new PlanSiteRun(window, this))
{
    setObjectName(QStringLiteral("PlanDialog"));
    setWindowTitle(tr("按计划配置"));
    buildWidgets();
    // Round 0 is the first scan of a dry run; later rounds are numbered in the text.
    connect(m_run, &PlanSiteRun::scanning, this,
        [this](int round) { say(round == 0 ? tr("正在扫描…") : tr("第 %1 轮：正在扫描核对…").arg(round)); });
    // The maximum is reset on every signal, because each round can send a different number of
    // commands.
    connect(m_run, &PlanSiteRun::progress, this, [this](int round, int sent, int total) {
        m_progress->setMaximum(total);
        m_progress->setValue(sent);
        say(tr("第 %1 轮：已发送 %2 / %3").arg(round).arg(sent).arg(total));
    });
    // A route that is down fails every send of a round: the run says so in
    // the status line as it goes, and once, in one message, at its end.
    connect(m_run, &PlanSiteRun::sendFailed, this, [this](const QString &to, const QString &why) {
        m_failedSends << tr("%1：%2").arg(to, why);
        say(tr("发往 %1 的命令未能发送：%2").arg(to, why));
    });
    connect(m_run, &PlanSiteRun::compared, this, [this] {
        showRows();
        updateButtons();
        sayFailedSends();
        Q_EMIT runFinished();
    });
    connect(m_run, &PlanSiteRun::finished, this, [this] {
        showRows();
        updateButtons();
        sayFailedSends();
        Q_EMIT runFinished();
    });
    updateButtons();
}

// Creates the widgets, lays them out and connects each button to its work. The object names give
// tests a way to find the widgets.
void PlanDialog::buildWidgets()
{
    m_planPath = new QLineEdit(this);
    m_planPath->setObjectName(QStringLiteral("lineEdit_PlanFile"));
    m_source = new QLabel(tr("计划文件："), this);
    m_choose = new QPushButton(tr("选择计划文件…"), this);
    m_choose->setObjectName(QStringLiteral("but_PlanChoose"));
    m_fromDb = new QPushButton(tr("使用数据库窗口的文件"), this);
    m_fromDb->setObjectName(QStringLiteral("but_PlanFromDb"));
    m_dryRun = new QPushButton(tr("扫描并比较"), this);
    m_dryRun->setObjectName(QStringLiteral("but_PlanDryRun"));
    m_apply = new QPushButton(tr("应用"), this);
    m_apply->setObjectName(QStringLiteral("but_PlanApply"));
    m_cancel = new QPushButton(tr("取消"), this);
    m_cancel->setObjectName(QStringLiteral("but_PlanCancel"));
    m_report = new QPushButton(tr("保存报告…"), this);
    m_report->setObjectName(QStringLiteral("but_PlanReport"));
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("tableWidget_Plan"));
    m_table->setHorizontalHeaderLabels({ tr("MAC"), tr("状态"), tr("变更（现在 → 计划）"), tr("原因"), tr("结果") });
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar_Plan"));
    m_progress->setValue(0);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("label_PlanStatus"));

    auto *source = new QHBoxLayout;
    source->addWidget(m_source);
    source->addWidget(m_planPath, 1);
    source->addWidget(m_choose);
    source->addWidget(m_fromDb);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_dryRun);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_report);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(source);
    layout->addLayout(buttons);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    resize(900, 480);

    // textEdited fires only for user typing, not for setText. Typing a path therefore turns a
    // database source back into a plain plan file, while setText in useDatabaseWindowFile keeps
    // the database flag.
    connect(m_planPath, &QLineEdit::textEdited, this, [this] {
        m_fromDatabase = false;
        m_source->setText(tr("计划文件："));
    });
    connect(m_choose, &QPushButton::clicked, this, &PlanDialog::choosePlanFile);
    connect(m_fromDb, &QPushButton::clicked, this, &PlanDialog::useDatabaseWindowFile);
    connect(m_dryRun, &QPushButton::clicked, this, &PlanDialog::startDryRun);
    connect(m_apply, &QPushButton::clicked, this, &PlanDialog::startApply);
    connect(m_cancel, &QPushButton::clicked, this, &PlanDialog::cancelRun);
    connect(m_report, &QPushButton::clicked, this, &PlanDialog::chooseReportFile);
}

void PlanDialog::setPlanFile(const QString &path)
{
    m_planPath->setText(path);
    m_fromDatabase = false;
    m_source->setText(tr("计划文件："));
}

// Walks the window's database children from the last one found back to the first and takes the
// first non-empty path. When every path is empty or no window exists, the current path is left as
// it is and false is returned.
bool PlanDialog::useDatabaseWindowFile()
{
    // The newest database window that names a file.
    const QList<Serverdb *> windows = m_window->findChildren<Serverdb *>();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        const QString path = (*it)->form()->lineEdit_Serverdb->text();
        if (!path.isEmpty()) {
            m_planPath->setText(path);
            m_fromDatabase = true;
            m_source->setText(tr("数据库文件："));
            return true;
        }
    }
    warn(this, tr("没有打开的数据库窗口"));
    return false;
}

void PlanDialog::choosePlanFile()
{
    // The open dialog starts from the current path. A cancelled dialog returns an empty path, and
    // the plan is then left unchanged.
    const QString path = QFileDialog::getOpenFileName(
        this, tr("选择计划文件"), m_planPath->text(), tr("计划 (*.csv *.json);;所有文件 (*)"));
    if (!path.isEmpty())
        setPlanFile(path);
}

void PlanDialog::chooseReportFile()
{
    // An empty path from a cancelled dialog saves nothing.
    const QString path
        = QFileDialog::getSaveFileName(this, tr("保存报告"), QString(), tr("CSV 文件 (*.csv);;JSON 文件 (*.json)"));
    if (!path.isEmpty())
        saveReport(path);
}

// Does nothing while a read or a run is going. A plain plan file is read right away on the GUI
// thread; a database path goes to the pool thread below.
void PlanDialog::startDryRun()
{
    if (running())
        return;
    const QString path = m_planPath->text();
    if (path.isEmpty()) {
        warn(this, tr("请先选择计划文件"));
        return;
    }
    if (!m_fromDatabase) {
        beginDryRun(readPlanFile(path));
        return;
    }
    // A server database can be large, or locked by the server for a while:
    // it is read on a pool thread, the dialog busy meanwhile.
    say(tr("正在读取数据库…"));
    // While the watcher exists, running() is true, so a second start is ignored and updateButtons
    // disables the controls until the read ends.
    m_reading = new QFutureWatcher<HandedOver<PlanReadResult>>(this);
    connect(m_reading, &QFutureWatcher<HandedOver<PlanReadResult>>::finished, this, [this] {
        // The result is taken out of the finished future. The watcher is deleted later because
        // this code runs inside its own signal. The pointer is cleared before beginDryRun, so
        // running() is false there and the buttons can come back.
        const PlanReadResult plan = m_reading->future().takeResult().take();
        m_reading->deleteLater();
        m_reading = nullptr;
        beginDryRun(plan);
    });
    m_reading->setFuture(
        QtConcurrent::run(handedOver([path] { return HandedOver<PlanReadResult>(readPlanDatabase(path)); })));
    updateButtons();
}

// A plan that fails to read is reported both in the status line and in a message. The buttons are
// updated so that a failed database read re-enables them. A good plan clears the old rows, the
// progress bar and the failed sends before the run starts.
void PlanDialog::beginDryRun(const PlanReadResult &plan)
{
    if (!plan.ok) {
        say(tr("计划无法读取：%1").arg(plan.error));
        updateButtons();
        warn(this, tr("计划无法读取：%1").arg(plan.error));
        return;
    }
    m_table->setRowCount(0);
    m_progress->setValue(0);
    m_failedSends.clear();
    m_run->dryRun(plan.entries);
    updateButtons();
}

// Lists at most five failed sends after the total count. Eight failures give the count 8, five
// lines and "……". The list is cleared so that the next report does not repeat them.
void PlanDialog::sayFailedSends()
{
    if (m_failedSends.isEmpty())
        return;
    const int shown = 5;
    QString text = tr("%1 条命令未能发送：").arg(m_failedSends.size()) + QLatin1Char('\n')
        + m_failedSends.mid(0, shown).join(QLatin1Char('\n'));
    if (m_failedSends.size() > shown)
        text += QLatin1Char('\n') + tr("……");
    m_failedSends.clear();
    warn(this, text);
}

// Applies only after a dry run that has not been applied yet and is not running. The count for the
// question adds one per Change row of the first comparison: three Change and two Ok rows ask about
// 3 terminals.
void PlanDialog::startApply()
{
    const PlanRun *run = m_run->run();
    if (running() || !run || m_run->applied())
        return;
    if (run->first().problems) {
        warn(this, tr("计划有问题，不会发送任何命令。请先修改计划。"));
        return;
    }
    int toChange = 0;
    for (const PlanRow &row : run->first().rows)
        toChange += row.status == PlanStatus::Change;
    if (!ask(this, tr("将按计划修改 %1 台终端的设置，确认应用？").arg(toChange)))
        return;
    m_failedSends.clear();
    m_run->apply();
    updateButtons();
}

// The stopping text appears only if the cancel took effect and the rounds are still running.
void PlanDialog::cancelRun()
{
    m_run->cancel();
    if (m_run->cancelled() && running())
        say(tr("正在停止：当前终端的命令发完后停止"));
}

// QSaveFile replaces the target only on commit, so a failed open, write or commit leaves any
// existing file untouched. Each failure shows errorString and returns false.
bool PlanDialog::saveReport(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(applyReport(rows(), path)) < 0 || !file.commit()) {
        warn(this, tr("报告无法保存：%1").arg(file.errorString()));
        return false;
    }
    say(tr("报告已保存：%1").arg(path));
    return true;
}

// Busy both while a database is being read and while the site run is going.
bool PlanDialog::running() const
{
    return m_reading || m_run->running();
}

// Empty before any run and during a dry run. During and after an apply the rows are available; the
// argument asks for the first comparison until an apply has happened.
std::vector<ApplyRow> PlanDialog::rows() const
{
    const PlanRun *run = m_run->run();
    if (!run || (m_run->running() && !m_run->applied()))
        return {};
    return run->rows(!m_run->applied());
}

QString PlanDialog::statusText() const
{
    return m_status->text();
}

// Clone and Problem share a background. A status the switch does not list gives an invalid QColor.
QColor PlanDialog::statusColor(PlanStatus status)
{
    switch (status) {
    case PlanStatus::Ok:
        return QColor(200, 240, 200);
    case PlanStatus::Change:
        return QColor(255, 240, 170);
    case PlanStatus::Missing:
        return QColor(220, 220, 220);
    case PlanStatus::Clone:
    case PlanStatus::Problem:
        return QColor(255, 200, 200);
    case PlanStatus::Unplanned:
        return QColor(200, 220, 255);
    }
    return QColor();
}

QString PlanDialog::confirmedText()
{
    return tr("已确认");
}

QString PlanDialog::unconfirmedText()
{
    return tr("未确认");
}

QString PlanDialog::skippedText()
{
    return tr("跳过");
}

// After an apply: a planned terminal the last scan shows as planned is
// confirmed unless a send to it failed; one whose sends a cancel left out,
// one nothing was sent to (a clone, a problem) and a terminal the plan does
// not name are skipped; the rest (still differs, missing) is unconfirmed.
PlanDialog::Result PlanDialog::result(size_t row, const ApplyRow &r) const
{
    // Before an apply, or while its rounds still run, no row has a result, and the result cell
    // stays empty.
    if (!m_run->applied() || m_run->running())
        return Result::None;
    const int index = int(row);
    if (r.row.entry < 0 || m_run->skippedRows().contains(index) || r.row.status == PlanStatus::Clone
        || r.row.status == PlanStatus::Problem)
        return Result::Skipped;
    if (r.status == PlanStatus::Ok && !m_run->failedRows().contains(index))
        return Result::Confirmed;
    return Result::Unconfirmed;
}

// The counts array is indexed by int(status) over the six statuses, and the results array by
// Result. The resultTexts array is ordered like Result, so None gives an empty cell.
void PlanDialog::showRows()
{
    const std::vector<ApplyRow> all = rows();
    m_table->setRowCount(int(all.size()));
    int counts[6] = {};
    int results[4] = {}; // by Result
    for (size_t i = 0; i < all.size(); ++i) {
        const ApplyRow &r = all[i];
        ++counts[int(r.status)];
        const Result result = this->result(i, r);
        ++results[int(result)];
        const QString resultTexts[] = { QString(), confirmedText(), unconfirmedText(), skippedText() };
        const QStringList cells { r.row.mac, statusName(r.status), changesText(r.row.changes), r.reason,
            resultTexts[int(result)] };
        const QBrush background(statusColor(r.status));
        for (int c = 0; c < ColumnCount; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setBackground(background);
            m_table->setItem(int(i), c, item);
        }
    }
    m_table->resizeColumnsToContents();
    const PlanRun *run = m_run->run();
    // After an apply, the bar is filled even when the run was stopped, and the status line gives
    // the result counts with the datagram, round and scan totals.
    if (m_run->applied()) {
        m_progress->setValue(m_progress->maximum());
        say(tr("%1：已确认 %2，未确认 %3，跳过 %4；%5 个数据包，%6 轮，%7 次扫描")
                .arg(m_run->cancelled() ? tr("已停止") : tr("完成"))
                .arg(results[int(Result::Confirmed)])
                .arg(results[int(Result::Unconfirmed)])
                .arg(results[int(Result::Skipped)])
                .arg(m_run->datagrams())
                .arg(run->rounds())
                .arg(m_run->scans()));
        return;
    }
    // Only the statuses that occur are listed, in enum order. A plan of 10 terminals with 9
    // replies, 7 Ok, 2 Change and 1 Missing reads "计划 10 台，回复 9 个：一致 7，需修改 2，未找到 1".
    QStringList parts;
    for (int s = 0; s < 6; ++s)
        if (counts[s])
            parts << QStringLiteral("%1 %2").arg(statusName(PlanStatus(s))).arg(counts[s]);
    QString text
        = tr("计划 %1 台，回复 %2 个：%3").arg(run->plan().size()).arg(run->firstReplies()).arg(parts.join(tr("，")));
    if (run->first().problems)
        text += tr("；计划有问题，不能应用");
    say(text);
}

// Apply needs an idle dialog and a comparison that has not been applied and has no problems.
// Cancel is enabled only during an apply. The report can be saved once any run exists and nothing
// is busy.
void PlanDialog::updateButtons()
{
    const bool busy = running();
    const PlanRun *run = m_run->run();
    m_choose->setEnabled(!busy);
    m_fromDb->setEnabled(!busy);
    m_planPath->setEnabled(!busy);
    m_dryRun->setEnabled(!busy);
    m_apply->setEnabled(!busy && run && !m_run->applied() && !run->first().problems);
    m_cancel->setEnabled(busy && m_run->applied());
    m_report->setEnabled(!busy && run);
}

void PlanDialog::say(const QString &text)
{
    m_status->setText(text);
}

// During an apply, closing only cancels and keeps the dialog open; closing again while the rounds
// finish cancels again. Otherwise, including during a database read, the dialog closes at once.
void PlanDialog::reject()
{
    // Closing while the rounds run stops them first, between terminals; a
    // dry run sends nothing and goes with the dialog.
    if (running() && m_run->applied()) {
        cancelRun();
        return;
    }
    QDialog::reject();
}
