// The database window on real SQLite files: freeing closed windows, confirmations, delete, backup, conversion.
#include "tst_serverdb_window_fixture.h"

#include <thread>

class TestServerdbWindowActions : public TestServerdbWindowFixture
{
    Q_OBJECT

private Q_SLOTS:
    void closedWindowsAreFreed()
    {
        QWidget main; // stands in for the main window
        QList<QPointer<Serverdb>> windows;
        for (int i = 0; i < 100; ++i) {
            // Each window is a child of main, so findChildren can count them.
            Serverdb *window = Serverdb::openWindow(&main);
            QVERIFY(window->isVisible());
            QCOMPARE(window->parentWidget(), &main);
            windows << window;
            // Odd-numbered windows also load the list, so windows holding rows are freed as well.
            if (i % 2) { // half of them with a list
                w<QLineEdit>(window, "lineEdit_Serverdb")->setText(m_db);
                window->but_SetDB_Sync();
            }
        }
        QCOMPARE(main.findChildren<Serverdb *>().size(), 100);
        // Each click opens one more: all 100 are distinct windows.
        QCOMPARE(QSet<Serverdb *>(windows.begin(), windows.end()).size(), 100);
        for (const QPointer<Serverdb> &window : windows)
            QVERIFY(window->close());
        // The windows go away only some time after close(). QPointer turns null on destruction, so
        // the check polls for up to 5000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(windows.begin(), windows.end(), [](const QPointer<Serverdb> &p) { return p.isNull(); }), 5000);
        QVERIFY(main.findChildren<Serverdb *>().isEmpty());
    }

