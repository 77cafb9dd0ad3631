// quenzal-cli doctor, the real binary, on sites of network namespaces that
// each case makes for itself with one fault set up for real (no address on
// the only interface, the terminals behind a second card, a program holding
// the port, a firewall rule, terminals in another subnet, a path that loses
// multicast, a terminal at the tool's address, shared IDs) and on a healthy
// site. The tool runs in the site's tool namespace; the simulator in the
// terminals' namespace; nothing leaves the site.
#include <QtTest>

#include "clirun.h"
#include "netnsrig.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace clitest;

namespace {

// Two terminals with IDs, addresses and MACs of their own, on the terminal
// namespace's addresses.
const char HealthyFleet[] = "mask = 255.255.0.0\ngateway = 198.18.0.254\nserver = 198.18.0.1\n"
                            "[terminal]\nid = 1\nip = 198.18.1.6\nmac = 02:00:00:00:00:06\n"
                            "[terminal]\nid = 2\nip = 198.18.1.12\nmac = 02:00:00:00:00:0C\n";
// Two terminals share ID 5 but have addresses and MACs of their own, and a third has ID 7. The
// "shared IDs" row expects duplicates=warn that counts 2 terminals sharing an ID and none sharing
// an IP or a MAC.
const char SharedIdFleet[] = "mask = 255.255.0.0\n"
                             "[terminal]\nid = 5\nip = 198.18.1.6\nmac = 02:00:00:00:00:06\n"
                             "[terminal]\nid = 5\nip = 198.18.1.12\nmac = 02:00:00:00:00:0C\n"
                             "[terminal]\nid = 7\nip = 198.18.1.13\nmac = 02:00:00:00:00:0D\n";
const char OtherSubnetFleet[] = "mask = 255.255.0.0\n"
                                "[terminal]\nid = 1\nip = 10.5.0.7\nmac = 02:00:00:00:00:07\n"
                                "[terminal]\nid = 2\nip = 10.5.0.9\nmac = 02:00:00:00:00:09\n";
const char OwnAddressFleet[] = "mask = 255.255.0.0\n"
                               "[terminal]\nid = 1\nip = 198.18.1.6\nmac = 02:00:00:00:00:06\n"
                               "[terminal]\nid = 9\nip = 198.18.0.1\nmac = 02:00:00:00:00:99\n";

// The tool's side of the first pair: address, default route, multicast route.
const char ToolAddress[] = "ip -n $T addr add 198.18.0.1/16 dev $TA\n"
                           "ip -n $T route add default dev $TA\n"
                           "ip -n $T route add 224.0.0.0/4 dev $TA\n";

// One site: the tool namespace T and the terminal namespace S joined by the
// veth pair TA-SA (S: 198.18.0.2, 198.18.1.6, 198.18.1.12, 198.18.1.13 /16,
// its routes on SA), a second terminal namespace S2 joined by TB-SB (S2:
// 198.19.0.2/16, routes on SB; T's side without an address until a case
// gives it one), and whatever the case's script adds. Removed with the
// object, processes in it killed.
class Site
{
public:
    // Each Site's prefix combines the process id, kept to five digits, with a per-process count.
    // For example, pid 123456 and the third site give "d23456x3", so its links are "d23456x3ta"
    // and so on. This keeps one site's names apart from another's in the same run and still fits
    // within Linux's 15-character limit on interface names.
    Site()
    {
        // The counter is static, so every Site in this process draws from it and two sites never
        // share a prefix here.
        static int sites = 0;
        m_id = QStringLiteral("d%1x%2").arg(QCoreApplication::applicationPid() % 100000).arg(++sites);
    }
    // The cleanup first kills every process inside each namespace, such as a port holder started
    // in the background by a case script. It then deletes the namespace, which also removes the
    // veth ends inside it. Errors are discarded and the final "true" lets cleanup run without
    // complaint for a site whose make() failed part way.
    ~Site()
    {
        run(QStringLiteral("for n in $T $S $S2; do ip netns pids $n 2>/dev/null | xargs -r kill -9; "
                           "ip netns del $n 2>/dev/null; done; true"));
    }

    // Namespaces are named by appending the given suffix to the site prefix, e.g. "T", "S", "S2"
    // or "sim". The suffix is also used for the environment variable of the same name in run().
    QString ns(const char *which) const { return m_id + QString::fromLatin1(which); }
    // Uses the same prefixing for link names ("ta", "sa", "tb", "sb") as ns() uses for namespaces.
    QString name(const char *which) const { return m_id + QString::fromLatin1(which); }

