// quenzal-cli watch, the real binary, against the terminal simulator inside
// the namespace rig: the simulator's terminals fall silent, answer again,
// change a setting, take another's ID, IP or MAC, or take the place of one
// that went offline (control datagrams), and
// each change must come out as its event, on the LAN and on the WAN; a
// terminal that misses the group's queries is kept online by the direct
// query to its address; SIGINT, SIGTERM and --duration end the watch with
// exit 0; bad usage sends nothing. Intervals are fractions of a second, and
// every wait is for a line of the watch or of the simulator's log.
#include <QtTest>

#include "clie2e.h"
#include "watchrun.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

using namespace quenzal;
using namespace clitest;

namespace {

const char WatchFleet[]
    = "mask = 255.255.0.0\ngateway = 198.18.0.254\nserver = 198.18.0.1\nfirmware = 545\nvolume = 8\n"
      "[terminal]\nid = 5\nip = 198.18.1.6\nmac = 02:00:00:00:00:06\n"
      "[terminal]\nid = 12\nip = 198.18.1.12\nmac = 02:00:00:00:00:0C\n"
      "[terminal]\nid = 30\nip = 198.18.1.30\nmac = 02:00:00:00:00:1E\n"
      // A spare, silent until a test brings it in.
      "[terminal]\nid = 40\nip = 198.18.1.40\nmac = 02:00:00:00:00:28\nanswers = 0\n";
const char *const FleetMacs[] = { "02:00:00:00:00:06", "02:00:00:00:00:0C", "02:00:00:00:00:1E" };

// The query of the window, from the tool's WAN port to a terminal's.
QByteArray directQuery(const char *address)
{
    return QByteArray("aa 02 f2 00 00 00 198.18.0.1 12685 to ") + address + ":12685";
}

} // namespace

class TestCliE2eWatch : public CliE2eTest
{
    Q_OBJECT

    // The three terminals of the fleet announced.
    static bool allOnline(WatchRun &watch)
    {
        QJsonObject e;
        for (const char *mac : FleetMacs) {
            if (!watch.next(s("online"), s(mac), &e))
                return false;
        }
        return true;
    }

    static QStringList fastArgs(bool wan)
    {
        if (wan) // 40 addresses, 5 ms apart: a cycle's queries take 200 ms
            return sl({ "--interval", "0.3", "--offline-after", "0.9", "--wan", "198.18.1.1-198.18.1.40" });
        return sl({ "--interval", "0.25", "--offline-after", "0.75", "--flap-window", "8" });
    }

private Q_SLOTS:
    // Steps: "ctl <MAC> key=value": the simulator's terminal changes;
    // "<event> <MAC> <detail>": the next such event of that MAC, its detail
    // as compact JSON, or the one key of a duration in seconds.
    void events_data()
    {
        QTest::addColumn<bool>("wan");
        QTest::addColumn<QStringList>("steps");
        for (const bool wan : { false, true }) {
            const char *mode = wan ? "WAN" : "LAN";
            QTest::addRow("%s: offline and back", mode)
                << wan
                << sl({ "ctl 02:00:00:00:00:0C answers=0", "offline 02:00:00:00:00:0C silent_s",
                       "ctl 02:00:00:00:00:0C answers=all", "back 02:00:00:00:00:0C away_s" });
            QTest::addRow("%s: a setting changed", mode)
                << wan
                << sl({ "ctl 02:00:00:00:00:0C volume=3", "changed 02:00:00:00:00:0C {\"volume\":[\"8\",\"3\"]}",
                       "ctl 02:00:00:00:00:0C dhcp=1", "changed 02:00:00:00:00:0C {\"dhcp\":[\"---No\",\"Yes--\"]}" });
            QTest::addRow("%s: an ID taken", mode)
                << wan
                << sl({ "ctl 02:00:00:00:00:1E id=5", "changed 02:00:00:00:00:1E {\"id\":[30,5]}",
                       "duplicate 02:00:00:00:00:1E "
                       "{\"field\":\"id\",\"macs\":[\"02:00:00:00:00:06\",\"02:00:00:00:00:1E\"]}" });
            QTest::addRow("%s: a terminal replaced", mode)
                << wan
                << sl({ "ctl 02:00:00:00:00:0C answers=0", "offline 02:00:00:00:00:0C silent_s",
                       "ctl 02:00:00:00:00:28 id=12 answers=all", "online 02:00:00:00:00:28 {}",
                       "replaced 02:00:00:00:00:28 {\"field\":\"id\",\"old_mac\":\"02:00:00:00:00:0C\"}" });
            QTest::addRow("%s: a MAC taken", mode)
                << wan
                << sl({ "ctl 02:00:00:00:00:1E mac=02:00:00:00:00:0C",
                       "duplicate 02:00:00:00:00:0C "
                       "{\"field\":\"mac\",\"ids\":[12,30],\"ips\":[\"198.018.001.012\",\"198.018.001.030\"],"
                       "\"macs\":[\"02:00:00:00:00:0C\"]}" });
        }
        // On the WAN the address would reach the first terminal there only.
        QTest::newRow("LAN: an IP taken") << false
                                          << sl({ "ctl 02:00:00:00:00:0C ip=198.18.1.6",
                                                 "changed 02:00:00:00:00:0C "
                                                 "{\"ip\":[\"198.018.001.012\",\"198.018.001.006\"]}",
                                                 "duplicate 02:00:00:00:00:0C "
                                                 "{\"field\":\"ip\",\"macs\":[\"02:00:00:00:00:06\","
                                                 "\"02:00:00:00:00:0C\"]}" });
        // Three changes within the window: flapping instead of the third;
        // the next back kept quiet; a window later, steady.
        QTest::newRow("LAN: flapping, then steady")
            << false
            << sl({ "ctl 02:00:00:00:00:0C answers=0", "offline 02:00:00:00:00:0C silent_s",
                   "ctl 02:00:00:00:00:0C answers=all", "back 02:00:00:00:00:0C away_s",
                   "ctl 02:00:00:00:00:0C answers=0",
                   "flapping 02:00:00:00:00:0C {\"state\":\"offline\",\"window_s\":8}",
                   "ctl 02:00:00:00:00:0C answers=all",
                   "steady 02:00:00:00:00:0C {\"state\":\"online\",\"window_s\":8}" });
    }

