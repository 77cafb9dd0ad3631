// quenzal-cli apply, the real binary, against the terminal simulator inside
// the namespace rig, on the LAN and the WAN: a factory-fresh fleet brought to
// a plan and a second run that sends nothing, a dry run, an ID swap, a plan
// from the server's database, clones, a terminal that ignores commands, the
// report, and the plans that must send nothing at all (problems, unreadable);
// and runs on a network that loses datagrams.
#include <QtTest>

#include "clie2e.h"
#include "core/plan/plan.h"
#include "core/transport/addresstext.h"
#include "dbfixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace quenzal;
using namespace clitest;

namespace {

// Four terminals as they leave the factory: one ID, one address.
const QByteArray FactoryFleet("mask = 255.255.0.0\ngateway = 198.18.0.254\nserver = 198.18.0.1\n"
                              "[terminal]\nid = 1\nip = 198.18.1.40\nmac = 02:00:00:00:00:01\n"
                              "[terminal]\nid = 1\nip = 198.18.1.40\nmac = 02:00:00:00:00:02\n"
                              "[terminal]\nid = 1\nip = 198.18.1.40\nmac = 02:00:00:00:00:03\n"
                              "[terminal]\nid = 1\nip = 198.18.1.40\nmac = 02:00:00:00:00:04\n");
// Each its own ID and address (198.18.1.6 lies outside the WAN range below)
// and another server.
const QByteArray FactoryPlan("mac,id,ip,server\n"
                             "02:00:00:00:00:01,11,198.18.1.41,198.18.0.9\n"
                             "02-00-00-00-00-02,12,198.18.1.42,198.18.0.9\n"
                             "02:00:00:00:00:03,13,198.018.001.043,198.18.0.9\n"
                             "02:00:00:00:00:04,14,198.18.1.6,198.18.0.9\n");
const char *const WanRange = "198.18.1.40-198.18.1.43";

// A swap (01 <-> 02) and a chain (03 -> 04 -> 05), each terminal with a
// gateway of its own in the plan: a setting that reaches the wrong terminal
// shows as a gateway that is not its own.
const QByteArray LossFleet("mask = 255.255.0.0\n"
                           "[terminal]\nid = 1\nip = 198.18.1.40\nmac = 02:00:00:00:00:01\n"
                           "[terminal]\nid = 2\nip = 198.18.1.41\nmac = 02:00:00:00:00:02\n"
                           "[terminal]\nid = 4\nip = 198.18.1.42\nmac = 02:00:00:00:00:03\n"
                           "[terminal]\nid = 5\nip = 198.18.1.43\nmac = 02:00:00:00:00:04\n");
const QByteArray LossPlan("mac,id,gateway\n"
                          "02:00:00:00:00:01,2,198.18.0.201\n"
                          "02:00:00:00:00:02,1,198.18.0.202\n"
                          "02:00:00:00:00:03,5,198.18.0.203\n"
                          "02:00:00:00:00:04,6,198.18.0.204\n");

// The start of an ID change from `oldId` to `newId` for `mac`: the bytes
// that name the terminal and its new ID.
QString idChangeStart(const char *mac, int oldId, int newId)
{
    PlanSend send;
    send.mac = s(mac);
    send.oldId = oldId;
    send.newId = newId;
    SingleTerminalPacket packet;
    packet.writeStartupBytes();
    // The hex of the first 14 encoded bytes, holding the MAC and the new ID, is what lossy_data
    // passes after --drop to select one ID change.
    return QString::fromLatin1(encodePlanSend(packet, send).left(14).toHex());
}

// "MAC status" per output object.
QStringList statuses(const QByteArray &json)
{
    QStringList out;
    // Output order is kept, so comparisons with sl lists also check that rows come out in plan
    // order.
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        out << v.toObject().value(s("mac")).toString() + QLatin1Char(' ') + v.toObject().value(s("status")).toString();
    return out;
}

} // namespace

class TestCliE2eApply : public CliE2eTest
{
    Q_OBJECT

