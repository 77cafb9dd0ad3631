// quenzal-cli watch --history and quenzal-cli history, the real binaries,
// against the terminal simulator inside the namespace rig: a watch killed
// with SIGKILL and started again on its file says no online for the
// terminals it knew and says what changed meanwhile (back, changed, and
// offline for one that fell silent); the history command lists both
// watches' events and the availability in its three formats, with its
// filters and exit codes; a file that is no history is refused before a
// query is sent and left as it was. Every wait is for a line of the watch,
// of the simulator's log or of the history command.
#include <QtTest>

#include "clie2e.h"
#include "watchrun.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

using namespace quenzal;
using namespace clitest;

namespace {

const char HistoryFleet[]
    = "mask = 255.255.0.0\ngateway = 198.18.0.254\nserver = 198.18.0.1\nfirmware = 545\nvolume = 8\n"
      "[terminal]\nid = 5\nip = 198.18.1.6\nmac = 02:00:00:00:00:06\n"
      "[terminal]\nid = 12\nip = 198.18.1.12\nmac = 02:00:00:00:00:0C\n"
      "[terminal]\nid = 30\nip = 198.18.1.30\nmac = 02:00:00:00:00:1E\n";
const char *const FleetMacs[] = { "02:00:00:00:00:06", "02:00:00:00:00:0C", "02:00:00:00:00:1E" };

// The watch's options with `history`, and its whole command line.
QStringList watchOptions(const QString &history)
{
    return sl({ "--interval", "0.25", "--offline-after", "0.75", "--history" }) << history;
}
QStringList watchArgs(const QString &history)
{
    return sl({ "watch", "--format", "json" }) + watchOptions(history);
}

// The history's events as "event mac", by the history command.
QStringList historyEvents(const QString &file, const QStringList &more = {})
{
    const Run r = runCli(sl({ "history", "--format", "json" }) << file << more);
    QStringList out;
    for (const QJsonValue &v : QJsonDocument::fromJson(r.out).array()) {
        const QJsonObject e = v.toObject();
        out << e.value(QLatin1String("event")).toString() + QLatin1Char(' ') + e.value(QLatin1String("mac")).toString();
    }
    return out;
}

// Waits until the history command lists `line` `count` times: the watch
// has committed it.
bool committed(const QString &file, const QString &line, int count = 1)
{
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (historyEvents(file).count(line) >= count)
            return true;
    }
    return false;
}

} // namespace

class TestCliE2eHistory : public CliE2eTest
{
    Q_OBJECT

    // A history of two watches, the first killed: made once, by
    // killedAndRestarted().
    QString m_history;

private Q_SLOTS:
    void killedAndRestarted()
    {
        QVERIFY(startSim(HistoryFleet, "kill", { s("--log-local") }));
        const QString file = path("site.qzh");
        {
            WatchRun one;
            QVERIFY(one.start(watchOptions(file)));
            for (const char *mac : FleetMacs)
                QVERIFY2(one.next(s("online"), s(mac)), one.stderrText().constData());
            QVERIFY(m_sim.control(s("02:00:00:00:00:06 answers=0")));
            QVERIFY(one.next(s("offline"), s("02:00:00:00:00:06")));
            // Killed once the file has it: nothing closed, nothing flushed.
            QVERIFY(committed(file, s("offline 02:00:00:00:00:06")));
            QCOMPARE(one.end(SIGKILL), -2);
        }
        QVERIFY(QFile::exists(file));
        // Meanwhile: one comes back, one changes, one falls silent.
        QVERIFY(m_sim.control(s("02:00:00:00:00:06 answers=all")));
        QVERIFY(m_sim.control(s("02:00:00:00:00:0C volume=3")));
        QVERIFY(m_sim.control(s("02:00:00:00:00:1E answers=0")));

        WatchRun two;
        QVERIFY(two.start(watchOptions(file)));
        QJsonObject e;
        QVERIFY2(two.next(s("back"), s("02:00:00:00:00:06"), &e), two.stderrText().constData());
        QVERIFY(e.value(QLatin1String("detail")).toObject().value(QLatin1String("away_s")).toDouble() > 0);
        QVERIFY(two.next(s("changed"), s("02:00:00:00:00:0C"), &e));
        QCOMPARE(QJsonDocument(e.value(QLatin1String("detail")).toObject()).toJson(QJsonDocument::Compact),
            QByteArray("{\"volume\":[\"8\",\"3\"]}"));
        QVERIFY(two.next(s("offline"), s("02:00:00:00:00:1E")));
        QCOMPARE(two.end(SIGTERM), 0);
        QCOMPARE(two.said(s("online")), QStringList());

        // Both watches in the file, in time order.
        const QStringList all = historyEvents(file);
        for (const char *line : { "online 02:00:00:00:00:06", "online 02:00:00:00:00:0C", "online 02:00:00:00:00:1E",
                 "offline 02:00:00:00:00:06", "back 02:00:00:00:00:06", "changed 02:00:00:00:00:0C",
                 "offline 02:00:00:00:00:1E" })
            QVERIFY2(all.count(s(line)) == 1, qPrintable(all.join(s(", "))));
        QVERIFY2(all.indexOf(s("offline 02:00:00:00:00:06")) < all.indexOf(s("back 02:00:00:00:00:06")),
            qPrintable(all.join(s(", "))));
        m_history = file;
    }

