// The network diagnosis dialog: the core's checks on the window's sockets.
#include "gui/dialogs/doctordialog.h"

#include "gui/mainwindow/toolforkx.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace quenzal;

namespace {

// Maps a check status to its table label; Skip, and any value the switch does not list, fall out
// of the switch to the skip label.
QString statusName(CheckStatus status)
{
    switch (status) {
    case CheckStatus::Ok:
        return DoctorDialog::tr("正常");
    case CheckStatus::Warn:
        return DoctorDialog::tr("注意");
    case CheckStatus::Fail:
        return DoctorDialog::tr("故障");
    case CheckStatus::Skip:
        break;
    }
    return DoctorDialog::tr("跳过");
}

} // namespace

// The copy button starts disabled and is enabled only in the finished handler, so nothing can be
// copied before a report exists.
DoctorDialog::DoctorDialog(ToolForKX *window)
    : QDialog(window)
    , m_window(window)
{
    setWindowTitle(tr("网络诊断"));
    setModal(true);
    m_run = new QPushButton(tr("开始诊断"), this);
    m_run->setObjectName(QStringLiteral("but_DoctorRun"));
    m_copy = new QPushButton(tr("复制结果"), this);
    m_copy->setObjectName(QStringLiteral("but_DoctorCopy"));
    m_copy->setEnabled(false);
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("tableWidget_Doctor"));
    m_table->setHorizontalHeaderLabels({ tr("名称"), tr("状态"), tr("详情"), tr("处理办法") });
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(true);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_verdict = new QLabel(this);
    m_verdict->setObjectName(QStringLiteral("label_DoctorVerdict"));
    m_verdict->setWordWrap(true);
    m_verdict->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Reserves at least three text lines for the wrapped verdict, aligned to the top-left, so a
    // short verdict does not shrink the label.
    m_verdict->setMinimumHeight(m_verdict->fontMetrics().lineSpacing() * 3);
    m_verdict->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_step = new QLabel(this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_run);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_step, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_verdict);
    resize(1000, 480);

    connect(m_run, &QPushButton::clicked, this, &DoctorDialog::startRun);
    connect(m_copy, &QPushButton::clicked, this, &DoctorDialog::copyResult);
}

// Only a running diagnosis still holds the replies; once finished, the finished handler has
// already reconnected them, and a second connect would deliver each reply to the window twice.
DoctorDialog::~DoctorDialog()
{
    // Replies go to the window's list again.
    if (running())
        giveRepliesBack();
}

// Reconnects the window's reply slot to the transport, undoing the disconnect made in startRun.
// The queued call uses the window as its context, so it is dropped if the window is gone first.
void DoctorDialog::giveRepliesBack()
{
    connect(m_window->transport(), &UdpTransport::datagramsReady, m_window, &ToolForKX::recv_slot);
    // The transport signals once until the next take: what came while
    // nobody listened is taken now, so that the next reply signals again.
    QTimer::singleShot(0, m_window, &ToolForKX::recv_slot);
}

// False before the first run, when no Diagnosis exists yet.
bool DoctorDialog::running() const
{
    return m_diagnosis && m_diagnosis->running();
}

// Ignored while a run is going or when the window has no transport. Each run builds a fresh
// Diagnosis and replaces the previous one. Its signals are connected and the window's reply slot
// is disconnected before start(), so no step or reply is missed.
void DoctorDialog::startRun()
{
    if (running() || !m_window->transport())
        return;
    DiagnosisOptions options;
    options.interfaceName = m_window->multicastInterfaceName();
    m_diagnosis = std::make_unique<Diagnosis>(options);
    m_diagnosis->useTransport(m_window->transport());
    connect(m_diagnosis.get(), &Diagnosis::stepChanged, this, [this](const QString &text) { m_step->setText(text); });
    // Replies go back to the window before the report is shown and the buttons are re-enabled;
    // runFinished comes last, so a listener sees the final table and verdict.
    connect(m_diagnosis.get(), &Diagnosis::finished, this, [this] {
        giveRepliesBack();
        showReport();
        m_run->setEnabled(true);
        m_copy->setEnabled(true);
        Q_EMIT runFinished();
    });
    // The diagnosis takes every reply while it runs.
    disconnect(m_window->transport(), &UdpTransport::datagramsReady, m_window, &ToolForKX::recv_slot);
    m_run->setEnabled(false);
    m_copy->setEnabled(false);
    // Drops the previous run's rows so that a failed run cannot leave old results on view.
    m_table->setRowCount(0);
    m_verdict->setText(tr("诊断中…"));
    m_diagnosis->start();
}

