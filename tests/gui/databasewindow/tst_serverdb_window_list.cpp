// The database window on real SQLite files: the form, the list and its marks, the status line, deletes that fail.
#include "tst_serverdb_window_fixture.h"

#include <QFileInfo>

namespace {

// A server that commits whenever a reader of its file begins a read
// transaction: for every connection opened read-only on s_serverFile while
// installed, a rename of the row with rowid 2 is committed from a connection
// of its own just before each BEGIN. So the server commits between every two
// steps of a listing, deterministically.
QByteArray s_serverFile;
// Number of BEGIN statements answered so far, which is also the suffix of the newest rename.
int s_commits = 0;

// Trace callback for SQLITE_TRACE_STMT: SQLite passes the statement's unexpanded SQL text as the
// fourth argument, so only a statement whose text is exactly BEGIN triggers a commit. SQLite
// ignores the callback's return value.
int commitBeforeBegin(unsigned, void *, void *, void *sql)
{
    if (qstrcmp(static_cast<const char *>(sql), "BEGIN") != 0)
        return 0;
    // The commit goes through a read-write connection of its own. watchReaders skips that
    // connection because it is not read-only, so opening it installs no trace and the callback
    // never re-enters itself.
    sqlite3 *server = nullptr;
    sqlite3_open_v2(s_serverFile.constData(), &server, SQLITE_OPEN_READWRITE, nullptr);
    // The counter rises on every BEGIN seen, so each rename gives row 2 a new name: the first
    // rename gives 'renamed 1', the third 'renamed 3'.
    const QByteArray rename
        = "UPDATE Terminal SET Name = 'renamed " + QByteArray::number(++s_commits) + "' WHERE rowid = 2";
    // No transaction is open on this connection, so sqlite3_exec runs the UPDATE in autocommit
    // mode and it is committed before the call returns.
    sqlite3_exec(server, rename.constData(), nullptr, nullptr, nullptr);
    // Closing here releases the writer's locks before the reader's BEGIN goes on.
    sqlite3_close_v2(server);
    return 0;
}

// As an automatic extension, this runs for each connection opened in the process while it is
// registered. It selects connections whose main database is read-only and resolves to
// s_serverFile, and attaches the committing trace to them; every other connection is left as it
// is.
int watchReaders(sqlite3 *db, const char **, const struct sqlite3_api_routines *)
{
    const char *file = sqlite3_db_filename(db, "main");
    // sqlite3_db_readonly returns 1 only for a read-only main database (0 for read-write, -1 if
    // there is none). The path is canonicalized because s_serverFile holds a canonical path, so
    // another spelling of the same file still matches.
    if (file && sqlite3_db_readonly(db, "main") == 1
        && QFileInfo(QString::fromUtf8(file)).canonicalFilePath().toUtf8() == s_serverFile)
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, commitBeforeBegin, nullptr);
    // Returning SQLITE_OK lets the open succeed whether or not a trace was installed.
    return SQLITE_OK;
}

// Scoped switch: while an instance lives, read-only connections newly opened on the given file get
// the trace. Its state is the file-level statics, so a second instance would overwrite the first
// one's file and counter.
struct CommittingServer
{
    explicit CommittingServer(const QString &path)
    {
        // Kept as UTF-8 bytes, to be compared with what sqlite3_db_filename returns after the same
        // canonicalization.
        s_serverFile = path.toUtf8();
        // Counting starts afresh for each instance, so the test reads only this instance's
        // commits.
        s_commits = 0;
        // The cast is needed because sqlite3_auto_extension takes a plain void(void) function
        // pointer; SQLite calls it with the extension-entry arguments.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(watchReaders));
    }
    // Cancelling stops newly opened connections from being traced; connections opened in the
    // meantime keep the trace they already got.
    ~CommittingServer() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(watchReaders)); }
};

} // namespace

