/*
 * Shows how the server database's terminals differ from those in the main window's terminal list,
 * as a tree of three groups: in the database but silent, answered but not in the database, and
 * pairs whose number, IP or MAC differ. Content turns reconcileTerminals' differences into row
 * items before any widget exists. The dialog constructor moves those rows under three group items
 * and empties Content's vectors, so Content's destructor deletes only rows never taken. showFor
 * warns and returns null for a listing that could not be read, else shows a dialog that deletes
 * itself when closed.
 */
#include "gui/databasewindow/reconciledialog.h"

#include "gui/mainwindow/toolforkx.h"
#include "core/serverdb/dbcore.h"
#include "gui/databasewindow/usermessage.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

using namespace quenzal;

namespace {

// Only the three field kinds have a caption; any other kind gives an empty text.
QString kindText(Difference::Kind kind)
{
    switch (kind) {
    case Difference::IdDiffers:
        return ReconcileDialog::tr("编号");
    case Difference::IpDiffers:
        return QStringLiteral("IP");
    case Difference::MacDiffers:
        return QStringLiteral("MAC");
    default:
        return QString();
    }
}

} // namespace

std::array<QString, 3> ReconcileDialog::kindTexts()
{
    // Order Id, Ip, Mac matches the index 0, 1, 2 that the Content constructor computes for a
    // difference.
    return { kindText(Difference::IdDiffers), kindText(Difference::IpDiffers), kindText(Difference::MacDiffers) };
}

ReconcileDialog::Content::Content(const std::vector<TerminalIdentity> &database,
    const std::vector<TerminalIdentity> &live, const std::array<QString, 3> &kinds)
    : m_database(database.size())
    , m_live(live.size())
{
    const std::vector<Difference> diffs = reconcileTerminals(database, live);
    // Differences of one pair are one row: database row -> fields that differ.
    std::map<int, QTreeWidgetItem *> pairs;
    // Stands in for the side a difference has no row on (index below zero), so that side's cells
    // stay blank.
    const TerminalIdentity none;
    for (const Difference &d : diffs) {
        const TerminalIdentity &db = d.dbRow >= 0 ? database[size_t(d.dbRow)] : none;
        const TerminalIdentity &net = d.scanRow >= 0 ? live[size_t(d.scanRow)] : none;
        // Columns 0 to 6; column 7 collects the fields that differ.
        const QStringList cells { db.id, db.ip, db.mac, db.name, net.id, net.ip, net.mac };
        switch (d.kind) {
        case Difference::Silent:
            m_rows[0].push_back(new QTreeWidgetItem(cells));
            break;
        case Difference::Unknown:
            m_rows[1].push_back(new QTreeWidgetItem(cells));
            break;
        default: {
            // Keyed by database row, so several field differences of one row share one item:
            // IpDiffers then MacDiffers for row 4 give one row reading "IP, MAC" in column 7, with
            // the cells of the first difference.
            QTreeWidgetItem *&row = pairs[d.dbRow];
            if (!row) {
                row = new QTreeWidgetItem(cells);
                m_rows[2].push_back(row);
            }
            // Any kind that is neither Id nor Ip is counted as MAC.
            const int kind = d.kind == Difference::IdDiffers ? 0 : d.kind == Difference::IpDiffers ? 1 : 2;
            const QString &field = kinds[size_t(kind)];
            row->setText(7, row->text(7).isEmpty() ? field : row->text(7) + QStringLiteral(", ") + field);
            break;
        }
        }
    }
}

// Deletes only items still held; after a dialog took them the vectors are empty.
ReconcileDialog::Content::~Content()
{
    for (const std::vector<QTreeWidgetItem *> &rows : m_rows)
        qDeleteAll(rows);
}

std::vector<TerminalIdentity> ReconcileDialog::liveIdentities(const QWidget *databaseWindow)
{
    std::vector<TerminalIdentity> live;
    // Empty when the window's parent is not the main window, so every database row then shows as
    // silent.
    if (const auto *main = qobject_cast<const ToolForKX *>(databaseWindow->parentWidget())) {
        for (const TerminalTexts &row : main->terminalListRows())
            live.push_back(identityOfListRow(row));
    }
    return live;
}