    void events()
    {
        QFETCH(bool, wan);
        QFETCH(QStringList, steps);
        QVERIFY(startSim(WatchFleet, "events", { s("--log-local") }));
        WatchRun watch;
        QVERIFY(watch.start(fastArgs(wan)));
        QVERIFY2(allOnline(watch), watch.stderrText().constData());
        for (const QString &step : steps) {
            const QString kind = step.section(QLatin1Char(' '), 0, 0);
            if (kind == QLatin1String("ctl")) {
                QVERIFY2(m_sim.control(step.section(QLatin1Char(' '), 1)), qPrintable(step));
                continue;
            }
            const QString mac = step.section(QLatin1Char(' '), 1, 1);
            const QString detail = step.section(QLatin1Char(' '), 2);
            QJsonObject e;
            QVERIFY2(watch.next(kind, mac, &e), qPrintable(step));
            const QJsonObject got = e.value(QLatin1String("detail")).toObject();
            if (detail.startsWith(QLatin1Char('{'))) {
                QCOMPARE(QString::fromUtf8(QJsonDocument(got).toJson(QJsonDocument::Compact)), detail);
            } else {
                QCOMPARE(got.keys(), QStringList { detail });
                QVERIFY2(got.value(detail).toDouble() > 0, qPrintable(step));
            }
            // The identity fields of every event.
            QCOMPARE(e.value(QLatin1String("mac")).toString(), mac);
            QVERIFY(e.value(QLatin1String("id")).isDouble());
            QVERIFY(e.value(QLatin1String("ip")).toString().startsWith(QLatin1String("198.018.")));
            QVERIFY(QDateTime::fromString(e.value(QLatin1String("time")).toString(), Qt::ISODateWithMs).isValid());
        }
        QCOMPARE(watch.end(SIGTERM), 0);
    }

    // A terminal whose replies to the group are lost is asked at its own
    // address before it would be said offline, and its answer keeps it
    // online; once it answers nothing at all, it goes offline.
    void directQuerySavesLostReplies()
    {
        QVERIFY(startSim(WatchFleet, "direct", { s("--log-local") }));
        WatchRun watch;
        QVERIFY(watch.start(sl({ "--interval", "0.4", "--offline-after", "0.8" })));
        QVERIFY2(allOnline(watch), watch.stderrText().constData());
        QVERIFY(m_sim.sync());
        QVERIFY(m_sim.logLines(directQuery("198.18.1.6")).isEmpty()); // no direct query while it answers
        QVERIFY(m_sim.control(s("02:00:00:00:00:06 lanqueries=0")));
        // The third direct query comes only if the second was answered:
        // else the terminal would have been said offline instead.
        QDeadlineTimer deadline(20000);
        while (m_sim.logLines(directQuery("198.18.1.6")).size() < 3 && !deadline.hasExpired())
            QVERIFY(m_sim.sync());
        QVERIFY2(m_sim.logLines(directQuery("198.18.1.6")).size() >= 3, "the silent terminal was not asked directly");
        QVERIFY(m_sim.control(s("02:00:00:00:00:06 answers=0")));
        QJsonObject offline;
        QVERIFY(watch.next(s("offline"), s("02:00:00:00:00:06"), &offline));
        QCOMPARE(watch.end(SIGTERM), 0);
        int offlines = 0;
        for (const QJsonObject &e : watch.events())
            offlines += e.value(QLatin1String("event")).toString() == QLatin1String("offline")
                && e.value(QLatin1String("mac")).toString() == QLatin1String("02:00:00:00:00:06");
        QCOMPARE(offlines, 1);
        // Only the terminal that missed the group was asked directly.
        QVERIFY(m_sim.logLines(directQuery("198.18.1.12")).isEmpty());
    }