class TestServerdbWindowList : public TestServerdbWindowFixture
{
    Q_OBJECT

private Q_SLOTS:
    // Builds the window directly, with no parent and no file given, and checks the form's starting
    // state: headers, labels, buttons, the unchecked confirmation box, and the read-only fields at
    // 0.
    void formAtStart()
    {
        Serverdb window(nullptr);
        QCOMPARE(window.objectName(), u("Serverdb"));
        QCOMPARE(window.windowTitle(), u("数据库终端列表(蓝色背景为重复项)"));
        auto *list = w<QTreeWidget>(&window, "treeWidget");
        QCOMPARE(list->columnCount(), 11);
        const QStringList headers { u("ID"), u("Vol"), u("M"), u("IEnable"), u("RBEnable"), u("RMEnable"),
            u("OBEnable "), u("IP"), u("MAC"), u("Name"), QString() };
        // All 11 header texts are compared exactly; the last one is empty.
        for (int c = 0; c < 11; ++c)
            QCOMPARE(list->headerItem()->text(c), headers[c]);
        QVERIFY(list->isSortingEnabled());
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(list->topLevelItemCount(), 0);
        // Object name and expected text of each caption label.
        const struct
        {
            const char *name;
            const char *text;
        } labels[] = { { "label_48", "文件路径：" }, { "label_49", "列表数量：" }, { "label_52", "操作设置：" },
            { "label_50", "网络模式：" }, { "label_51", "绑定地址：" }, { "label_53", "版本：" } };
        for (const auto &l : labels)
            QCOMPARE(w<QLabel>(&window, l.name)->text(), u(l.text));
        QCOMPARE(w<QCheckBox>(&window, "checkBox_SetDB")->text(), u("确认操作"));
        QVERIFY(!w<QCheckBox>(&window, "checkBox_SetDB")->isChecked());
        QCOMPARE(w<QPushButton>(&window, "but_SetDB_Copy")->text(), u("数据库备份"));
        QCOMPARE(w<QPushButton>(&window, "but_SetDB_Delete")->text(), u("删除选中"));
        QCOMPARE(w<QPushButton>(&window, "but_SetDB_Update")->text(), u("数据库转换"));
        QCOMPARE(w<QPushButton>(&window, "but_SetDB_Sync")->text(), u("刷新"));
        // The default path names no file here: nothing listed, nothing made.
        QCOMPARE(w<QLineEdit>(&window, "lineEdit_Serverdb")->text(), u("C:/IP-SERVER/Velmora.db"));
        QVERIFY(!w<QLineEdit>(&window, "lineEdit_Serverdb")->isReadOnly());
        // The fields that report what was read start at 0 and cannot be edited.
        for (const char *name :
            { "lineEdit_Serverdb_Num", "lineEdit_Serverdb_NetType", "lineEdit_Serverdb_Sip", "lineEdit_DB_Version" }) {
            QCOMPARE(w<QLineEdit>(&window, name)->text(), u("0"));
            QVERIFY2(w<QLineEdit>(&window, name)->isReadOnly(), name);
        }
        // Neither the default file nor a C: directory may exist afterwards, so building the window
        // must not create either.
        QVERIFY2(!QFile::exists(u("C:/IP-SERVER/Velmora.db")) && !QDir(u("C:")).exists(), "no file is created");
        QVERIFY(m_messages.isEmpty());
    }

