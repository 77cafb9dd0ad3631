// Reading plans and comparing them with a scan: the formats, the statuses,
// the changes and every problem that forbids sending.
#include <QtTest>

#include "core/plan/planread.h"
#include "dbfixtures.h"
#include "plantestdata.h"

#include <QTemporaryDir>

using namespace quenzal;

namespace {

QString entriesText(const std::vector<PlanEntry> &entries)
{
    QStringList lines;
    for (const PlanEntry &e : entries) {
        QStringList f { QString::number(e.line), e.mac };
        for (const QString &v : e.values)
            f << v;
        lines << f.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char('\n'));
}

// Renders a compared row as "MAC status changes", each change as field:now>planned and joined by
// commas. A row with no changes still keeps its trailing space, so the expectations read "... ok "
// and "... missing ".
QString rowText(const PlanRow &row)
{
    QStringList changes;
    for (const PlanChange &c : row.changes)
        changes << QStringLiteral("%1:%2>%3").arg(planFieldName(c.field), c.now, c.planned);
    return QStringLiteral("%1 %2 %3").arg(row.mac, planStatusName(row.status), changes.join(QLatin1Char(',')));
}

} // namespace

class TestPlan : public QObject
{
    Q_OBJECT

private slots:
    // Each _data slot fills the table that Qt's data-driven testing feeds, row by row, to the slot
    // of the same name without the suffix.
    void readCsv_data();
    void readCsv();
    void readJson_data();
    void readJson();
    void readDatabase();
    void statuses_data();
    void statuses();
    void wanSharedAddress_data();
    void wanSharedAddress();
};

void TestPlan::readCsv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The expected error is matched as a substring, so a row only has to name a telling part of
    // the message.
    QTest::addColumn<QString>("error"); // part of the error, empty: reads
    QTest::addColumn<QString>("entries");

    QTest::newRow("plain") << QByteArray("mac,id,ip\n02:00:00:00:00:01,5,10.0.0.5\n") << QString()
                           << QStringLiteral("2|02:00:00:00:00:01|5|10.0.0.5|||");
    // Captions match whatever their case and order, and columns with no field, such as name, are
    // dropped. The MAC keeps its dashes, and CR LF line ends read like LF.
    QTest::newRow("any order, CR LF, other columns")
        << QByteArray("name,server,MAC,gateway,mask,IP,ID\r\nhall,10.0.0.1,02-00-00-00-00-0a,10.0.0.254,"
                      "255.255.255.0,10.0.0.9,9\r\n")
        << QString() << QStringLiteral("2|02-00-00-00-00-0a|9|10.0.0.9|255.255.255.0|10.0.0.254|10.0.0.1");
    QTest::newRow("BOM and the list's captions")
        << QByteArray("\xEF\xBB\xBF")
            + QStringLiteral("编号,本地地址,子网掩码,本地网关,MAC地址,服务器地址,音量\r\n"
                             "005,192.168.001.010,255.255.255.000,192.168.001.001,"
                             "02:00:00:00:00:01,192.168.001.002,10\r\n")
                  .toUtf8()
        << QString()
        << QStringLiteral("2|02:00:00:00:00:01|005|192.168.001.010|255.255.255.000|192.168.001.001|192.168.001.002");
    QTest::newRow("empty cells leave as is, short rows, blank lines")
        << QByteArray("mac,id,ip\n02:00:00:00:00:01,,10.0.0.5\n\n02:00:00:00:00:02\n") << QString()
        << QStringLiteral("2|02:00:00:00:00:01||10.0.0.5|||\n4|02:00:00:00:00:02|||||");
    QTest::newRow("quoted cells") << QByteArray(
        "\"mac\",\"note\",id\n\"02:00:00:00:00:01\",\"a, \"\"b\"\"\nc\",7\n02:00:00:00:00:02,,8\n")
                                  << QString()
                                  << QStringLiteral("2|02:00:00:00:00:01|7||||\n4|02:00:00:00:00:02|8||||");
    // A header with no records reads successfully and gives no entries.
    QTest::newRow("header only") << QByteArray("mac,id\n") << QString() << QString();
    QTest::newRow("no mac column") << QByteArray("id,ip\n5,10.0.0.5\n") << QStringLiteral("no mac column") << QString();
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("no header row") << QString();
    QTest::newRow("mac twice in the header")
        << QByteArray("mac,MAC地址\n") << QStringLiteral("MAC column twice") << QString();
    // A quote that never closes swallows the rest of the file, so the read fails rather than
    // guessing where the cell ends.
    QTest::newRow("open quote") << QByteArray("mac,id\n\"02:00:00:00:00:01,5\n") << QStringLiteral("quoted field")
                                << QString();
    QTest::newRow("not UTF-8") << QByteArray("mac,\xB1\xE0\xBA\xC5\n") << QStringLiteral("not UTF-8") << QString();
}