    bool writeFile(const char *name, const QByteArray &bytes)
    {
        QFile f(path(name));
        // True only when the file was opened and every byte was written. Truncate makes a shorter
        // plan replace a longer one left by an earlier slot.
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    QStringList args(const char *plan, bool wan, std::initializer_list<const char *> more = {})
    {
        // Every run built here waits half a second for answers and prints JSON. wan adds the --wan
        // range.
        QStringList a { s("apply"), path(plan), s("--wait"), s("0.5"), s("--format"), s("json") };
        if (wan)
            a << s("--wan") << s(WanRange);
        for (const char *m : more)
            a << s(m);
        return a;
    }

private Q_SLOTS:
    // On the LAN every terminal of a factory-fresh site hears the group.
    void factoryFresh()
    {
        QVERIFY(startSim(FactoryFleet, "factory"));
        QVERIFY(writeFile("factory.csv", FactoryPlan));

        Run dry = runCli(args("factory.csv", false, { "--dry-run" }));
        QVERIFY2(dry.exit == 0, why(dry));
        QVERIFY(m_sim.sync());
        // sync comes before reading the log, so an empty log reflects everything the simulator
        // handled.
        QVERIFY2(m_sim.logLines("applied").isEmpty(), "a dry run sends no command");
        QCOMPARE(statuses(dry.out),
            sl({ "02:00:00:00:00:01 change", "02:00:00:00:00:02 change", "02:00:00:00:00:03 change",
                "02:00:00:00:00:04 change" }));

        Run r = runCli(args("factory.csv", false, { "--report", path("factory-report.json").toUtf8().constData() }));
        QVERIFY2(r.exit == 0, why(r));
        QCOMPARE(statuses(r.out),
            sl({ "02:00:00:00:00:01 ok", "02:00:00:00:00:02 ok", "02:00:00:00:00:03 ok", "02:00:00:00:00:04 ok" }));
        // Once each: four ID changes, four servers, four IPs.
        const QList<QByteArray> applied = m_sim.logLines("applied");
        // Twelve is four terminals times three settings: ID, server and IP. The mask and gateway
        // already match the plan, so nothing is sent for them.
        QCOMPARE(applied.size(), 12);
        QVERIFY(applied.contains("applied 14 id 1 -> 14 (mac 02:00:00:00:00:04)"));
        // IP changes come last: the final line is an IP change, and the "applied 1" prefix matches
        // any of the new IDs 11 to 14.
        QVERIFY(applied.last().startsWith("applied 1") && applied.last().contains(" ip 198.18."));

        QFile report(path("factory-report.json"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QJsonObject first = QJsonDocument::fromJson(report.readAll()).array().at(0).toObject();
        QCOMPARE(first.value(s("before")).toObject().value(s("ip")).toString(), s("198.18.1.40"));
        QCOMPARE(first.value(s("after")).toObject().value(s("ip")).toString(), s("198.18.1.41"));
        // IDs in the report are text, as in the scan output.
        QCOMPARE(first.value(s("after")).toObject().value(s("id")).toString(), s("11"));

        // A site that matches: nothing is sent.
        Run again = runCli(args("factory.csv", false));
        QVERIFY2(again.exit == 0, why(again));
        // The count stays at 12, so the second run sent no setting.
        QCOMPARE(m_sim.logLines("applied").size(), 12);
        QVERIFY2(again.err.contains("0 datagrams sent in 0 round(s)"), again.err.constData());
    }

    void factoryFreshOnTheWan()
    {
        // A unicast to the shared address reaches one terminal: each scan
        // hears the one that holds the address then, and each round moves
        // one off it. Three rounds reach three; the fourth is named.
        QVERIFY(startSim(FactoryFleet, "factory-wan"));
        QVERIFY(writeFile("factory-wan.csv", FactoryPlan));
        Run dry = runCli(args("factory-wan.csv", true, { "--dry-run" }));
        QVERIFY2(dry.exit == 0, why(dry));
        QCOMPARE(statuses(dry.out),
            sl({ "02:00:00:00:00:01 change", "02:00:00:00:00:02 missing", "02:00:00:00:00:03 missing",
                "02:00:00:00:00:04 missing" }));

        Run r = runCli(args("factory-wan.csv", true));
        // Exit 3 because the fourth terminal could not be brought to the plan. The first three are
        // still reported ok.
        QVERIFY2(r.exit == 3, why(r));
        QCOMPARE(
            statuses(r.out).mid(0, 3), sl({ "02:00:00:00:00:01 ok", "02:00:00:00:00:02 ok", "02:00:00:00:00:03 ok" }));
        QVERIFY2(!statuses(r.out).at(3).endsWith(s(" ok")), r.out.constData());
        QVERIFY2(r.err.contains("not on the plan: 02:00:00:00:00:04"), r.err.constData());
        QVERIFY(m_sim.sync());
        // Nine is three terminals times three settings.
        QCOMPARE(m_sim.logLines("applied").size(), 9);
        QVERIFY(m_sim.logLines("applied 1 ").isEmpty()); // the fourth was never sent a setting
    }

    void sharedAddressFloodedOnTheWan()
    {
        // Behind a switch that floods unicast every terminal at the shared
        // address answers: which one a command reaches is the network's
        // choice, so the plan is refused and nothing is sent.
        QVERIFY(startSim(FactoryFleet, "flooded", { s("--flood-unicast") }));
        QVERIFY(writeFile("flooded.csv", FactoryPlan));
        Run r = runCli(args("flooded.csv", true));
        // Exit 4 is the code for plan problems; every row is marked and no command goes out.
        QVERIFY2(r.exit == 4, why(r));
        QCOMPARE(statuses(r.out),
            sl({ "02:00:00:00:00:01 problem", "02:00:00:00:00:02 problem", "02:00:00:00:00:03 problem",
                "02:00:00:00:00:04 problem" }));
        QVERIFY(r.out.contains("shared address on the WAN: use the LAN"));
        QVERIFY(m_sim.sync());
        QVERIFY(m_sim.logLines("applied").isEmpty());
    }

    void swap_data()
    {
        QTest::addColumn<bool>("wan");
        QTest::newRow("LAN") << false;
        QTest::newRow("WAN") << true;
    }

    void swap()
    {
        // 1 and 2 swap, 3 -> 4 -> 5 is a chain: the swap parks on a free ID.
        QFETCH(bool, wan);
        QVERIFY(startSim("mask = 255.255.0.0\n"
                         "[terminal]\nid = 1\nip = 198.18.1.40\nmac = 02:00:00:00:00:01\n"
                         "[terminal]\nid = 2\nip = 198.18.1.41\nmac = 02:00:00:00:00:02\n"
                         "[terminal]\nid = 3\nip = 198.18.1.42\nmac = 02:00:00:00:00:03\n"
                         "[terminal]\nid = 4\nip = 198.18.1.43\nmac = 02:00:00:00:00:04\n",
            "swap"));
        QVERIFY(writeFile("swap.json",
            R"([{"mac":"02:00:00:00:00:01","id":2},{"mac":"02:00:00:00:00:02","id":1},)"
            R"({"mac":"02:00:00:00:00:03","id":4},{"mac":"02:00:00:00:00:04","id":"005"}])"));
        Run r = runCli(args("swap.json", wan));
        QVERIFY2(r.exit == 0, why(r));
        // On the WAN each address is a socket of its own in the simulator,
        // which may take them in another order: the order is checked on the LAN.
        QList<QByteArray> applied = m_sim.logLines("applied");
        // The chain is unwound from its end (4 to 5 frees 4, then 3 to 4). The swap parks MAC 01
        // on 65279 so that MAC 02 can take 1, then moves MAC 01 to 2.
        const QList<QByteArray> order { "applied 5 id 4 -> 5 (mac 02:00:00:00:00:04)",
            "applied 4 id 3 -> 4 (mac 02:00:00:00:00:03)", "applied 65279 id 1 -> 65279 (mac 02:00:00:00:00:01)",
            "applied 1 id 2 -> 1 (mac 02:00:00:00:00:02)", "applied 2 id 65279 -> 2 (mac 02:00:00:00:00:01)" };
        // On the WAN only the set of lines is compared, because the simulator may serve its
        // sockets in another order.
        if (wan) {
            std::sort(applied.begin(), applied.end());
            QList<QByteArray> sorted = order;
            std::sort(sorted.begin(), sorted.end());
            QCOMPARE(applied, sorted);
        } else {
            QCOMPARE(applied, order);
        }
        Run scan = runCli({ s("scan"), s("--wait"), s("0.5"), s("--format"), s("json") });
        // A fresh scan shows IDs 1, 2, 4 and 5, padded to three digits. No terminal is left on the
        // parking ID or on 3.
        QCOMPARE(idsOf(scan.out), sl({ "001", "002", "004", "005" }));
    }

    void fromDatabase()
    {
        QVERIFY(startSim("mask = 255.255.0.0\n"
                         "[terminal]\nid = 7\nip = 198.18.1.40\nmac = 02:00:00:00:00:01\n"
                         "[terminal]\nid = 8\nip = 198.18.1.40\nmac = 02:00:00:00:00:02\n",
            "db"));
        auto terminal = [](int id, const char *ip, const char *mac) {
            return fixtures::Row { id, 8, 0, 1, 1, 1, 1, QByteArray(ip), QByteArray(mac), s("t") };
        };
        const QString db = path("plan.db");
        // Any earlier file is removed so createOldFormat starts from nothing.
        QFile::remove(db);
        QVERIFY(fixtures::createOldFormat(db));
        QVERIFY(fixtures::insert(db, "Terminal",
            { terminal(21, "198.18.1.41", "02:00:00:00:00:01"), terminal(22, "198.18.1.42", "02-00-00-00-00-02") }));
        Run r = runCli({ s("apply"), s("--from-db"), db, s("--wait"), s("0.5") });
        QVERIFY2(r.exit == 0, why(r));
        // Four is two terminals times two settings, ID and IP.
        QCOMPARE(m_sim.logLines("applied").size(), 4);
        const QList<QByteArray> lines = r.out.split('\n');
        QVERIFY2(lines.size() > 2
                && lines.at(2).simplified() == "02:00:00:00:00:02 ok id 8->22, ip 198.18.1.40->198.18.1.42 -",
            r.out.constData());
        // A database that cannot be read counts as unreadable input, exit 2.
        QCOMPARE(runCli({ s("apply"), s("--from-db"), path("none.db") }).exit, 2);
    }

    void notVerified()
    {
        // A terminal that answers and ignores every command, a missing one
        // and two that share a MAC: exit 3, the others are still brought
        // to the plan.
        QVERIFY(startSim("mask = 255.255.0.0\n"
                         "[terminal]\nid = 1\nip = 198.18.1.40\nmac = 02:00:00:00:00:01\nignorecommands = 1\n"
                         "[terminal]\nid = 2\nip = 198.18.1.41\nmac = 02:00:00:00:00:02\n"
                         "[terminal]\nid = 3\nip = 198.18.1.42\nmac = 02:00:00:00:00:03\n"
                         "[terminal]\nid = 3\nip = 198.18.1.42\nmac = 02:00:00:00:00:03\n",
            "ignores"));
        // Only MAC 01's row plans a gateway; an empty cell leaves that setting unplanned.
        QVERIFY(writeFile("ignores.csv",
            "mac,id,gateway\n02:00:00:00:00:01,11,198.18.0.253\n02:00:00:00:00:02,12,\n02:00:00:00:00:03,13,\n"
            "02:00:00:00:00:09,19,\n"));
        Run r = runCli(args("ignores.csv", false));
        QVERIFY2(r.exit == 3, why(r));
        QCOMPARE(statuses(r.out),
            sl({ "02:00:00:00:00:01 change", "02:00:00:00:00:02 ok", "02:00:00:00:00:03 clone",
                "02:00:00:00:00:09 missing" }));
        const QJsonArray rows = QJsonDocument::fromJson(r.out).array();
        // The ignoring terminal is retried for three rounds before it is reported.
        QCOMPARE(rows.at(0).toObject().value(s("reason")).toString(), s("not verified after 3 rounds"));
        // Each change is a [before, after] pair of texts.
        QCOMPARE(rows.at(0).toObject().value(s("changes")).toObject().value(s("id")).toArray(),
            (QJsonArray { s("1"), s("11") }));
        // Only MAC 02 was changed. MAC 01 ignored its command, the clone of MAC 03 was not sent
        // one, and MAC 09 is not on the network.
        QCOMPARE(m_sim.logLines("applied"), QList<QByteArray> { "applied 12 id 2 -> 12 (mac 02:00:00:00:00:02)" });
        QVERIFY2(r.err.contains("in 3 round(s)"), r.err.constData());
    }

    void problems_data()
    {
        QTest::addColumn<QByteArray>("plan");
        QTest::addColumn<bool>("wan");
        QTest::addColumn<QString>("reason");
        const QByteArray h("mac,id,ip,mask,gateway\n");
        // The valid row for MAC 02 follows the faulty ones, so the problem sits on the first
        // output row.
        const QByteArray ok("02:00:00:00:00:02,12,,,\n");
        QTest::newRow("MAC twice") << h + "02:00:00:00:00:01,11,,,\n02-00-00-00-00-01,13,,,\n" + ok << false
                                   << s("MAC also on line");
        // Both rows plan ID 12 for different MACs.
        QTest::newRow("ID twice") << h + "02:00:00:00:00:01,12,,,\n" + ok << true << s("ID 12 also planned");
        QTest::newRow("IP twice") << h + "02:00:00:00:00:01,,198.18.1.50,,\n02:00:00:00:00:02,,198.18.1.50,,\n"
                                  << false << s("ip 198.18.1.50 also planned");
        // 70000 exceeds the highest terminal ID, 65279.
        QTest::newRow("ID out of range") << h + "02:00:00:00:00:01,70000,,,\n" + ok << false << s("outside 0 to 65279");
        QTest::newRow("network address") << h + "02:00:00:00:00:01,,198.18.0.0,,\n" + ok << true
                                         << s("network address");
        QTest::newRow("broadcast address")
            << h + "02:00:00:00:00:01,,198.18.255.255,,\n" + ok << false << s("broadcast address");
        QTest::newRow("gateway outside") << h + "02:00:00:00:00:01,,198.18.1.50,255.255.255.0,198.18.2.1\n" + ok
                                         << false << s("outside the subnet");
        QTest::newRow("ID of an unplanned terminal") << h + "02:00:00:00:00:01,3,,,\n"
                                                     << true << s("ID 3 is held by 02:00:00:00:00:03");
        QTest::newRow("IP of an unplanned terminal") << h + "02:00:00:00:00:01,,198.18.1.42,,\n"
                                                     << false << s("ip 198.18.1.42 is held by 02:00:00:00:00:03");
    }

    void problems()
    {
        QFETCH(QByteArray, plan);
        QFETCH(bool, wan);
        QFETCH(QString, reason);
        QVERIFY(startSim("mask = 255.255.0.0\n"
                         "[terminal]\nid = 1\nip = 198.18.1.40\nmac = 02:00:00:00:00:01\n"
                         "[terminal]\nid = 2\nip = 198.18.1.41\nmac = 02:00:00:00:00:02\n"
                         "[terminal]\nid = 3\nip = 198.18.1.42\nmac = 02:00:00:00:00:03\n",
            "problems"));
        QVERIFY(writeFile("problems.csv", plan));
        // A plan with problems ends with exit 4 both as a dry run and with --allow-loss.
        for (const char *dry : { "--dry-run", "--allow-loss" }) {
            Run r = runCli(args("problems.csv", wan, { dry }));
            QVERIFY2(r.exit == 4, why(r));
            QVERIFY2(r.out.contains(reason.toUtf8()), r.out.constData());
            QVERIFY(statuses(r.out).first().endsWith(s(" problem")));
        }
        QVERIFY(m_sim.sync());
        QVERIFY2(m_sim.logLines("applied").isEmpty(), "nothing is sent when the plan has problems");
    }

    void lossy_data()
    {
        QTest::addColumn<bool>("wan");
        QTest::addColumn<QStringList>("loss");
        const QString first = s("--drop");
        // The swap parks 01 on the highest ID first; the chain moves 04 first.
        QTest::newRow("swap's first ID change lost")
            << false << QStringList { first, idChangeStart("02:00:00:00:00:01", 1, HighestTerminalId) };
        QTest::newRow("swap's first ID change lost, WAN")
            << true << QStringList { first, idChangeStart("02:00:00:00:00:01", 1, HighestTerminalId) };
        // The chain moves MAC 04 from 5 to 6 first, since 6 is free.
        QTest::newRow("chain's first link lost")
            << false << QStringList { first, idChangeStart("02:00:00:00:00:04", 5, 6) };
        QTest::newRow("swap's second ID change lost")
            << false << QStringList { first, idChangeStart("02:00:00:00:00:02", 2, 1) };
        // %% gives a literal percent sign in the addRow format. Each seed makes the simulator lose
        // about 5 % of datagrams in a different way.
        for (int seed : { 1, 3, 4, 5 })
            QTest::addRow("5 %% lost, seed %d", seed)
                << false << QStringList { s("--drop-rate"), s("0.05"), s("--drop-seed"), QString::number(seed) };
    }

    void lossy()
    {
        // Whatever is lost, no terminal ever carries out a setting planned
        // for another, and the run ends with the site on the plan or exits
        // 3 naming the terminals it could not verify.
        QFETCH(bool, wan);
        QFETCH(QStringList, loss);
        // --log-mac makes each applied line end with "by" and the MAC of the terminal that carried
        // it out, which the check below needs.
        QVERIFY(startSim(LossFleet, "lossy", loss + QStringList { s("--log-mac") }));
        QVERIFY(writeFile("lossy.csv", LossPlan));
        QHash<QString, QString> gatewayOf, idOf;
        for (const QByteArray &line : LossPlan.split('\n').mid(1)) {
            const QList<QByteArray> f = line.split(',');
            // The header is skipped by mid(1), and the size test skips the empty part after the
            // final newline.
            if (f.size() == 3) {
                idOf.insert(s(f[0]), s(f[1]));
                gatewayOf.insert(s(f[0]), s(f[2]));
            }
        }

        Run r = runCli(args("lossy.csv", wan));
        QVERIFY2(r.exit == 0 || r.exit == 3, why(r));
        QVERIFY(m_sim.sync());
        QVERIFY2(!m_sim.logLines("dropped").isEmpty(), "the simulator lost nothing");
        // Capture 2 is the new ID of an ID change, capture 3 the gateway of a gateway change, and
        // capture 4 the MAC that carried it out.
        const QRegularExpression applied(s("^applied \\d+ (id \\d+ -> (\\d+)|gateway ([\\d.]+)).* by ([0-9A-F:]+)$"));
        for (const QByteArray &line : m_sim.logLines("applied ")) {
            const QRegularExpressionMatch m = applied.match(s(line));
            QVERIFY2(m.hasMatch(), line.constData());
            const QString mac = m.captured(4);
            if (m.captured(3).isEmpty()) {
                const int to = m.captured(2).toInt();
                // An ID change must be to the ID planned for that MAC or to a parking ID among the
                // top 16. With 65279 that means above 65263.
                QVERIFY2(to == idOf.value(mac).toInt() || to > HighestTerminalId - 16, line.constData());
            } else {
                // Each terminal has a gateway of its own in the plan, so a command that reached
                // the wrong terminal shows as a mismatch here.
                QVERIFY2(m.captured(3) == gatewayOf.value(mac), line.constData());
            }
        }

        QStringList notOk;
        for (const QString &row : statuses(r.out))
            if (!row.endsWith(s(" ok")))
                notOk << row.section(QLatin1Char(' '), 0, 0);
        if (r.exit == 0) {
            QVERIFY2(notOk.isEmpty(), r.out.constData());
            Run scan = runCli({ s("scan"), s("--wait"), s("0.5"), s("--format"), s("json") });
            // A fresh scan is the evidence that the site really matches the plan, not just the
            // CLI's report.
            const JsonImport site = terminalsFromJson(scan.out);
            QCOMPARE(site.rows.size(), size_t(4));
            for (const ExportRow &row : site.rows) {
                // Parsing to addresses makes the comparison independent of how the address text is
                // written.
                QCOMPARE(parseAddressText(row.texts[ColGateway]), QHostAddress(gatewayOf.value(row.texts[ColMac])));
                QCOMPARE(row.texts[ColId].toInt(), idOf.value(row.texts[ColMac]).toInt());
            }
        } else {
            // Exit 3 must name every terminal left off the plan on stderr.
            QVERIFY(!notOk.isEmpty());
            for (const QString &mac : notOk)
                QVERIFY2(r.err.contains(mac.toUtf8()), r.err.constData());
        }
        // The drops and applied settings are logged so a failing seed can be traced.
        qInfo().noquote() << "lossy run:" << r.exit << "\n"
                          << r.err << m_sim.logLines("dropped").join('\n') << "\n"
                          << m_sim.logLines("applied").join('\n');
    }

    void unreadable_data()
    {
        QTest::addColumn<QByteArray>("plan");
        QTest::addColumn<QString>("error");
        QTest::newRow("no mac column") << QByteArray("id,ip\n1,198.18.1.5\n") << s("no mac column");
        QTest::newRow("bad JSON") << QByteArray("[{\"mac\":") << s("does not parse");
        // An empty plan writes no file, so the CLI finds nothing to read.
        QTest::newRow("no file") << QByteArray() << s("cannot read");
    }

    void unreadable()
    {
        QFETCH(QByteArray, plan);
        QFETCH(QString, error);
        QVERIFY(startSim("[terminal]\nid = 1\nip = 198.18.1.40\nmac = 02:00:00:00:00:01\n", "unreadable"));
        // Removed first so a plan left by an earlier row cannot be read instead.
        QFile::remove(path("unreadable.csv"));
        if (!plan.isEmpty())
            QVERIFY(writeFile("unreadable.csv", plan));
        Run r = runCli(args("unreadable.csv", false));
        // Every unreadable plan gives exit 2, before any network traffic.
        QVERIFY2(r.exit == 2, why(r));
        QVERIFY2(r.err.contains(error.toUtf8()), r.err.constData());
        QVERIFY(m_sim.sync());
        QVERIFY2(m_sim.logLines(" 198.18.0.1 ").isEmpty(), "not even a query goes out");
    }

    void csvReport()
    {
        QVERIFY(
            startSim("mask = 255.255.0.0\n[terminal]\nid = 1\nip = 198.18.1.40\nmac = 02:00:00:00:00:01\n", "report"));
        // The header starts with a byte order mark and uses other column names. The run still
        // reads them as MAC and ID, since the terminal ends up with ID 5.
        QVERIFY(writeFile("report.csv", "\xEF\xBB\xBFMAC地址,编号\n02:00:00:00:00:01,5\n"));
        Run r = runCli({ s("apply"), path("report.csv"), s("--wait"), s("0.5"), s("--report"), path("out.csv") });
        QVERIFY2(r.exit == 0, why(r));
        QFile f(path("out.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The report CSV starts with a byte order mark and uses CRLF lines, with a before and
        // after column per setting. A gateway and server the fleet never set read 0.0.0.0.
        QCOMPARE(f.readAll(),
            QByteArray("\xEF\xBB\xBFmac,status,reason,id_before,id_after,ip_before,ip_after,mask_before,mask_after,"
                       "gateway_before,gateway_after,server_before,server_after\r\n"
                       "02:00:00:00:00:01,ok,,1,5,198.18.1.40,198.18.1.40,255.255.0.0,255.255.0.0,0.0.0.0,0.0.0.0,"
                       "0.0.0.0,0.0.0.0\r\n"));
        // A report path in a directory that does not exist fails the run with 1.
        QCOMPARE(runCli({ s("apply"), path("report.csv"), s("--wait"), s("0.5"), s("--report"),
                            s("/nonexistent/dir/out.csv") })
                     .exit,
            1);
    }
};

// The moc output of the fixture header is included next so its meta-object code is compiled into
// this test.
QTEST_GUILESS_MAIN(TestCliE2eApply)
#include "moc_clie2e.cpp" // the fixture's moc here, not in a file of its own
#include "tst_cli_e2e_apply.moc"