    // Opening on the fixture's old-format database lists its six rows and fills the count, format,
    // network mode and address fields. The same refresh button is then pointed at a new-format
    // file, and then at a missing one.
    void refreshListsAndMarks()
    {
        auto window = openOn(m_db);
        auto *list = w<QTreeWidget>(window.get(), "treeWidget");
        QCOMPARE(list->topLevelItemCount(), 6);
        QCOMPARE(w<QLineEdit>(window.get(), "lineEdit_Serverdb_Num")->text(), u("6"));
        QCOMPARE(w<QLineEdit>(window.get(), "lineEdit_DB_Version")->text(), u("V1.0 （V423以下版本软件)"));
        QCOMPARE(w<QLineEdit>(window.get(), "lineEdit_Serverdb_NetType")->text(), u("LAN"));
        QCOMPARE(w<QLineEdit>(window.get(), "lineEdit_Serverdb_Sip")->text(), u("Auto"));

        QTreeWidgetItem *door = rowByName(list, u("门口"));
        QVERIFY(door);
        // Marks are per cell: this row is marked only in column 0, where its ID is shared, and not
        // in IP (7), MAC (8) or Name (9).
        QVERIFY2(marked(door, 0), "ID 1 is shared");
        QVERIFY(!marked(door, 7) && !marked(door, 8) && !marked(door, 9));
        // An exact search of column 9 finds both rows with this name, and each must be marked in
        // that column.
        const auto halls = list->findItems(u("大厅"), Qt::MatchExactly, 9);
        QCOMPARE(halls.size(), 2);
        for (QTreeWidgetItem *hall : halls)
            QVERIFY2(marked(hall, 9), "equal Chinese names are marked");
        // This row's name holds double quotes and an OR clause and is listed with that text
        // verbatim. Its MAC equals another row's except for letter case, and the unmarked cell
        // shows that the comparison is case-sensitive.
        QTreeWidgetItem *crafted = rowByName(list, u("x\" OR \"1\"=\"1"));
        QVERIFY2(!marked(crafted, 8), "MAC texts differing in case are not equal");
        QVERIFY(!marked(crafted, 1) && !marked(crafted, 0));

        // The path is read afresh: a new file, then a missing one.
        const QString other = m_dir->filePath(u("other.db"));
        QVERIFY(fixtures::createNewFormat(other));
        QVERIFY(fixtures::exec(other,
            "INSERT INTO Terminal(ID, IP) VALUES(9, '10.0.0.9');"
            "INSERT INTO Setting VALUES(1, 1, '10.0.0.1', 1);"));
        // Only the line edit changes, so the refresh must read the path from it each time.
        w<QLineEdit>(window.get(), "lineEdit_Serverdb")->setText(other);
        QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Sync"), Qt::LeftButton);
        QVERIFY(idle(window.get()));
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(w<QLineEdit>(window.get(), "lineEdit_DB_Version")->text(), u("V2.0 （V423以上版本软件)"));
        QCOMPARE(w<QLineEdit>(window.get(), "lineEdit_Serverdb_NetType")->text(), u("WAN"));
        QCOMPARE(w<QLineEdit>(window.get(), "lineEdit_Serverdb_Sip")->text(), u("10.0.0.1"));

        const QString missing = m_dir->filePath(u("missing.db"));
        w<QLineEdit>(window.get(), "lineEdit_Serverdb")->setText(missing);
        QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Sync"), Qt::LeftButton);
        QVERIFY(idle(window.get()));
        // A missing file empties the list and resets the count, but leaves the format field at the
        // previous file's text and creates no file.
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(w<QLineEdit>(window.get(), "lineEdit_Serverdb_Num")->text(), u("0"));
        QVERIFY2(w<QLineEdit>(window.get(), "lineEdit_DB_Version")->text().startsWith(u("V2.0")),
            "a failed read keeps the previous format text");
        QVERIFY(!QFile::exists(missing));
        QVERIFY(m_messages.isEmpty());
    }