// The read must succeed exactly when no error is expected. On failure only the message is checked
// and the entries are ignored.
void TestPlan::readCsv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(QString, entries);
    const PlanReadResult r = readPlanCsv(bytes);
    QCOMPARE(r.ok, error.isEmpty());
    if (!r.ok) {
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        return;
    }
    QCOMPARE(entriesText(r.entries), entries);
}

// Same three columns as readCsv_data; for JSON an entry's line is its 1-based position in the
// array.
void TestPlan::readJson_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("entries");

    // A numeric ID comes out as text, and a text ID keeps its padding ("006"). Keys with no field,
    // like volume, are ignored, and an absent key gives an empty value.
    QTest::newRow("keys, ID as number or text, others ignored")
        << QByteArray(R"([{"mac":"02:00:00:00:00:01","id":5,"ip":"10.0.0.5","volume":"3"},)"
                      R"({"mac":"02:00:00:00:00:02","id":"006","mask":"255.0.0.0","gateway":"10.0.0.1",)"
                      R"("server":"10.0.0.2"}])")
        << QString()
        << QStringLiteral("1|02:00:00:00:00:01|5|10.0.0.5|||\n2|02:00:00:00:00:02|006||255.0.0.0|10.0.0.1|10.0.0.2");
    QTest::newRow("empty array") << QByteArray("[]") << QString() << QString();
    QTest::newRow("not an array") << QByteArray(R"({"mac":"x"})") << QStringLiteral("not an array") << QString();
    QTest::newRow("not JSON") << QByteArray("[{") << QStringLiteral("does not parse") << QString();
    // The bad element is named by its 1-based position: the number 3 is the second element.
    QTest::newRow("element not an object")
        << QByteArray(R"([{"mac":"a"},3])") << QStringLiteral("element 2") << QString();
}

void TestPlan::readJson()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(QString, entries);
    const PlanReadResult r = readPlanJson(bytes);
    QCOMPARE(r.ok, error.isEmpty());
    if (!r.ok) {
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        return;
    }
    QCOMPARE(entriesText(r.entries), entries);
}

// Builds an old-format database with two Terminal rows and reads the plan from it. Of the fixture
// row only the ID, address and MAC show in the entries. Entries are numbered 1 and 2 in insertion
// order, the address loses its leading space, and the dashed MAC stays as stored. Mask, gateway
// and server come out empty.
void TestPlan::readDatabase()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("plan.db"));
    QVERIFY(fixtures::createOldFormat(db));
    auto terminal = [](int id, const char *ip, const char *mac) {
        return fixtures::Row { id, 8, 0, 1, 1, 1, 1, QByteArray(ip), QByteArray(mac), QStringLiteral("t") };
    };
    QVERIFY(fixtures::insert(db, "Terminal",
        { terminal(21, "198.18.1.41", "02:00:00:00:00:01"), terminal(22, " 198.18.1.42", "02-00-00-00-00-02") }));
    const PlanReadResult r = readPlanDatabase(db);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(entriesText(r.entries),
        QStringLiteral("1|02:00:00:00:00:01|21|198.18.1.41|||\n2|02-00-00-00-00-02|22|198.18.1.42|||"));
    // Reading a database that does not exist must fail, and must not leave an empty file behind at
    // that path.
    const PlanReadResult none = readPlanDatabase(dir.filePath(QStringLiteral("none.db")));
    QVERIFY(!none.ok);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.db"))));
}

