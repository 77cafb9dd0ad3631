#pragma once
// "与在线终端核对": the database's Terminal rows against the main window's
// terminal list. Three groups, each with its count: terminals in the
// database that did not answer, terminals that answered but are not in the
// database, and pairs whose ID, IP or MAC disagree. The pairing and the
// comparison are the core's (reconcile.h), the same as quenzal-cli's
// `reconcile`; the dialog only reads the file once and shows the result.
// With a server's worth of rows the pairing and the dialog's rows are made
// on the database window's worker (ReconcileDialog::Content); the GUI
// thread puts them into the list in one insertion per group.
#include "core/discovery/reconcile.h"
#include "core/serverdb/dbcore.h"

#include <QDialog>

#include <array>
#include <memory>
#include <vector>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class ReconcileDialog : public QDialog
{
    Q_OBJECT

public:
    // What the dialog shows, made on any thread: the rows of the three
    // groups, not yet in a list. Rows no dialog took are deleted with it.
    class Content
    {
    public:
        // `kinds`: the texts of a differing ID, IP and MAC (kindTexts(),
        // taken on the GUI thread).
        Content(const std::vector<quenzal::TerminalIdentity> &database,
            const std::vector<quenzal::TerminalIdentity> &live, const std::array<QString, 3> &kinds);
        ~Content();
        Content(const Content &) = delete;
        Content &operator=(const Content &) = delete;

    private:
        friend class ReconcileDialog;
        std::array<std::vector<QTreeWidgetItem *>, 3> m_rows; // silent, unknown, differing
        size_t m_database = 0;
        size_t m_live = 0;
    };
    static std::array<QString, 3> kindTexts();
    // The identities of the main window's list when `databaseWindow` was
    // opened from it, else none.
    static std::vector<quenzal::TerminalIdentity> liveIdentities(const QWidget *databaseWindow);
    // The Terminal rows of a listing as identities.
    static std::vector<quenzal::TerminalIdentity> databaseIdentities(const quenzal::serverdb::TerminalListing &listing);

    // Groups of more rows than this start collapsed.
    static constexpr int kOpenGroupRows = 5000;

    ReconcileDialog(QWidget *parent, Content &content);
    ReconcileDialog(QWidget *parent, const std::vector<quenzal::TerminalIdentity> &database,
        const std::vector<quenzal::TerminalIdentity> &live);

    // Reads the Terminal table of `databasePath`, takes the rows of the main
    // window that opened `databaseWindow` (its parent) and shows the dialog.
    // A database that cannot be read gives a message instead.
    static ReconcileDialog *openFor(QWidget *databaseWindow, const QString &databasePath);
    // The same with the Terminal rows already read (the database window
    // reads them on its worker).
    static ReconcileDialog *showFor(QWidget *databaseWindow, const quenzal::serverdb::TerminalListing &listing);
    // The same with the content made: shows it, or a message when the
    // listing could not be read.
    static ReconcileDialog *showFor(
        QWidget *databaseWindow, const quenzal::serverdb::TerminalListing &listing, Content &content);

    QTreeWidget *tree() const { return m_tree; }
    // Rows in each group: silent, unknown, differing.
    int silentCount() const { return m_counts[0]; }
    int unknownCount() const { return m_counts[1]; }
    int differingCount() const { return m_counts[2]; }

private:
    QLabel *m_summary;
    QTreeWidget *m_tree;
    int m_counts[3] = { 0, 0, 0 };
};