    // A refresh keeps the header's sort: the rows come in the order that the
    // list's own sort gives, sorting stays on, and a click on a header still
    // sorts.
    void refreshKeepsTheSort_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::newRow("ID ascending") << 0 << int(Qt::AscendingOrder);
        QTest::newRow("Name descending") << 9 << int(Qt::DescendingOrder);
        QTest::newRow("IP ascending") << 7 << int(Qt::AscendingOrder);
        QTest::newRow("MAC descending") << 8 << int(Qt::DescendingOrder);
    }

    // Sorts by the row's column, refreshes, then checks that the rows came back already in the
    // order sortItems gives: sorting again by the same key must leave the flattened cell texts
    // unchanged.
    void refreshKeepsTheSort()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        const auto sortOrder = Qt::SortOrder(order);
        auto window = openOn(m_db);
        auto *list = w<QTreeWidget>(window.get(), "treeWidget");
        list->sortItems(column, sortOrder);
        QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Sync"), Qt::LeftButton);
        QVERIFY(idle(window.get()));
        QCOMPARE(list->topLevelItemCount(), 6);
        QVERIFY(list->isSortingEnabled());
        QVERIFY(list->header()->isSortIndicatorShown());
        QCOMPARE(list->header()->sortIndicatorSection(), column);
        QCOMPARE(list->header()->sortIndicatorOrder(), sortOrder);
        // Flattens the whole list, row after row, into one list of cell texts, so any change of
        // row order shows up as a difference.
        auto rows = [list] {
            QStringList texts;
            for (int r = 0; r < list->topLevelItemCount(); ++r) {
                QTreeWidgetItem *item = list->topLevelItem(r);
                for (int c = 0; c < list->columnCount(); ++c)
                    texts << item->text(c);
            }
            return texts;
        };
        const QStringList shown = rows();
        list->sortItems(column, sortOrder);
        QCOMPARE(rows(), shown);

        const int other = 1; // Vol, a column that none of the rows above sorts by
        // What a click on the header does.
        QVERIFY(list->header()->sectionsClickable());
        // With sorting enabled, a change of the header's sort indicator re-sorts the view, so this
        // stands in for a click on the Vol header.
        list->header()->setSortIndicator(other, Qt::DescendingOrder);
        QCOMPARE(list->header()->sortIndicatorSection(), other);
        // Descending check: no row's Vol text may be less than the next row's, as QString compares
        // them.
        for (int r = 1; r < list->topLevelItemCount(); ++r) {
            const QString a = list->topLevelItem(r - 1)->text(other), b = list->topLevelItem(r)->text(other);
            QVERIFY2(!(a < b), qPrintable(a + u(" / ") + b));
        }
    }

    // Each kind of file to point the window at, with the start of the status line it must produce.
    void statusLine_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("start"); // of the status line; empty: no line
        QTest::newRow("readable") << u("ok") << QString();
        QTest::newRow("missing file") << u("missing") << QString();
        QTest::newRow("locked by the server") << u("locked") << u("数据库正被服务器占用(已锁定)");
        QTest::newRow("not a database") << u("text") << u("不是数据库文件");
        QTest::newRow("empty file") << u("empty") << u("不是数据库文件");
        QTest::newRow("no Terminal table") << u("notable") << u("数据库无法读取");
    }
    // Starts from a good listing with no status line, points the path at a file of the given kind,
    // refreshes and checks the line. It then returns to the good file to show that the line is
    // cleared.
    void statusLine()
    {
        QFETCH(QString, kind);
        QFETCH(QString, start);
        auto window = openOn(m_db);
        auto *list = w<QTreeWidget>(window.get(), "treeWidget");
        auto *status = w<QLabel>(window.get(), "label_DbStatus");
        QCOMPARE(list->topLevelItemCount(), 6);
        QVERIFY(status->text().isEmpty() && !status->isVisible());

        QString file = m_db;
        std::unique_ptr<LockHolder> lock;
        // A missing file gives no status line, only an empty list, as in refreshListsAndMarks.
        if (kind == u("missing"))
            file = m_dir->filePath(u("none.db"));
        // Both kinds create other.db: 'text' with 1200 bytes of plain text, 'empty' with zero
        // bytes. SQLite opens a zero-byte file as an empty database, yet both kinds must be
        // reported the same way.
        if (kind == u("text") || kind == u("empty")) {
            file = m_dir->filePath(u("other.db"));
            // The QFile closes at the end of this block, so its bytes are on disk before the
            // refresh reads the file.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == u("text"))
                f.write(QByteArray("no database\n").repeated(100));
        }
        if (kind == u("locked")) {
            // The lock is held on the same file the window already lists, and it stays held until
            // lock.reset() below.
            lock = std::make_unique<LockHolder>(m_db);
            QVERIFY(lock->ok);
        }
        if (kind == u("notable")) {
            file = m_dir->filePath(u("other.db"));
            // A real database with a Setting table but no Terminal table.
            QVERIFY(fixtures::exec(file, "CREATE TABLE Setting(NetworkType, ServerIP)"));
        }
        w<QLineEdit>(window.get(), "lineEdit_Serverdb")->setText(file);
        QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Sync"), Qt::LeftButton);
        QVERIFY(idle(window.get()));

        QVERIFY(m_messages.isEmpty()); // never a dialog
        if (start.isEmpty()) {
            QVERIFY2(status->text().isEmpty() && !status->isVisible(), qPrintable(status->text()));
        } else {
            QVERIFY2(status->isVisible() && status->text().startsWith(start), qPrintable(status->text()));
            // The line names the file it reports on, and the previous rows are cleared rather than
            // left beside it.
            QVERIFY(status->text().contains(file));
            QCOMPARE(list->topLevelItemCount(), 0);
        }
        // Refreshing creates no file in the missing case and removes none in the others.
        QCOMPARE(QFile::exists(file), kind != u("missing"));

        // Once the file can be read again the line goes.
        lock.reset();
        // The lock was released just above, so this return to m_db can read the file again.
        w<QLineEdit>(window.get(), "lineEdit_Serverdb")->setText(m_db);
        QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Sync"), Qt::LeftButton);
        QVERIFY(idle(window.get()));
        QCOMPARE(list->topLevelItemCount(), 6);
        QVERIFY(status->text().isEmpty() && !status->isVisible());
    }

    // A listing read while the server kept committing between its steps may
    // show rows of different moments: the status line says so, and the
    // next quiet refresh takes the line away.
    void listingReadWhileTheServerCommitsSaysSo()
    {
        // More rows than one step reads, so that every read takes steps.
        QVERIFY(fixtures::exec(m_db,
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<6000)"
            " INSERT INTO Terminal(ID, IP, MAC, Name) SELECT x + 10, '10.0.0.1', 'M' || x, 't' || x FROM c"));
        // The 6 fixture rows plus the 6000 just inserted (IDs 11 to 6010, names t1 to t6000),
        // listed before any commits are injected.
        auto window = openOn(m_db);
        auto *list = w<QTreeWidget>(window.get(), "treeWidget");
        auto *status = w<QLabel>(window.get(), "label_DbStatus");
        QCOMPARE(list->topLevelItemCount(), 6006);
        QVERIFY(status->text().isEmpty());
        {
            // Installed after the first listing and removed before the last refresh, so only the
            // refresh inside this block sees commits. The canonical path matches the form
            // watchReaders compares against.
            CommittingServer server(QFileInfo(m_db).canonicalFilePath());
            QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Sync"), Qt::LeftButton);
            QVERIFY(idle(window.get()));
            // Each BEGIN on a traced connection adds one commit, so a count above four means at
            // least five transactions were started during this refresh.
            QVERIFY2(s_commits > 4, "the server committed between the steps of every attempt");
        }
        QVERIFY2(status->isVisible()
                && status->text() == u("读取期间服务器修改了数据库，列表中的行可能来自不同时刻，请刷新"),
            qPrintable(status->text()));
        // Renames change no row count: all 6006 rows are still listed and counted, only with the
        // warning beside them.
        QCOMPARE(list->topLevelItemCount(), 6006);
        QCOMPARE(w<QLineEdit>(window.get(), "lineEdit_Serverdb_Num")->text(), u("6006"));
        QVERIFY(m_messages.isEmpty());

        // A refresh with no server commits clears the warning.
        QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Sync"), Qt::LeftButton);
        QVERIFY(idle(window.get()));
        QVERIFY2(!status->isVisible() && status->text().isEmpty(), qPrintable(status->text()));
        // s_commits is the number of the last rename, so the list now shows that name: after seven
        // BEGINs, for example, the row reads 'renamed 7'.
        QVERIFY(rowByName(list, u("renamed %1").arg(s_commits)));
    }

    // Each way a delete can fail, with the start of the single message it must give; the
    // missing-file message continues past this prefix.
    void failedDeleteSaysSo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("locked by the server") << u("locked") << u("删除失败:数据库正被服务器占用(已锁定)，请稍后再试");
        QTest::newRow("row already gone") << u("gone") << u("删除失败:数据库中已没有该行");
        QTest::newRow("file gone") << u("nofile") << u("删除失败:文件不存在: ");
    }
    // Selects a row, makes the file refuse the delete in the given way, confirms and deletes. It
    // then checks for one message, the cleared confirmation, and the file left as the failure
    // implies.
    void failedDeleteSaysSo()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        auto window = openOn(m_db);
        auto *list = w<QTreeWidget>(window.get(), "treeWidget");
        selectRow(window.get(), rowByName(list, u("门口")));
        std::unique_ptr<LockHolder> lock;
        if (kind == u("locked")) {
            lock = std::make_unique<LockHolder>(m_db);
            QVERIFY(lock->ok);
        }
        // Removes the selected row from the file while the window still lists it, which is what
        // the expected message reports.
        if (kind == u("gone"))
            QVERIFY(fixtures::exec(m_db, "DELETE FROM Terminal WHERE IP='192.168.1.12'"));
        if (kind == u("nofile"))
            QVERIFY(QFile::remove(m_db));
        // The confirmation box starts unchecked (see formAtStart), so it is ticked here for the
        // delete button to act.
        w<QCheckBox>(window.get(), "checkBox_SetDB")->click();
        QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Delete"), Qt::LeftButton);
        QVERIFY(idle(window.get()));
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].startsWith(message), qPrintable(m_messages[0]));
        // After a failed attempt the confirmation is unticked again, so another delete needs a new
        // tick.
        QVERIFY(!w<QCheckBox>(window.get(), "checkBox_SetDB")->isChecked());
        lock.reset();
        // A locked delete removed nothing, so all six rows are still in the file. value() yields 0
        // if the query returns no row.
        if (kind == u("locked"))
            QCOMPARE(fixtures::rows(m_db, "SELECT count(*) FROM Terminal").value(0).value(0).toInt(), 6);
        QVERIFY(kind != u("nofile") || !QFile::exists(m_db));
    }

    // While an operation runs the window answers: the buttons that would
    // start another are off, the message line says that the server holds
    // the lock and that the window waits, and the list comes when it goes.
    void waitsForTheLockWithoutFreezing()
    {
        auto window = openOn(m_db);
        auto *list = w<QTreeWidget>(window.get(), "treeWidget");
        auto *status = w<QLabel>(window.get(), "label_DbStatus");
        // One row is removed before locking, so the listing read once the lock goes has 5 rows and
        // can be told apart from the 6 shown before.
        QVERIFY(fixtures::exec(m_db, "DELETE FROM Terminal WHERE IP='192.168.1.12'"));
        auto lock = std::make_unique<LockHolder>(m_db);
        QVERIFY(lock->ok);
        QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Sync"), Qt::LeftButton);
        // The window is busy right after the click returns: the refresh waits without blocking the
        // click, and every button that starts an operation is disabled meanwhile.
        QVERIFY(window->busy());
        for (const char *button :
            { "but_SetDB_Copy", "but_SetDB_Delete", "but_SetDB_Update", "but_SetDB_Sync", "but_Reconcile" })
            QVERIFY2(!w<QPushButton>(window.get(), button)->isEnabled(), button);
        // QTRY_VERIFY2 spins the event loop until the waiting text appears, which works only
        // because the window keeps handling events while it waits.
        QTRY_VERIFY2(status->isVisible() && status->text().contains(u("正在等待")), qPrintable(status->text()));
        QVERIFY(status->text().startsWith(u("数据库正被服务器占用(已锁定)")));
        QCOMPARE(list->topLevelItemCount(), 6); // the previous list stays until the new one is read
        // Releasing the lock lets the pending refresh finish by itself; no second click is made.
        lock.reset();
        QVERIFY(idle(window.get()));
        QCOMPARE(list->topLevelItemCount(), 5);
        QVERIFY2(!status->isVisible() && status->text().isEmpty(), qPrintable(status->text()));
        QVERIFY(w<QPushButton>(window.get(), "but_SetDB_Sync")->isEnabled());
        QVERIFY(m_messages.isEmpty());
    }

    void cancelKeepsWhatIsShown_data()
    {
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("cancel button") << false;
        QTest::newRow("closing the window") << true;
    }
    // Starts a refresh that cannot proceed while the lock is held, then ends it with the cancel
    // button or by closing the window. Neither case may wait for the read to give up.
    void cancelKeepsWhatIsShown()
    {
        QFETCH(bool, byClosing);
        QWidget main;
        // QPointer becomes null once the window is destroyed, which the closing case waits for.
        QPointer<Serverdb> window = Serverdb::openWindow(&main);
        QVERIFY(idle(window));
        w<QLineEdit>(window, "lineEdit_Serverdb")->setText(m_db);
        // The slot is called directly, so the file is listed before the lock is taken.
        window->but_SetDB_Sync();
        QVERIFY(idle(window));
        auto *list = w<QTreeWidget>(window, "treeWidget");
        QCOMPARE(list->topLevelItemCount(), 6);
        LockHolder lock(m_db);
        QVERIFY(lock.ok);
        QTest::mouseClick(w<QPushButton>(window, "but_SetDB_Sync"), Qt::LeftButton);
        auto *cancel = w<QPushButton>(window, "but_SetDB_Cancel");
        QTRY_VERIFY(cancel->isVisible()); // once the wait has lasted a moment
        if (byClosing) {
            // close() must accept the close even while an operation is busy.
            QVERIFY(window->close());
            // Freed while the server still holds its lock, long before the
            // read would have given up.
            QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 1000);
            return;
        }
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Busy must end within a second of the click, while the lock is still held.
        QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 1000);
        QCOMPARE(list->topLevelItemCount(), 6);
        QCOMPARE(w<QLineEdit>(window, "lineEdit_Serverdb_Num")->text(), u("6"));
        // The list, the count and the status line keep the last good listing plus the cancelled
        // notice, and the cancel button hides again.
        QCOMPARE(w<QLabel>(window, "label_DbStatus")->text(), u("操作已取消"));
        QVERIFY(!cancel->isVisible());
        QVERIFY(m_messages.isEmpty());
        delete window;
    }

    // A cancel while the rows are being put into the list (once the first
    // of them are in) keeps the rows shown so far: the list sorts by its
    // headers as before, still in the order of the sort indicator, its
    // columns fit their contents, and the count says how many rows it shows.
    void cancelWhileFillingKeepsTheListUsable_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::newRow("cancel button, by ID") << u("button") << 0 << int(Qt::AscendingOrder);
        QTest::newRow("cancel button, by name descending") << u("button") << 9 << int(Qt::DescendingOrder);
        QTest::newRow("the window's cancel, by MAC") << u("call") << 8 << int(Qt::AscendingOrder);
    }
    // Adds 20000 rows, lists them and sorts by the given column, then cancels from within the
    // first rowsInserted of the next refresh. It checks that the partial list is sorted, counted
    // and still usable, and that a later refresh lists every row.
    void cancelWhileFillingKeepsTheListUsable()
    {
        QFETCH(QString, how);
        QFETCH(int, column);
        QFETCH(int, order);
        const auto sortOrder = Qt::SortOrder(order);
        constexpr int kRows = 20000; // far more than one slice puts into the list
        QVERIFY(fixtures::exec(m_db,
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<20000)"
            " INSERT INTO Terminal(ID, Vol, IP, MAC, Name) SELECT x, x % 10, '10.0.' || (x / 250) || '.' || (x % 250),"
            " printf('02:00:00:00:%02X:%02X', x / 256, x % 256), 'n' || (x * 7919 % 20000) FROM c"));
        auto window = openOn(m_db);
        auto *list = w<QTreeWidget>(window.get(), "treeWidget");
        auto *count = w<QLineEdit>(window.get(), "lineEdit_Serverdb_Num");
        QCOMPARE(list->topLevelItemCount(), kRows + 6);
        list->sortItems(column, sortOrder);

        // Cancelled as soon as the first rows of the new list are in.
        bool cancelled = false;
        // The lambda captures locals by reference, so it is disconnected below before they go out
        // of scope. The flag makes it cancel only once, on the first batch of inserted rows.
        QMetaObject::Connection filling = connect(list->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            if (cancelled)
                return;
            cancelled = true;
            if (how == u("button")) {
                auto *cancel = w<QPushButton>(window.get(), "but_SetDB_Cancel");
                cancel->show(); // as it is once an operation has lasted a moment
                QTest::mouseClick(cancel, Qt::LeftButton);
            } else {
                // The other route: the window's own cancel call, with no button involved.
                window->cancelOperation();
            }
        });
        QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Sync"), Qt::LeftButton);
        QVERIFY(idle(window.get()));
        disconnect(filling);
        QVERIFY(cancelled);
        const int shown = list->topLevelItemCount();
        // Some rows, but not all 20006, were put in before the cancel took effect.
        QVERIFY2(shown > 0 && shown < kRows + 6, qPrintable(QString::number(shown)));

        // The count reports the rows actually shown, not the rows in the file.
        QCOMPARE(count->text(), QString::number(shown));
        QCOMPARE(w<QLabel>(window.get(), "label_DbStatus")->text(), u("操作已取消"));
        QVERIFY(list->isSortingEnabled());
        QVERIFY(list->header()->isSortIndicatorShown());
        QVERIFY(list->header()->sectionsClickable());
        QCOMPARE(list->header()->sortIndicatorSection(), column);
        QCOMPARE(list->header()->sortIndicatorOrder(), sortOrder);
        QCOMPARE(list->header()->sectionResizeMode(0), QHeaderView::ResizeToContents);
        // Returns true when every adjacent pair in column c is in order o by QString comparison;
        // equal neighbours are allowed.
        auto inOrder = [list](int c, Qt::SortOrder o) {
            for (int r = 1; r < list->topLevelItemCount(); ++r) {
                const QString a = list->topLevelItem(r - 1)->text(c), b = list->topLevelItem(r)->text(c);
                if (o == Qt::AscendingOrder ? b < a : a < b)
                    return false;
            }
            return true;
        };
        QVERIFY(inOrder(column, sortOrder));
        // What a click on another header does.
        list->header()->setSortIndicator(7, Qt::DescendingOrder);
        // The header change re-sorts the partial list without adding or losing rows.
        QVERIFY(inOrder(7, Qt::DescendingOrder));
        QCOMPARE(list->topLevelItemCount(), shown);

        // The next refresh lists everything.
        QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Sync"), Qt::LeftButton);
        QVERIFY(idle(window.get()));
        QCOMPARE(list->topLevelItemCount(), kRows + 6);
        QCOMPARE(count->text(), QString::number(kRows + 6));
        // The full listing keeps the sort the header was last set to, column 7 descending.
        QVERIFY(inOrder(7, Qt::DescendingOrder));
        QVERIFY(m_messages.isEmpty());
    }
};

// QTEST_MAIN supplies main(), which creates the application object and runs each test slot above,
// once per data row where a _data slot exists.
QTEST_MAIN(TestServerdbWindowList)
#include "moc_tst_serverdb_window_fixture.cpp" // the fixture's moc here, not in a file of its own
#include "tst_serverdb_window_list.moc"