void TestPlan::statuses_data()
{
    // The scan is a string of ';'-separated records, "MAC ID ip mask gateway server", turned into
    // terminal texts by scanOf.
    QTest::addColumn<QByteArray>("plan"); // CSV
    QTest::addColumn<QString>("scan");
    QTest::addColumn<QStringList>("rows"); // "MAC status changes"
    QTest::addColumn<QString>("reason"); // part of the first problem row's reason; empty: no problem

    const QByteArray header("mac,id,ip,mask,gateway,server\n");
    const QString net(QStringLiteral(" 255.255.255.0 10.0.0.254 10.0.0.1"));
    QTest::newRow("ok: padded and case-insensitive")
        << header + "02-00-00-00-00-0a,005,010.000.000.005,,,\n"
        << QStringLiteral("02:00:00:00:00:0A 5 10.0.0.5") + net << texts({ "02:00:00:00:00:0A ok " }) << QString();
    // A change row lists only the fields that differ: the planned gateway equals the scanned one,
    // so it is absent. A planned MAC nobody answered for is missing. A scanned MAC outside the
    // plan is unplanned and comes after the planned rows.
    QTest::newRow("change, unplanned, missing")
        << header + "02:00:00:00:00:01,7,10.0.0.7,255.255.0.0,10.0.0.254,10.0.0.2\n02:00:00:00:00:09,9,,,,\n"
        << QStringLiteral("02:00:00:00:00:01 1 10.0.0.99") + net + QStringLiteral(";02:00:00:00:00:05 5 10.0.0.5") + net
        << texts({ "02:00:00:00:00:01 change "
                   "id:1>7,ip:10.0.0.99>10.0.0.7,mask:255.255.255.0>255.255.0.0,server:10.0.0.1>10.0.0.2",
               "02:00:00:00:00:09 missing ", "02:00:00:00:00:05 unplanned " })
        << QString();
    // Two answers from one MAC make a clone; that alone is no problem.
    QTest::newRow("clone") << header + "02:00:00:00:00:01,7,,,,\n"
                           << QStringLiteral("02:00:00:00:00:01 1 10.0.0.1") + net
            + QStringLiteral(";02:00:00:00:00:01 1 10.0.0.1") + net
                           << texts({ "02:00:00:00:00:01 clone " }) << QString();
    // Terminals sharing ID 1 and one address are not a problem in themselves. The first keeps ID 1
    // and lists only its address change, while the second needs both.
    QTest::newRow("factory-fresh: all one ID and address")
        << header + "02:00:00:00:00:01,1,10.0.0.11,,,\n02:00:00:00:00:02,2,10.0.0.12,,,\n"
        << QStringLiteral("02:00:00:00:00:01 1 10.0.0.200") + net + QStringLiteral(";02:00:00:00:00:02 1 10.0.0.200")
            + net
        << texts({ "02:00:00:00:00:01 change ip:10.0.0.200>10.0.0.11",
               "02:00:00:00:00:02 change id:1>2,ip:10.0.0.200>10.0.0.12" })
        << QString();

    // Problems: the first row is the one named.
    const QString one = QStringLiteral("02:00:00:00:00:01 1 10.0.0.1") + net;
    // From here on any problem row marks the whole comparison, and nothing may be sent. Both
    // copies of the MAC become problems, and the second still shows its ID change.
    QTest::newRow("MAC twice") << header + "02:00:00:00:00:01,1,,,,\n02-00-00-00-00-01,2,,,,\n"
                               << one << texts({ "02:00:00:00:00:01 problem ", "02:00:00:00:00:01 problem id:1>2" })
                               << QStringLiteral("MAC also on line 3");
    // An unreadable MAC stays as typed on a problem row. The scanned terminal it was meant for
    // therefore counts as unplanned.
    QTest::newRow("MAC unreadable") << header + "02:00:00:00:00,1,,,,\n"
                                    << one << texts({ "02:00:00:00:00 problem ", "02:00:00:00:00:01 unplanned " })
                                    << QStringLiteral("does not read");
    // 4 and 004 are the same ID once read as numbers, and the reason names the other MAC.
    QTest::newRow("same ID twice") << header + "02:00:00:00:00:01,4,,,,\n02:00:00:00:00:02,004,,,,\n"
                                   << one << texts({ "02:00:00:00:00:01 problem id:1>4", "02:00:00:00:00:02 problem " })
                                   << QStringLiteral("ID 4 also planned for 02:00:00:00:00:02");
    QTest::newRow("same IP twice") << header + "02:00:00:00:00:01,,10.0.0.8,,,\n02:00:00:00:00:02,,010.0.0.008,,,\n"
                                   << one
                                   << texts({ "02:00:00:00:00:01 problem ip:10.0.0.1>10.0.0.8",
                                          "02:00:00:00:00:02 problem " })
                                   << QStringLiteral("ip 10.0.0.8 also planned");
    // The highest ID allowed is 65279, so 65280 is just past the range.
    QTest::newRow("ID too high") << header + "02:00:00:00:00:01,65280,,,,\n"
                                 << one << texts({ "02:00:00:00:00:01 problem " })
                                 << QStringLiteral("ID '65280' outside 0 to 65279");
    QTest::newRow("ID negative") << header + "02:00:00:00:00:01,-1,,,,\n"
                                 << one << texts({ "02:00:00:00:00:01 problem " }) << QStringLiteral("outside 0 to");
    QTest::newRow("ID not a number") << header + "02:00:00:00:00:01,five,,,,\n"
                                     << one << texts({ "02:00:00:00:00:01 problem " })
                                     << QStringLiteral("outside 0 to");
    QTest::newRow("address unreadable") << header + "02:00:00:00:00:01,,10.0.0.256,,,\n"
                                        << one << texts({ "02:00:00:00:00:01 problem " })
                                        << QStringLiteral("ip '10.0.0.256' is no address");
    QTest::newRow("network address of the terminal's mask")
        << header + "02:00:00:00:00:01,,10.0.0.0,,,\n"
        << one << texts({ "02:00:00:00:00:01 problem ip:10.0.0.1>10.0.0.0" }) << QStringLiteral("network address");
    QTest::newRow("broadcast of the planned mask")
        << header + "02:00:00:00:00:01,,10.0.1.255,255.255.254.0,10.0.0.254,\n"
        << one << texts({ "02:00:00:00:00:01 problem ip:10.0.0.1>10.0.1.255,mask:255.255.255.0>255.255.254.0" })
        << QStringLiteral("broadcast address of mask 255.255.254.0");
    QTest::newRow("0.0.0.0") << header + "02:00:00:00:00:01,,0.0.0.0,,,\n"
                             << one << texts({ "02:00:00:00:00:01 problem ip:10.0.0.1>0.0.0.0" })
                             << QStringLiteral("no host address");
    // The scan is empty, so the row lists no changes, yet the plan is still checked on its own.
    QTest::newRow("multicast") << header + "02:00:00:00:00:01,,239.0.0.2,,,\n"
                               << QString() << texts({ "02:00:00:00:00:01 problem " }) << QStringLiteral("multicast");
    QTest::newRow("loopback") << header + "02:00:00:00:00:01,,127.0.0.1,,,\n"
                              << QString() << texts({ "02:00:00:00:00:01 problem " }) << QStringLiteral("loopback");
    QTest::newRow("mask not contiguous") << header + "02:00:00:00:00:01,,,255.0.255.0,,\n"
                                         << one << texts({ "02:00:00:00:00:01 problem mask:255.255.255.0>255.0.255.0" })
                                         << QStringLiteral("no subnet mask");
    QTest::newRow("gateway outside the planned subnet")
        << header + "02:00:00:00:00:01,,10.0.1.5,,,\n"
        << one << texts({ "02:00:00:00:00:01 problem ip:10.0.0.1>10.0.1.5" })
        << QStringLiteral("gateway 10.0.0.254 is outside");
    QTest::newRow("no gateway is never outside")
        << header + "02:00:00:00:00:01,,10.0.1.5,,,\n"
        << QStringLiteral("02:00:00:00:00:01 1 10.0.0.1 255.255.255.0 0.0.0.0")
        << texts({ "02:00:00:00:00:01 change ip:10.0.0.1>10.0.1.5" }) << QString();
    // A planned gateway is checked against the planned address and mask even when the terminal is
    // missing from the scan.
    QTest::newRow("planned gateway outside") << header + "02:00:00:00:00:01,,10.0.0.9,255.255.255.0,10.0.9.1,\n"
                                             << QString() << texts({ "02:00:00:00:00:01 problem " })
                                             << QStringLiteral("outside the subnet of 10.0.0.9/255.255.255.0");
    // 005 in the scan is ID 5, held by a terminal that is online but not in the plan.
    QTest::newRow("ID held by an unplanned terminal")
        << header + "02:00:00:00:00:01,5,,,,\n"
        << one + QStringLiteral(";02:00:00:00:00:07 005 10.0.0.7") + net
        << texts({ "02:00:00:00:00:01 problem id:1>5", "02:00:00:00:00:07 unplanned " })
        << QStringLiteral("ID 5 is held by 02:00:00:00:00:07, online and not in the plan");
    QTest::newRow("IP held by an unplanned terminal, planned terminal missing")
        << header + "02:00:00:00:00:01,,10.0.0.7,,,\n"
        << QStringLiteral("02:00:00:00:00:07 7 10.0.0.7") + net
        << texts({ "02:00:00:00:00:01 problem ", "02:00:00:00:00:07 unplanned " })
        << QStringLiteral("ip 10.0.0.7 is held by 02:00:00:00:00:07");
    // 02:00:00:00:00:03 plans no ID, so it keeps 3. Its two answers make a clone, and
    // 02:00:00:00:00:01 may not move onto 3 too.
    QTest::newRow("ID kept by a clone") << header + "02:00:00:00:00:01,3,,,,\n02:00:00:00:00:03,,,,,\n"
                                        << one + QStringLiteral(";02:00:00:00:00:03 3 10.0.0.3") + net
            + QStringLiteral(";02:00:00:00:00:03 3 10.0.0.3") + net
                                        << texts({ "02:00:00:00:00:01 problem id:1>3", "02:00:00:00:00:03 clone " })
                                        << QStringLiteral("ID 3 would also be the ID of 02:00:00:00:00:03");
    // Settings go to an ID, and 02:00:00:00:00:02 also holds ID 1. A server change for the first
    // terminal would reach the second as well, so only the first row is a problem.
    QTest::newRow("settings by an ID another terminal keeps")
        << header + "02:00:00:00:00:01,,,,,10.0.0.9\n02:00:00:00:00:02,,,,,\n"
        << one + QStringLiteral(";02:00:00:00:00:02 1 10.0.0.2") + net
        << texts({ "02:00:00:00:00:01 problem server:10.0.0.1>10.0.0.9", "02:00:00:00:00:02 ok " })
        << QStringLiteral("ID 1 would also be the ID of 02:00:00:00:00:02");
}