    // The history command on the file of killedAndRestarted(): `args` after
    // the file, the exit code and what its output holds.
    void command_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("events"); // json: the events listed, "event mac"
        QTest::addColumn<QByteArray>("first"); // else: its first line

        const QStringList all { s("online 02:00:00:00:00:06"), s("online 02:00:00:00:00:0C"),
            s("online 02:00:00:00:00:1E") };
        QTest::newRow("an event") << sl({ "--event", "online", "--format", "json" }) << all << QByteArray();
        QTest::newRow("a MAC, spelt otherwise")
            << sl({ "--mac", "02-00-00-00-00-0c", "--format", "json" })
            << QStringList { s("online 02:00:00:00:00:0C"), s("changed 02:00:00:00:00:0C") } << QByteArray();
        QTest::newRow("a span") << sl({ "--since", "1h", "--event", "online", "--format", "json" }) << all
                                << QByteArray();
        QTest::newRow("a time to come") << sl({ "--since", "2100-01-01T00:00:00Z", "--format", "json" })
                                        << QStringList() << QByteArray();
        QTest::newRow("csv") << sl({ "--format", "csv" }) << QStringList()
                             << QByteArray("\xEF\xBB\xBFtime,event,mac,id,ip,detail,planned,said");
        QTest::newRow("table") << sl({ "--event", "back" }) << QStringList() << QByteArray("time ");
        QTest::newRow("availability csv")
            << sl({ "--availability", "--format", "csv" }) << QStringList()
            << QByteArray("\xEF\xBB\xBFmac,id,ip,watched_s,online_s,percent,outages,longest_outage_s");
        QTest::newRow("availability table") << sl({ "--availability" }) << QStringList() << QByteArray("mac ");
        QTest::newRow("availability of one, lately")
            << sl({ "--availability", "--since", "1h", "--mac", "02:00:00:00:00:0c", "--format", "csv" })
            << QStringList()
            << QByteArray("\xEF\xBB\xBFmac,id,ip,watched_s,online_s,percent,outages,longest_outage_s\r\n"
                          "02:00:00:00:00:0C,012,198.018.001.012,");
    }

    void command()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, events);
        QFETCH(QByteArray, first);
        if (m_history.isEmpty())
            QSKIP("needs the history of killedAndRestarted");
        const Run r = runCli(sl({ "history" }) << m_history << args);
        QVERIFY2(r.exit == 0 && r.err.isEmpty(), why(r));
        if (first.isEmpty())
            QCOMPARE(historyEvents(m_history, args.mid(0, args.size() - 2)), events);
        else
            QVERIFY2(r.out.startsWith(first), why(r));
    }

    void availability()
    {
        if (m_history.isEmpty())
            QSKIP("needs the history of killedAndRestarted");
        const Run r = runCli(sl({ "history", "--availability", "--format", "json" }) << m_history);
        QVERIFY2(r.exit == 0, why(r));
        QHash<QString, QJsonObject> rows;
        for (const QJsonValue &v : QJsonDocument::fromJson(r.out).array())
            rows.insert(v.toObject().value(QLatin1String("mac")).toString(), v.toObject());
        QCOMPARE(rows.size(), 3);
        const auto number
            = [&](const char *mac, const char *key) { return rows.value(s(mac)).value(QLatin1String(key)).toDouble(); };
        // 0C answered throughout; 06 was out once, 1E is out at the end.
        QCOMPARE(number("02:00:00:00:00:0C", "percent"), 100.0);
        QCOMPARE(number("02:00:00:00:00:0C", "outages"), 0.0);
        QCOMPARE(number("02:00:00:00:00:06", "outages"), 1.0);
        QCOMPARE(number("02:00:00:00:00:1E", "outages"), 1.0);
        QCOMPARE(rows.value(s("02:00:00:00:00:0C")).value(QLatin1String("id")).toInt(), 12);
        for (const QJsonObject &row : rows) {
            const double watched = row.value(QLatin1String("watched_s")).toDouble();
            const double online = row.value(QLatin1String("online_s")).toDouble();
            const double longest = row.value(QLatin1String("longest_outage_s")).toDouble();
            QVERIFY2(watched > 0 && online <= watched && longest <= watched - online + 0.001,
                QJsonDocument(row).toJson().constData());
            QVERIFY(row.value(QLatin1String("outages")).toInt() == 0 || longest > 0);
        }
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << sl({ "history" }) << 2 << s("no FILE");
        QTest::newRow("bad format") << sl({ "history", "x.qzh", "--format", "xml" }) << 2 << s("bad --format");
        QTest::newRow("bad since") << sl({ "history", "x.qzh", "--since", "7x" }) << 2 << s("bad --since");
        QTest::newRow("bad event") << sl({ "history", "x.qzh", "--event", "gone" }) << 2 << s("bad --event");
        QTest::newRow("bad MAC") << sl({ "history", "x.qzh", "--mac", "zz" }) << 2 << s("bad --mac");
        QTest::newRow("availability of one event")
            << sl({ "history", "x.qzh", "--availability", "--event", "offline" }) << 2 << s("--availability");
        QTest::newRow("a missing file") << sl({ "history", "/nonexistent/x.qzh" }) << 1 << s("no such file");
        QTest::newRow("a text file") << sl({ "history", "notes.txt" }) << 1 << s("not a watch history");
    }

    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exit);
        QFETCH(QString, message);
        QFile notes(path("notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not a history\n") > 0);
        notes.close();
        const Run r = runCli(args, m_dir.path());
        QVERIFY2(r.exit == exit, why(r));
        QVERIFY2(r.out.isEmpty() && r.err.count('\n') == 1 && r.err.contains(message.toUtf8()), why(r));
    }

    // A write that fails during the watch (here the file size limit, as a
    // full disk would) ends it with exit 1 naming the file; what was
    // committed before stays a readable history.
    void writeFailureEndsWatch()
    {
        QVERIFY(startSim(HistoryFleet, "full"));
        const QString file = path("full.qzh");
        // SIGXFSZ ignored, so that the write fails instead of killing the
        // watch; 80 KiB: the new file and a few commits fit.
        const QString command = QStringLiteral("trap '' XFSZ; ulimit -f 160; exec \"$0\" \"$@\"");
        QProcess watch;
        watch.start(s("/bin/sh"),
            QStringList { s("-c"), command, s(QUENZAL_CLI) } + watchArgs(file) << s("--duration") << s("60"));
        QVERIFY(watch.waitForFinished(60000));
        const QByteArray err = watch.readAllStandardError();
        QVERIFY2(watch.exitStatus() == QProcess::NormalExit && watch.exitCode() == 1, err.constData());
        QVERIFY2(err.contains("full.qzh cannot be written"), err.constData());
        const QStringList events = historyEvents(file);
        for (const char *mac : FleetMacs)
            QVERIFY2(events.contains(s("online ") + s(mac)), qPrintable(events.join(s(", ")) + QString::fromUtf8(err)));
    }

    // watch --history on a file that is no history: exit 1 before any
    // query, the file as it was.
    void watchRefusesForeignFile()
    {
        QVERIFY(startSim(HistoryFleet, "foreign"));
        const QString file = path("foreign.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("id,ip\n5,198.18.1.6\n") > 0);
        f.close();
        const Run r = runCli(watchArgs(file) << s("--duration") << s("5"));
        QVERIFY2(r.exit == 1 && r.err.contains("is not a watch history") && r.err.contains("nothing sent"), why(r));
        QFile back(file);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), QByteArray("id,ip\n5,198.18.1.6\n"));
        QVERIFY(!QFile::exists(file + s("-wal")));
        QVERIFY(m_sim.sync());
        QVERIFY(m_sim.logLines("aa 02 f2").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliE2eHistory)
#include "tst_cli_e2e_history.moc"