    // SIGINT, SIGTERM and --duration end it with exit 0 and its summary on
    // stderr; the text form, one line per event.
    void endings_data()
    {
        QTest::addColumn<int>("signal"); // 0: --duration
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("duration") << 0;
    }

    void endings()
    {
        QFETCH(int, signal);
        QVERIFY(startSim(WatchFleet, "endings"));
        if (signal == 0) {
            const Run r = runCli(sl({ "watch", "--interval", "0.2", "--duration", "1.5" }));
            QVERIFY2(r.exit == 0, why(r));
            const QList<QByteArray> lines = r.out.trimmed().split('\n');
            QCOMPARE(lines.size(), 3);
            const QRegularExpression line(s("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z  online     (\\S+)  "
                                            "ID \\d{3}  IP 198\\.018\\.001\\.\\d{3}$"));
            QStringList macs;
            for (const QByteArray &l : lines) {
                const QRegularExpressionMatch m = line.match(QString::fromUtf8(l));
                QVERIFY2(m.hasMatch(), l.constData());
                macs << m.captured(1);
            }
            macs.sort();
            QCOMPARE(macs, sl({ FleetMacs[0], FleetMacs[1], FleetMacs[2] }));
            QVERIFY2(r.err.contains("watch ended: "), r.err.constData());
            return;
        }
        WatchRun watch;
        QVERIFY(watch.start(sl({ "--interval", "0.2" })));
        QVERIFY(allOnline(watch));
        QCOMPARE(watch.end(signal), 0);
        const QByteArray err = watch.stderrText();
        QVERIFY2(err.contains(signal == SIGINT ? "watch ended by SIGINT" : "watch ended by SIGTERM"), err.constData());
    }

    // --exec: each event's object on the command's stdin and its names in
    // the environment; a command that fails or hangs (its time shortened
    // here) is said on stderr, and the watch goes on.
    void exec_data()
    {
        QTest::addColumn<QString>("command"); // %1: the test's folder
        QTest::addColumn<QString>("said"); // on stderr; empty: nothing about alerts
        QTest::newRow("records") << s("printf '%s %s %s %s\\n' \"$QUENZAL_EVENT\" \"$QUENZAL_MAC\" \"$QUENZAL_ID\" "
                                      "\"$QUENZAL_IP\" >> %1/env.txt; cat >> %1/stdin.txt")
                                 << QString();
        QTest::newRow("fails") << s("exit 7") << s("alert command 'exit 7' failed with exit code 7");
        QTest::newRow("hangs") << s("sleep 30") << s("alert command 'sleep 30' still running after 0.3 s: ended");
    }

    void exec()
    {
        QFETCH(QString, command);
        QFETCH(QString, said);
        QVERIFY(startSim(WatchFleet, "exec"));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        WatchRun watch;
        QVERIFY(watch.start(fastArgs(false) + QStringList { s("--exec"), command.arg(dir.path()) },
            { s("QUENZAL_CLI_EXEC_TIMEOUT_MS=300") }));
        QVERIFY(allOnline(watch));
        QByteArray err;
        if (said.isEmpty()) {
            auto lines = [&](const char *name) {
                QFile f(dir.filePath(s(name)));
                return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().split('\n') : QList<QByteArray>();
            };
            QTRY_VERIFY_WITH_TIMEOUT(lines("env.txt").size() == 3 && lines("stdin.txt").size() == 3, 10000);
            QStringList env, macs;
            for (const QByteArray &l : lines("env.txt"))
                env << QString::fromUtf8(l);
            env.sort();
            QCOMPARE(env,
                sl({ "online 02:00:00:00:00:06 005 198.018.001.006", "online 02:00:00:00:00:0C 012 198.018.001.012",
                    "online 02:00:00:00:00:1E 030 198.018.001.030" }));
            for (const QByteArray &l : lines("stdin.txt")) {
                const QJsonObject o = QJsonDocument::fromJson(l).object();
                QCOMPARE(o.value(QLatin1String("event")).toString(), s("online"));
                macs << o.value(QLatin1String("mac")).toString();
            }
            macs.sort();
            QCOMPARE(macs, sl({ FleetMacs[0], FleetMacs[1], FleetMacs[2] }));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT((err += watch.stderrText()).count(said.toUtf8()) == 3, 10000);
        }
        // The watch goes on.
        QVERIFY(m_sim.control(s("02:00:00:00:00:0C volume=3")));
        QJsonObject changed;
        QVERIFY(watch.next(s("changed"), s("02:00:00:00:00:0C"), &changed));
        QCOMPARE(watch.end(SIGTERM), 0);
        err += watch.stderrText();
        if (said.isEmpty())
            QVERIFY2(!err.contains("alert"), err.constData());
    }