// One background colour per status. Skip, and any value the switch does not list, share the last
// colour.
QColor DoctorDialog::statusColor(CheckStatus status)
{
    switch (status) {
    case CheckStatus::Ok:
        return QColor(0xd8, 0xf0, 0xd8);
    case CheckStatus::Warn:
        return QColor(0xff, 0xf0, 0xb0);
    case CheckStatus::Fail:
        return QColor(0xff, 0xc8, 0xc8);
    case CheckStatus::Skip:
        break;
    }
    return QColor(0xe8, 0xe8, 0xe8);
}

// Writes one row per check, in report order. Every cell is tinted by the row's status and carries
// its full text as a tooltip, because narrowed and wrapped cells may not show it all.
void DoctorDialog::showReport()
{
    const DiagnosisReport &report = m_diagnosis->report();
    m_table->setRowCount(int(report.checks.size()));
    for (int r = 0; r < int(report.checks.size()); ++r) {
        const CheckResult &c = report.checks[size_t(r)];
        const QString texts[ColumnCount] = { c.check, statusName(c.status), c.detail, c.fix };
        for (int col = 0; col < ColumnCount; ++col) {
            auto *item = new QTableWidgetItem(texts[col]);
            item->setBackground(statusColor(c.status));
            item->setToolTip(texts[col]);
            m_table->setItem(r, col, item);
        }
    }
    // Columns are fitted first, then the detail column is capped at 420 pixels so long details
    // wrap. Rows are resized only after the cap, so their heights fit the wrapped text.
    m_table->resizeColumnsToContents();
    m_table->setColumnWidth(ColDetail, qMin(m_table->columnWidth(ColDetail), 420));
    m_table->resizeRowsToContents();
    const DiagnosisVerdict &v = report.verdict;
    // A verdict without a check name shows only its text. Otherwise the status and check come
    // first: a Fail verdict on a check named "端口" with text "x" reads "结论：故障（端口）：x", and the fix
    // is appended after "；" when present.
    QString text = v.check.isEmpty() ? tr("结论：%1").arg(v.text)
                                     : tr("结论：%1（%2）：%3").arg(statusName(v.status), v.check, v.text);
    if (!v.fix.isEmpty())
        text += tr("；处理办法：%1").arg(v.fix);
    m_verdict->setText(text);
    // The Window colour shows only with auto-fill on, which paints the label in the verdict's
    // status colour.
    QPalette palette = m_verdict->palette();
    palette.setColor(QPalette::Window, statusColor(v.status));
    m_verdict->setAutoFillBackground(true);
    m_verdict->setPalette(palette);
    m_step->clear();
}

QString DoctorDialog::verdictText() const
{
    return m_verdict->text();
}

// Each row becomes its cells joined by tabs, with an empty string for a missing item, and the
// verdict is the last line. Two checks give three lines, each ending in a newline.
QString DoctorDialog::resultText() const
{
    QStringList lines;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QStringList cells;
        for (int col = 0; col < ColumnCount; ++col)
            cells << (m_table->item(r, col) ? m_table->item(r, col)->text() : QString());
        lines << cells.join(QLatin1Char('\t'));
    }
    lines << m_verdict->text();
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void DoctorDialog::copyResult()
{
    QGuiApplication::clipboard()->setText(resultText());
}

// Escape and the close button both come here. Returning without calling the base class keeps the
// dialog open until the checks end.
void DoctorDialog::reject()
{
    // Closing while the checks run would leave the window's list deaf until
    // they end: wait for them.
    if (running())
        return;
    QDialog::reject();
}