    void unconfirmedActionsOnlyWarn_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("backup") << u("but_SetDB_Copy");
        QTest::newRow("delete") << u("but_SetDB_Delete");
    }
    void unconfirmedActionsOnlyWarn()
    {
        QFETCH(QString, button);
        auto window = openOn(m_db);
        auto *list = w<QTreeWidget>(window.get(), "treeWidget");
        // A row is selected, so the unchecked confirmation box is the only thing missing.
        selectRow(window.get(), rowByName(list, u("门口")));
        const QStringList before = QDir(m_dir->path()).entryList(QDir::Files);
        const QByteArray digest = fixtures::fileDigest(m_db);
        QTest::mouseClick(w<QPushButton>(window.get(), button.toLatin1().constData()), Qt::LeftButton);
        QVERIFY(idle(window.get()));
        // The click gives exactly one warning, and then no file appears, the database keeps its
        // bytes, the list keeps its 6 rows and the box stays unchecked.
        QCOMPARE(m_messages, QStringList { u("请勾选确认操作") });
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), before);
        QCOMPARE(fixtures::fileDigest(m_db), digest);
        QCOMPARE(list->topLevelItemCount(), 6);
        QVERIFY(!w<QCheckBox>(window.get(), "checkBox_SetDB")->isChecked());
    }

    void deleteSelectedRow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("left");
        // left is the Terminal row count after deleting from the fixture's 6 rows. Here only the
        // named row goes, although it shares its ID with others.
        QTest::newRow("shared ID, other rows stay") << u("门口") << 5;
        // Two rows go for this one selection, leaving 4.
        QTest::newRow("undecodable name, both Vol rows") << QString::fromLocal8Bit(QByteArray("\xff\xfe bad")) << 4;
        // A name made of quotes and an OR clause removes only its own row.
        QTest::newRow("crafted name") << u("x\" OR \"1\"=\"1") << 5;
    }
    void deleteSelectedRow()
    {
        QFETCH(QString, name);
        QFETCH(int, left);
        auto window = openOn(m_db);
        auto *list = w<QTreeWidget>(window.get(), "treeWidget");
        QTreeWidgetItem *item = rowByName(list, name);
        QVERIFY(item);
        selectRow(window.get(), item);
        QCOMPARE(list->selectedItems().size(), 1);
        // The box is checked before deleting and must be cleared once the delete is done.
        w<QCheckBox>(window.get(), "checkBox_SetDB")->click();
        QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Delete"), Qt::LeftButton);
        QVERIFY(idle(window.get()));
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!w<QCheckBox>(window.get(), "checkBox_SetDB")->isChecked());
        QVERIFY2(!rowByName(list, name), "the reloaded list no longer shows the row");
        QCOMPARE(fixtures::rows(m_db, "SELECT count(*) FROM Terminal").value(0).value(0).toInt(), left);
        // The count field follows the reloaded list.
        QCOMPARE(w<QLineEdit>(window.get(), "lineEdit_Serverdb_Num")->text(), QString::number(left));
    }

    // Function_DeleteRow is what the delete button's operation runs on the
    // window's worker: it needs only the file and the row's stored values,
    // runs on any thread, and follows the worker's control (a cancel ends
    // its wait for the server's lock).
    void deleteRowOnAnotherThread_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("left");
        QTest::newRow("deleted") << u("deleted") << 1 << QString() << 5;
        QTest::newRow("row already gone") << u("gone") << -1 << u("数据库中已没有该行") << 5;
        QTest::newRow("locked, cancelled") << u("locked") << -1 << QString() << 6;
    }
    void deleteRowOnAnotherThread()
    {
        QFETCH(QString, kind);
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(int, left);
        auto window = openOn(m_db);
        QTreeWidgetItem *item = rowByName(w<QTreeWidget>(window.get(), "treeWidget"), u("门口"));
        QVERIFY(item);
        // The key is taken from the item's stored values, not from its displayed texts.
        const auto key = item->data(0, Serverdb::StoredValueRole).value<quenzal::serverdb::TerminalKey>();
        if (kind == u("gone"))
            QVERIFY(fixtures::exec(m_db, "DELETE FROM Terminal WHERE IP='192.168.1.12'"));
        std::unique_ptr<LockHolder> lock;
        if (kind == u("locked")) {
            // Another connection holds the database lock for the whole call.
            lock = std::make_unique<LockHolder>(m_db);
            QVERIFY(lock->ok);
        }
        quenzal::serverdb::OperationControl control;
        // The cancel hook answers true only in the locked case, which is how the wait for the lock
        // ends.
        control.cancelled = [cancel = lock != nullptr] { return cancel; };
        int got = 0;
        QString error;
        // The function runs on a plain std::thread and is joined before anything is checked.
        std::thread worker([&] { got = Serverdb::Function_DeleteRow(m_db, key, &control, &error); });
        worker.join();
        // The lock is released before the rows are counted.
        lock.reset();
        QCOMPARE(got, result);
        if (!message.isEmpty())
            QCOMPARE(error, message);
        // An error text is set exactly when the result is not 1, including on cancel, whose text
        // is not checked.
        QCOMPARE(error.isEmpty(), result == 1);
        QCOMPARE(fixtures::rows(m_db, "SELECT count(*) FROM Terminal").value(0).value(0).toInt(), left);
    }

    void deleteWithoutSelectionKeepsBoxArmed()
    {
        auto window = openOn(m_db);
        auto *box = w<QCheckBox>(window.get(), "checkBox_SetDB");
        // The box is checked but no row is selected.
        box->click();
        const QByteArray digest = fixtures::fileDigest(m_db);
        QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Delete"), Qt::LeftButton);
        QVERIFY(idle(window.get()));
        // With nothing selected, the box stays checked, the file keeps its bytes and no message is
        // shown.
        QVERIFY(box->isChecked());
        QCOMPARE(fixtures::fileDigest(m_db), digest);
        QVERIFY(m_messages.isEmpty());
    }

    void backupButton()
    {
        auto window = openOn(m_db);
        auto *box = w<QCheckBox>(window.get(), "checkBox_SetDB");
        box->click();
        QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Copy"), Qt::LeftButton);
        QVERIFY(idle(window.get()));
        // The box is cleared after the backup.
        QVERIFY(!box->isChecked());
        const QStringList backups = QDir(m_dir->path()).entryList({ u("Velmora_*.db") }, QDir::Files);
        QCOMPARE(backups.size(), 1);
        // The backup is named from the source's base name and the date and time, with fields
        // separated by underscores.
        QVERIFY(QRegularExpression(u("^Velmora_\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.db$"))
                    .match(backups[0])
                    .hasMatch());
        QCOMPARE(m_messages.size(), 1);
        // The single message names the backup's full path.
        QVERIFY2(m_messages[0].contains(m_dir->filePath(backups[0])), qPrintable(m_messages[0]));
        QCOMPARE(fixtures::rows(m_dir->filePath(backups[0]), "SELECT * FROM Terminal"),
            fixtures::rows(m_db, "SELECT * FROM Terminal"));

        // A source that is missing: the failure is reported, nothing made.
        m_messages.clear();
        w<QLineEdit>(window.get(), "lineEdit_Serverdb")->setText(m_dir->filePath(u("gone.db")));
        box->click();
        QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Copy"), Qt::LeftButton);
        QVERIFY(idle(window.get()));
        // The box is cleared on failure too, and the first backup stays the only one.
        QVERIFY(!box->isChecked());
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].startsWith(u("数据库备份失败")));
        QCOMPARE(QDir(m_dir->path()).entryList({ u("Velmora_*.db") }, QDir::Files).size(), 1);
    }

    void conversionButton()
    {
        auto window = openOn(m_db);
        auto *convert = w<QPushButton>(window.get(), "but_SetDB_Update");

        // The reference file is looked for in the current directory, and the first click finds
        // none.
        QTest::mouseClick(convert, Qt::LeftButton);
        QVERIFY(idle(window.get()));
        QCOMPARE(m_messages.takeLast(),
            u("参考数据库不存在，请将423以上版本空白数据库复制到当前目录下，数据库名称必须为:LS_New.db"));
        QVERIFY(fixtures::createReference(u("LS_New.db")));

        QTest::mouseClick(convert, Qt::LeftButton);
        QVERIFY(idle(window.get()));
        QCOMPARE(m_messages.takeLast(), u("数据库转换完成,当前目录下数据库名称为:Velmora_new.db"));
        QVERIFY(QFile::exists(u("Velmora_new.db")));
        // The source is also copied once under a name ending in "_41X".
        QCOMPARE(QDir::current().entryList({ u("Velmora_*_41X.db") }, QDir::Files).size(), 1);
        // All 6 rows reach the output, and the window's list still shows 6.
        QCOMPARE(fixtures::rows(u("Velmora_new.db"), "SELECT count(*) FROM Terminal").value(0).value(0).toInt(), 6);
        QCOMPARE(w<QTreeWidget>(window.get(), "treeWidget")->topLevelItemCount(), 6);

        // Rows the output refuses are named under the completion line.
        QVERIFY(fixtures::exec(u("LS_New.db"), "CREATE UNIQUE INDEX one_id ON Terminal(ID)"));
        // Without this wait, a conversion within the same second would produce the same backup
        // name as the last one.
        QTest::qWait(1100); // the backup name has a one-second grain
        QTest::mouseClick(convert, Qt::LeftButton);
        QVERIFY(idle(window.get()));
        QCOMPARE(
            m_messages.takeLast(), u("数据库转换完成,当前目录下数据库名称为:Velmora_new.db\nTerminal表有2行未复制"));

        // The output file given as the source is refused.
        w<QLineEdit>(window.get(), "lineEdit_Serverdb")->setText(u("Velmora_new.db"));
        QTest::mouseClick(convert, Qt::LeftButton);
        QVERIFY(idle(window.get()));
        QVERIFY2(m_messages.takeLast().startsWith(u("数据库不能是")), "the output is never its own source");

        w<QLineEdit>(window.get(), "lineEdit_Serverdb")->setText(u("LS_New.db"));
        // With the reference itself as the source, some message is shown; its text is not checked.
        QTest::mouseClick(convert, Qt::LeftButton);
        QVERIFY(idle(window.get()));
        QVERIFY(!m_messages.isEmpty());

        const QString newFormat = m_dir->filePath(u("new.db"));
        QVERIFY(fixtures::createNewFormat(newFormat));
        w<QLineEdit>(window.get(), "lineEdit_Serverdb")->setText(newFormat);
        // A file already in the new format is reported as needing no conversion.
        QTest::mouseClick(convert, Qt::LeftButton);
        QVERIFY(idle(window.get()));
        QCOMPARE(m_messages.takeLast(), u("当前数据库版本已经是最新的不需要转换"));

        w<QLineEdit>(window.get(), "lineEdit_Serverdb")->setText(m_dir->filePath(u("none.db")));
        QTest::mouseClick(convert, Qt::LeftButton);
        QVERIFY(idle(window.get()));
        // A missing source gives the message asking for the old-version file.
        QCOMPARE(m_messages.takeLast(), u("请将423以下版本数据库复制到当前目录下，数据库名称必须为:Velmora.db"));
    }

    void hugeNameIsListedAndDeleted()
    {
        // One character repeated 1 << 20 times, so the name shown in column 9 is 1 << 20
        // characters long.
        const QByteArray huge = QByteArray("名").repeated(1 << 20);
        QVERIFY(fixtures::insert(m_db, "Terminal", { terminal(77, QByteArray("ip77"), QByteArray("mac77"), huge) }));
        auto window = openOn(m_db);
        auto *list = w<QTreeWidget>(window.get(), "treeWidget");
        // The fixture's 6 rows plus this one.
        QCOMPARE(list->topLevelItemCount(), 7);
        const auto found = list->findItems(u("77"), Qt::MatchExactly, 0);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0]->text(9).size(), qsizetype(1 << 20));
        selectRow(window.get(), found[0]);
        QCOMPARE(list->selectedItems(), found);
        w<QCheckBox>(window.get(), "checkBox_SetDB")->click();
        QTest::mouseClick(w<QPushButton>(window.get(), "but_SetDB_Delete"), Qt::LeftButton);
        QVERIFY(idle(window.get()));
        // Deleting the huge row brings the list back to 6.
        QCOMPARE(list->topLevelItemCount(), 6);
    }

    void windowsAreIndependent()
    {
        auto first = openOn(m_db);
        auto second = openOn(m_db);
        auto *list1 = w<QTreeWidget>(first.get(), "treeWidget");
        selectRow(first.get(), rowByName(list1, u("门口")));
        w<QCheckBox>(first.get(), "checkBox_SetDB")->click();
        QTest::mouseClick(w<QPushButton>(first.get(), "but_SetDB_Delete"), Qt::LeftButton);
        QVERIFY(idle(first.get()));
        QCOMPARE(list1->topLevelItemCount(), 5);
        auto *list2 = w<QTreeWidget>(second.get(), "treeWidget");
        // The second window keeps its own list and shows the deleted row until its sync button
        // reloads it.
        QCOMPARE(list2->topLevelItemCount(), 6);
        QTest::mouseClick(w<QPushButton>(second.get(), "but_SetDB_Sync"), Qt::LeftButton);
        QVERIFY(idle(second.get()));
        QCOMPARE(list2->topLevelItemCount(), 5);
    }
};

QTEST_MAIN(TestServerdbWindowActions)
#include "moc_tst_serverdb_window_fixture.cpp" // the fixture's moc here, not in a file of its own
#include "tst_serverdb_window_actions.moc"