    // The case script is appended to the base and runs in the same bash under set -e, so any
    // failing step stops the whole script. This includes the final "grep -q ready" of the
    // port-holder rows. make() reports success only for exit code 0. A timeout gives -1 and a
    // crash gives -2, and both count as failure.
    bool make(const QString &caseScript)
    {
        static const QString base = QStringLiteral(
            "set -e\n"
            "for n in $T $S $S2; do ip netns add $n; ip -n $n link set lo up; done\n"
            "ip link add $TA type veth peer name $SA\n"
            "ip link set $TA netns $T; ip link set $SA netns $S\n"
            "ip link add $TB type veth peer name $SB\n"
            "ip link set $TB netns $T; ip link set $SB netns $S2\n"
            "for a in 198.18.0.2 198.18.1.6 198.18.1.12 198.18.1.13; do ip -n $S addr add $a/16 dev $SA; done\n"
            "ip -n $S2 addr add 198.19.0.2/16 dev $SB\n"
            "ip -n $T link set $TA up; ip -n $S link set $SA up\n"
            "ip -n $T link set $TB up; ip -n $S2 link set $SB up\n"
            "ip -n $S route add default dev $SA; ip -n $S route add 224.0.0.0/4 dev $SA\n"
            "ip -n $S2 route add default dev $SB; ip -n $S2 route add 224.0.0.0/4 dev $SB\n");
        // The case script always runs after the base, so it can rely on T, S and S2 and their
        // links existing. TA, however, has no address unless the script adds one.
        return run(base + caseScript) == 0;
    }

    // Scripts refer to the site only through $T, $S, $S2, $TA, $SA, $TB and $SB. Everything else
    // comes from the test's own environment, which is how PROBE and DIR, set with qputenv in
    // faults(), reach the case scripts.
    int run(const QString &script) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *v : { "T", "S", "S2" })
            env.insert(QString::fromLatin1(v), ns(v));
        env.insert(QStringLiteral("TA"), name("ta"));
        env.insert(QStringLiteral("SA"), name("sa"));
        env.insert(QStringLiteral("TB"), name("tb"));
        env.insert(QStringLiteral("SB"), name("sb"));
        p.setProcessEnvironment(env);
        // The script's stderr goes straight to the test's, so a failing ip or nft command shows
        // its message in the test log.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("bash"), { QStringLiteral("-c"), script });
        // A script still running after 30 s is killed and reported as -1, which make() treats as
        // failure.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

    // quenzal-cli doctor in the tool namespace.
    Run doctor(const QStringList &args, qint64 *ms) const
    {
        // The CLI runs through "ip netns exec" inside the tool namespace, so it sees only that
        // namespace's links, addresses, routes and firewall.
        QProcess p;
        QElapsedTimer clock;
        clock.start();
        p.start(QStringLiteral("ip"),
            QStringList { QStringLiteral("netns"), QStringLiteral("exec"), ns("T"), QStringLiteral(QUENZAL_CLI),
                QStringLiteral("doctor") }
                + args);
        Run r;
        // If the process fails to start or is still running after 60 s, the Run is returned as
        // constructed and *ms is left unchanged.
        if (!p.waitForStarted(5000))
            return r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        *ms = clock.elapsed();
        // A crash is reported as -2, which cannot match the 0 or 3 that the rows expect.
        r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

private:
    QString m_id;
};

// "check=status" for every row of a JSON report.
QMap<QString, QString> statusesOf(const QJsonObject &report)
{
    // If a check name appears more than once, the later row replaces the earlier one. A missing
    // field reads as an empty string.
    QMap<QString, QString> out;
    for (const QJsonValue &v : report.value(s("checks")).toArray())
        out.insert(v.toObject().value(s("check")).toString(), v.toObject().value(s("status")).toString());
    return out;
}

} // namespace