std::vector<TerminalIdentity> ReconcileDialog::databaseIdentities(const serverdb::TerminalListing &listing)
{
    std::vector<TerminalIdentity> database;
    database.reserve(listing.rows.size());
    // One identity per listing row in the same order, so a difference's dbRow indexes the listing.
    for (const serverdb::TerminalRow &r : listing.rows) {
        database.push_back(TerminalIdentity { r.texts[serverdb::kColId], r.texts[serverdb::kColIp],
            r.texts[serverdb::kColMac], r.texts[serverdb::kColName] });
    }
    return database;
}

ReconcileDialog::ReconcileDialog(
    QWidget *parent, const std::vector<TerminalIdentity> &database, const std::vector<TerminalIdentity> &live)
    : ReconcileDialog(parent, *std::make_unique<Content>(database, live, kindTexts()))
{
}

ReconcileDialog::ReconcileDialog(QWidget *parent, Content &content)
    : QDialog(parent)
    , m_summary(new QLabel(this))
    , m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("ReconcileDialog"));
    setWindowTitle(tr("与在线终端核对"));
    m_tree->setObjectName(QStringLiteral("treeWidget_Reconcile"));
    m_tree->setColumnCount(8);
    m_tree->setHeaderLabels({ tr("数据库编号"), tr("数据库IP"), tr("数据库MAC"), tr("名称"), tr("在线编号"),
        tr("在线IP"), tr("在线MAC"), tr("不一致") });
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);

    // Each group's rows go in with the group, in one insertion.
    auto *silent = new QTreeWidgetItem;
    auto *unknown = new QTreeWidgetItem;
    auto *differing = new QTreeWidgetItem;
    QTreeWidgetItem *groups[] = { silent, unknown, differing };
    for (size_t g = 0; g < 3; ++g) {
        std::vector<QTreeWidgetItem *> &rows = content.m_rows[g];
        groups[g]->addChildren(QList<QTreeWidgetItem *>(rows.begin(), rows.end()));
        // Clearing here hands the rows to the group, keeping Content's destructor from deleting
        // them a second time.
        rows.clear();
    }
    m_tree->addTopLevelItems({ silent, unknown, differing });
    // Counts are taken from the groups, one per difference row placed under each.
    m_counts[0] = silent->childCount();
    m_counts[1] = unknown->childCount();
    m_counts[2] = differing->childCount();
    silent->setText(0, tr("数据库中有、未应答的终端：%1").arg(m_counts[0]));
    unknown->setText(0, tr("已应答、数据库中没有的终端：%1").arg(m_counts[1]));
    differing->setText(0, tr("编号、IP 或 MAC 不一致：%1").arg(m_counts[2]));
    for (QTreeWidgetItem *group : { silent, unknown, differing }) {
        group->setFirstColumnSpanned(true);
        QFont f = group->font(0);
        f.setBold(true);
        group->setFont(0, f);
    }
    // A group opens with the dialog unless it is so long that laying out
    // its rows would hold the window (a file of a whole server against an
    // empty list): then its caption gives the count, and a click opens it.
    for (QTreeWidgetItem *group : { silent, unknown, differing })
        group->setExpanded(group->childCount() <= kOpenGroupRows);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    m_summary->setText(tr("数据库 %1 行，在线终端 %2 台").arg(content.m_database).arg(content.m_live));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_tree);
    layout->addWidget(buttons);
    resize(900, 500);
}

ReconcileDialog *ReconcileDialog::openFor(QWidget *databaseWindow, const QString &databasePath)
{
    // Reads the database file here; a read failure reaches showFor as a listing that is not ok.
    return showFor(databaseWindow, serverdb::readTerminals(databasePath));
}

ReconcileDialog *ReconcileDialog::showFor(QWidget *databaseWindow, const serverdb::TerminalListing &listing)
{
    Content content(databaseIdentities(listing), liveIdentities(databaseWindow), kindTexts());
    return showFor(databaseWindow, listing, content);
}

ReconcileDialog *ReconcileDialog::showFor(
    QWidget *databaseWindow, const serverdb::TerminalListing &listing, Content &content)
{
    // An unreadable listing gives a warning and no dialog; the caller gets null.
    if (!listing.ok) {
        serverdb::warn(databaseWindow, tr("数据库无法读取：") + listing.error);
        return nullptr;
    }
    auto *dialog = new ReconcileDialog(databaseWindow, content);
    // The dialog frees itself on close, so the returned pointer holds only while it is open.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}