// Reads the CSV, compares it with the scan on the LAN and checks each rendered row. When a problem
// is expected, the first Problem row's reason must contain the expected text, and planSends must
// give nothing.
void TestPlan::statuses()
{
    QFETCH(QByteArray, plan);
    QFETCH(QString, scan);
    QFETCH(QStringList, rows);
    QFETCH(QString, reason);
    const PlanReadResult read = readPlanCsv(plan);
    QVERIFY2(read.ok, qPrintable(read.error));
    const PlanComparison c = comparePlan(read.entries, scanOf(scan));
    QStringList got;
    for (const PlanRow &r : c.rows)
        got << rowText(r);
    QCOMPARE(got, rows);
    QCOMPARE(c.problems, !reason.isEmpty());
    if (c.problems) {
        const auto first = std::find_if(
            c.rows.begin(), c.rows.end(), [](const PlanRow &r) { return r.status == PlanStatus::Problem; });
        QVERIFY2(first->reason.contains(reason), qPrintable(first->reason));
        QVERIFY(planSends(c).empty());
    }
}

void TestPlan::wanSharedAddress_data()
{
    QTest::addColumn<QString>("scan");
    QTest::addColumn<bool>("wan");
    QTest::addColumn<QStringList>("statuses");
    const QString net(QStringLiteral(" 255.255.255.0 10.0.0.254 10.0.0.1"));
    const QString fresh = QStringLiteral("02:00:00:00:00:01 1 10.0.0.200") + net
        + QStringLiteral(";02:00:00:00:00:02 1 10.0.0.200") + net;
    // The factory-fresh case of statuses: on the LAN both rows are plain changes.
    QTest::newRow("LAN: the group reaches both") << fresh << false << texts({ "change", "change" });
    // A switch that floods unicast lets both answer a WAN query; which one
    // a command reaches is not the tool's to choose.
    QTest::newRow("WAN: both answered from one address") << fresh << true << texts({ "problem", "problem" });
    // Distinct addresses let each WAN query reach one terminal, so sharing ID 1 is no problem
    // here.
    QTest::newRow("WAN: own addresses") << QStringLiteral("02:00:00:00:00:01 1 10.0.0.200") + net
            + QStringLiteral(";02:00:00:00:00:02 1 10.0.0.201")
            + net << true << texts({ "change", "change" });
    QTest::newRow("WAN: an unplanned terminal at the address")
        << QStringLiteral("02:00:00:00:00:01 1 10.0.0.200") + net + QStringLiteral(";02:00:00:00:00:02 2 10.0.0.201")
            + net + QStringLiteral(";02:00:00:00:00:09 9 10.0.0.200") + net
        << true << texts({ "problem", "change", "unplanned" });
}

// Passes the WAN flag as comparePlan's third argument. When problems are found, row 0 must carry
// the shared-address reason, and nothing may be sent; in every problem case above row 0 is a
// problem row.
void TestPlan::wanSharedAddress()
{
    QFETCH(QString, scan);
    QFETCH(bool, wan);
    QFETCH(QStringList, statuses);
    const PlanReadResult read
        = readPlanCsv("mac,id,ip\n02:00:00:00:00:01,1,10.0.0.11\n02:00:00:00:00:02,2,10.0.0.12\n");
    QVERIFY(read.ok);
    const PlanComparison c = comparePlan(read.entries, scanOf(scan), wan);
    QStringList got;
    for (const PlanRow &r : c.rows)
        got << planStatusName(r.status);
    QCOMPARE(got, statuses);
    if (c.problems) {
        QCOMPARE(c.rows[0].reason, QStringLiteral("shared address on the WAN: use the LAN"));
        QVERIFY(planSends(c).empty());
    }
}

// Runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(TestPlan)
#include "tst_plan.moc"