// Every test function builds its own Site. m_dir is shared by all of them for the simulator's
// files and the output of the background port holders.
class TestCliE2eDoctor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // All cases need root-like rights to create namespaces, so the whole class is skipped outside
    // the test namespace.
    void initTestCase()
    {
        if (!testrig::inTestNetns())
            QSKIP(testrig::notInNetnsReason());
        QVERIFY(m_dir.isValid());
    }

    void faults_data()
    {
        QTest::addColumn<QString>("script"); // after the site's base
        QTest::addColumn<QByteArray>("fleet"); // empty: no simulator
        QTest::addColumn<QString>("simIn"); // the namespace of the simulator: S or S2
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("verdict"); // the check the verdict comes from; empty: discovery works
        QTest::addColumn<QStringList>("expect"); // check=status rows
        QTest::addColumn<QString>("verdictHas"); // in the verdict's text and fix; $TB: the second card's name

        // Rows that include this string give the tool its address and routes on TA. The "only
        // interface without IPv4" row omits it.
        const QString tool = s(ToolAddress);
        const QString sim = s("S");
        // On a healthy site, other-interfaces is skipped because TB has no address, and wan is
        // skipped because no --wan range was given.
        QTest::newRow("healthy site") << tool << QByteArray(HealthyFleet) << sim << QStringList() << 0 << QString()
                                      << sl({ "interface=ok", "ports=ok", "lan=ok", "other-interfaces=skip",
                                             "firewall=ok", "wan=skip", "subnet=ok", "own-address=ok", "duplicates=ok",
                                             "loss=ok" })
                                      << s("discovery works: 2 terminals answer on $TA");
        QTest::newRow("healthy site, WAN range too")
            << tool << QByteArray(HealthyFleet) << sim << sl({ "--wan", "198.18.1.1-198.18.1.20" }) << 0 << QString()
            << sl({ "lan=ok", "wan=ok", "duplicates=ok" }) << s("discovery works: 2 terminals answer on $TA");
        // With an empty script, TA has neither an address nor a multicast route, so the verdict
        // must report that there is no route to the discovery group.
        QTest::newRow("only interface without IPv4")
            << QString() << QByteArray(HealthyFleet) << sim << QStringList() << 3 << s("interface")
            << sl({ "interface=fail", "lan=skip", "other-interfaces=skip", "firewall=skip" })
            << s("no route to 239.0.0.2");
        // "$TB" in args is replaced with the site's real link name in faults(). TB has no address
        // here and is taken down, and the doctor is told to use it.
        QTest::newRow("the chosen interface is down")
            << tool + s("ip -n $T link set $TB down\n") << QByteArray(HealthyFleet) << sim
            << sl({ "--interface", "$TB" }) << 3 << s("interface")
            << sl({ "interface=fail", "lan=skip", "other-interfaces=fail" }) << s("$TB is down");
        QTest::newRow("terminals behind the second card")
            << tool + s("ip -n $T addr add 198.19.0.1/16 dev $TB\n") << QByteArray(HealthyFleet) << s("S2")
            << QStringList() << 3 << s("other-interfaces")
            << sl({ "interface=ok", "lan=fail", "other-interfaces=fail" }) << s("--interface $TB");
        // The probe binds 12682 in T and writes "ready" to holder.out. The loop polls for it up to
        // 100 times at 0.1 s intervals, and the final grep fails make() if it never appears. The
        // expected "quenzal-udp-pro" is the first 15 characters of quenzal-udp-probe, the longest
        // process name Linux keeps.
        QTest::newRow("a program holding 12682") << tool
                + s("ip netns exec $T \"$PROBE\" --port 12682 --seconds 60 > \"$DIR/holder.out\" &\n"
                    "for i in $(seq 100); do grep -q ready \"$DIR/holder.out\" && break; sleep 0.1; done\n"
                    "grep -q ready \"$DIR/holder.out\"\n")
                                                 << QByteArray(HealthyFleet) << sim << QStringList() << 3 << s("ports")
                                                 << sl({ "ports=fail", "firewall=skip" }) << s("quenzal-udp-pro (pid ");
        // A plain Python socket binds 12682 without any reuse option and flushes "ready" so the
        // poll sees it. Besides ports=fail, this row also expects lan=skip.
        QTest::newRow("a program holding 12682 alone")
            << tool
                + s("ip netns exec $T python3 -c 'import socket, time\n"
                    "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                    "s.bind((\"0.0.0.0\", 12682))\n"
                    "print(\"ready\", flush=True)\n"
                    "time.sleep(60)' > \"$DIR/alone.out\" &\n"
                    "for i in $(seq 100); do grep -q ready \"$DIR/alone.out\" && break; sleep 0.1; done\n"
                    "grep -q ready \"$DIR/alone.out\"\n")
            << QByteArray(HealthyFleet) << sim << QStringList() << 3 << s("ports")
            << sl({ "ports=fail", "lan=skip", "firewall=skip" }) << s("12682 is held by python3");
        // The nftables input chain in T drops only UDP to 12682. Binding still works, so ports=ok,
        // but replies never arrive, so lan and firewall both fail.
        QTest::newRow("firewall drops UDP to 12682")
            << tool
                + s("ip netns exec $T nft add table inet qz\n"
                    "ip netns exec $T nft add chain inet qz in '{ type filter hook input priority 0; }'\n"
                    "ip netns exec $T nft add rule inet qz in udp dport 12682 drop\n")
            << QByteArray(HealthyFleet) << sim << QStringList() << 3 << s("firewall")
            << sl({ "ports=ok", "lan=fail", "firewall=fail" }) << s("allow UDP ports 12682 and 12685 in");
        // A warn alone still ends with exit 0. The same holds for the "shared IDs" row.
        QTest::newRow("terminals in another subnet")
            << tool << QByteArray(OtherSubnetFleet) << sim << QStringList() << 0 << s("subnet")
            << sl({ "lan=ok", "subnet=warn", "own-address=ok" }) << s("10.5.0.7 to 10.5.0.9");
        // The drop is in the terminals' namespace, at prerouting before anything else, so T's own
        // firewall reads ok. Multicast never reaches the terminals, while the verdict comes from
        // the wan check.
        QTest::newRow("path drops multicast, WAN range answers")
            << tool
                + s("ip netns exec $S nft add table ip qz\n"
                    "ip netns exec $S nft add chain ip qz pre '{ type filter hook prerouting priority -300; }'\n"
                    "ip netns exec $S nft add rule ip qz pre ip daddr 224.0.0.0/4 drop\n")
            << QByteArray(HealthyFleet) << sim << sl({ "--wan", "198.18.1.1-198.18.1.20" }) << 3 << s("wan")
            << sl({ "lan=fail", "wan=fail", "firewall=ok" }) << s("use WAN mode with this range");
        QTest::newRow("a terminal at the tool's own address")
            << tool << QByteArray(OwnAddressFleet) << sim << QStringList() << 3 << s("own-address")
            << sl({ "lan=ok", "own-address=fail" }) << s("02:00:00:00:00:99 (ID 009) uses 198.18.0.1");
        QTest::newRow("shared IDs") << tool << QByteArray(SharedIdFleet) << sim << QStringList() << 0 << s("duplicates")
                                    << sl({ "lan=ok", "duplicates=warn" })
                                    << s("2 terminals share an ID, 0 an IP, 0 a MAC (ID 005)");
    }

    void faults()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, fleet);
        QFETCH(QString, simIn);
        QFETCH(QStringList, args);
        QFETCH(int, exit);
        QFETCH(QString, verdict);
        QFETCH(QStringList, expect);
        QFETCH(QString, verdictHas);

        // A row is skipped when its script needs nft or python3 and that program cannot be found.
        if (script.contains(s("nft ")) && QStandardPaths::findExecutable(s("nft")).isEmpty())
            QSKIP("needs nftables (scripts/install-deps.sh --test installs it)");
        if (script.contains(s("python3 ")) && QStandardPaths::findExecutable(s("python3")).isEmpty())
            QSKIP("needs python3 for a program that binds the port without sharing it");
        // The Site lives only for this row. Its destructor kills the background holders before the
        // next row builds a site.
        Site site;
        // These must be set before make(), because bash inherits them through systemEnvironment()
        // in run().
        qputenv("PROBE", testrig::toolProgram(s("quenzal-udp-probe")).toLocal8Bit());
        qputenv("DIR", m_dir.path().toLocal8Bit());
        QVERIFY2(site.make(script), "the site could not be made");
        // Declared after site, so it is destroyed first, since locals are destroyed in reverse
        // order of declaration.
        testrig::Simulator sim;
        if (!fleet.isEmpty())
            QVERIFY(sim.start(m_dir.path(), fleet, site.ns("sim"), site.ns(qPrintable(simIn))));

        // For example, "$TB" becomes "d23456x3tb", which is the name the doctor must accept and
        // report.
        for (QString &a : args)
            a.replace(s("$TB"), site.name("tb"));
        qint64 ms = 0;
        // The row's arguments come first, followed by a one-second listen and JSON output.
        const Run r = site.doctor(args + sl({ "--seconds", "1", "--format", "json" }), &ms);
        QVERIFY2(r.exit == exit, why(r));
        qInfo("time to the verdict: %lld ms", static_cast<long long>(ms));
        QJsonParseError error {};
        const QJsonObject report = QJsonDocument::fromJson(r.out, &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, r.out.constData());

        // Every check once, in the documented order; a fix for every warn
        // and fail.
        const QJsonArray checks = report.value(s("checks")).toArray();
        QStringList names;
        for (const QJsonValue &v : checks) {
            const QJsonObject c = v.toObject();
            names << c.value(s("check")).toString();
            const QString status = c.value(s("status")).toString();
            // Every status must be one of the four known values.
            QVERIFY2(QStringList({ s("ok"), s("warn"), s("fail"), s("skip") }).contains(status), qPrintable(status));
            // A fix must be present exactly for warn and fail, and absent for ok and skip.
            QCOMPARE(c.value(s("fix")).toString().isEmpty(), status == s("ok") || status == s("skip"));
            QVERIFY2(!c.value(s("detail")).toString().isEmpty(), qPrintable(names.last()));
        }
        // The report must list exactly these ten checks, each once and in this order.
        QCOMPARE(names,
            sl({ "interface", "ports", "lan", "other-interfaces", "firewall", "wan", "subnet", "own-address",
                "duplicates", "loss" }));
        const QMap<QString, QString> statuses = statusesOf(report);
        // Each expected "check=status" is split at its first '='. A check missing from the report
        // reads as an empty string and fails.
        for (const QString &e : expect)
            QVERIFY2(statuses.value(e.section(QLatin1Char('='), 0, 0)) == e.section(QLatin1Char('='), 1),
                qPrintable(e + s(" in\n") + QString::fromUtf8(r.out)));
        // An exit of 0 is allowed alongside warn rows but never alongside any fail.
        if (exit == 0)
            QVERIFY2(!statuses.values().contains(s("fail")), r.out.constData());

        const QJsonObject v = report.value(s("verdict")).toObject();
        QString has = verdictHas;
        has.replace(s("$TA"), site.name("ta")).replace(s("$TB"), site.name("tb"));
        // For a working site, the verdict has a null check, status ok and exactly the expected
        // text. Otherwise it names the check it comes from, shares that check's status, and
        // carries the expected words in its text or fix.
        if (verdict.isEmpty()) {
            QVERIFY(v.value(s("check")).isNull());
            QCOMPARE(v.value(s("status")).toString(), s("ok"));
            QCOMPARE(v.value(s("text")).toString(), has);
        } else {
            QCOMPARE(v.value(s("check")).toString(), verdict);
            QCOMPARE(v.value(s("status")).toString(), statuses.value(verdict));
            QVERIFY2((v.value(s("text")).toString() + v.value(s("fix")).toString()).contains(has), r.out.constData());
        }
        // The interface in use, as ip link names it, and its count.
        if (statuses.value(s("interface")) == s("ok")) {
            // The interface in use is reported by its ip link name.
            QCOMPARE(report.value(s("interface")).toString(), site.name("ta"));
            // The reported count equals the number of "[terminal]" sections in the fleet when lan
            // is ok, e.g. 2 for HealthyFleet and 3 for SharedIdFleet, and 0 otherwise.
            QCOMPARE(report.value(s("terminals")).toInt(-1),
                statuses.value(s("lan")) == s("ok") ? int(fleet.count("[terminal]")) : 0);
        } else {
            // None, or the one named that cannot be used.
            QVERIFY(report.value(s("interface")).isNull() || args.contains(report.value(s("interface")).toString()));
            // When no interface is usable, no terminals can be counted.
            QCOMPARE(report.value(s("terminals")).toInt(-1), 0);
        }
    }

    // Runs the same healthy site in the default human-readable format instead of JSON.
    void table()
    {
        // The table: a header, one row per check, the verdict line last.
        Site site;
        QVERIFY(site.make(s(ToolAddress)));
        testrig::Simulator sim;
        QVERIFY(sim.start(m_dir.path(), HealthyFleet, site.ns("sim"), site.ns("S")));
        qint64 ms = 0;
        const Run r = site.doctor(sl({ "--seconds", "1" }), &ms);
        QVERIFY2(r.exit == 0, why(r));
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        // Twelve lines make up the output: the header, the ten checks and the verdict.
        QCOMPARE(lines.size(), 12);
        QVERIFY2(lines[0].startsWith("CHECK ") && lines[0].contains(" STATUS ") && lines[0].contains(" DETAIL ")
                && lines[0].trimmed().endsWith("FIX"),
            lines[0].constData());
        // The lan row is the fourth line, after the header and the interface and ports rows.
        QVERIFY2(lines[3].startsWith("lan ") && lines[3].contains(" ok ") && lines[3].contains("2 terminals answered"),
            lines[3].constData());
        // The verdict line is prefixed with "verdict: " and names TA by its real link name.
        QCOMPARE(lines[11], "verdict: discovery works: 2 terminals answer on " + site.name("ta").toUtf8());
    }
};

QTEST_GUILESS_MAIN(TestCliE2eDoctor)
#include "tst_cli_e2e_doctor.moc"