    // With a plan: a planned setting that differs, a terminal the plan does
    // not name, a planned one never heard; every event says whether the plan
    // names its terminal.
    void plan()
    {
        QVERIFY(startSim(WatchFleet, "plan"));
        QFile f(path("plan.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mac,id,ip\n02:00:00:00:00:06,5,198.18.1.6\n02:00:00:00:00:0C,12,198.18.1.40\n"
                "02:00:00:00:00:99,99,198.18.1.99\n");
        f.close();
        WatchRun watch;
        QVERIFY(watch.start(fastArgs(false) + QStringList { s("--plan"), path("plan.csv") }));
        QVERIFY(allOnline(watch));
        QJsonObject e;
        QVERIFY(watch.next(s("missing"), s("02:00:00:00:00:99"), &e));
        QCOMPARE(e.value(QLatin1String("id")).toInt(), 99);
        QCOMPARE(watch.end(SIGTERM), 0);
        QStringList seen;
        for (const QJsonObject &o : watch.events()) {
            const QString mac = o.value(QLatin1String("mac")).toString();
            QVERIFY2(o.value(QLatin1String("planned")).isBool(), qPrintable(mac));
            QCOMPARE(o.value(QLatin1String("planned")).toBool(), mac != QLatin1String("02:00:00:00:00:1E"));
            const QString event = o.value(QLatin1String("event")).toString();
            if (event != QLatin1String("drift") && event != QLatin1String("missing")
                && event != QLatin1String("unplanned"))
                continue;
            seen << event + QLatin1Char(' ') + mac + QLatin1Char(' ')
                    + QString::fromUtf8(
                        QJsonDocument(o.value(QLatin1String("detail")).toObject()).toJson(QJsonDocument::Compact));
        }
        seen.sort();
        QCOMPARE(seen,
            sl({ "drift 02:00:00:00:00:0C {\"ip\":[\"198.18.1.12\",\"198.18.1.40\"]}", "missing 02:00:00:00:00:99 {}",
                "unplanned 02:00:00:00:00:1E {}" }));
    }

    // Six events at once: every command runs, never more than four at a
    // time (each counts the others running beside it).
    void execFourAtATime()
    {
        QVERIFY(startSim("[terminal]\nid = 50\nip = 198.18.2.1\nmac = 02:00:00:00:02:01\nrepeat = 6\n", "four"));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(s("running")));
        const QString command = s("f=$(mktemp %1/running/XXXXXX); ls %1/running | wc -l >> %1/counts; sleep 0.5; "
                                  "rm \"$f\"; echo \"$QUENZAL_MAC\" >> %1/done")
                                    .arg(dir.path());
        WatchRun watch;
        QVERIFY(watch.start(sl({ "--interval", "0.25", "--exec" }) + QStringList { command }));
        auto lines = [&](const char *name) {
            QFile f(dir.filePath(s(name)));
            return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().split('\n') : QList<QByteArray>();
        };
        QTRY_VERIFY_WITH_TIMEOUT(lines("done").size() == 6, 15000);
        QCOMPARE(watch.end(SIGTERM), 0);
        int most = 0;
        for (const QByteArray &n : lines("counts"))
            most = qMax(most, n.trimmed().toInt());
        QVERIFY2(most >= 2 && most <= 4, qPrintable(QString::number(most)));
    }

    // Bad usage: exit 2 with one line, and not a query sent.
    void badUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("offline within two intervals")
            << sl({ "watch", "--interval", "0.5", "--offline-after", "0.9" }) << s("shorter than two intervals");
        QTest::newRow("unknown interface")
            << sl({ "watch", "--interface", "no-such-if0" }) << s("unknown network interface");
        QTest::newRow("format") << sl({ "watch", "--format", "csv" }) << s("bad --format");
        QTest::newRow("plan that cannot be read")
            << sl({ "watch", "--plan", "/nonexistent/plan.csv" }) << s("nothing sent");
    }

    void badUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QVERIFY(startSim(WatchFleet, "usage"));
        const Run r = runCli(args);
        QVERIFY2(r.exit == 2, why(r));
        QVERIFY2(r.out.isEmpty() && r.err.count('\n') == 1 && r.err.contains(message.toUtf8()), why(r));
        QVERIFY(m_sim.sync());
        QVERIFY(m_sim.logLines("aa 02 f2").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliE2eWatch)
#include "tst_cli_e2e_watch.moc"
