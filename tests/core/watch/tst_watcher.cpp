// The watcher on a site with a clock of the test's: a script of replies and
// moments, and the events (and direct queries) it gives, to the millisecond.
// Then the WAN cycles on the real event loop: the range asked every cycle,
// paced as a scan, and a cycle that falls due while the range is still asked
// begins after its last query. And the two written forms of an event.
#include <QtTest>

#include "core/discovery/terminalexport.h"
#include "core/plan/planread.h"
#include "core/watch/watcher.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

using namespace quenzal;

namespace {

constexpr qint64 T0 = 1'800'000'000'000; // 2027-01-15T08:00:00Z

QString s(const char *t)
{
    return QString::fromUtf8(t);
}

// The terminals of the scripts, by letter: C shares A's ID.
TerminalTexts terminal(QChar letter)
{
    // Every column starts as the filler "x", so a field a script never sets shows as "x" in change
    // details (see the gateway row); column 8 is set apart as the volume, "8".
    TerminalTexts t;
    for (int c = 0; c < TerminalListColumns; ++c)
        t[size_t(c)] = QStringLiteral("x");
    t[8] = QStringLiteral("8"); // volume
    const int n = letter.unicode() - 'A';
    // The MAC ends in the letter itself, which the event log in ScriptRun reads back as a hex
    // digit to name the terminal.
    t[ColMac] = QStringLiteral("02:00:00:00:00:0%1").arg(letter);
    t[ColId] = n == 2 ? QStringLiteral("005") : QStringLiteral("%1").arg(5 + n, 3, 10, QLatin1Char('0'));
    t[ColIp] = QStringLiteral("198.018.001.%1").arg(10 + n, 3, 10, QLatin1Char('0'));
    return t;
}

// A site whose clock the test sets by hand; it sends nothing, only counts LAN queries and records
// each WAN query in order, and every send reports success.
class ClockSite : public WatchSite
{
public:
    qint64 now = T0;
    int lanQueries = 0;
    QStringList *log = nullptr;
    std::vector<QHostAddress> wanQueries;

    // The watcher's only time source here, so all events and queries fall on the exact moments a
    // script names with "@N".
    qint64 nowMs() const override { return now; }
    bool sendLanQuery(QString *) override
    {
        ++lanQueries;
        return true;
    }
    bool sendWanQuery(const QHostAddress &to, QString *) override
    {
        wanQueries.push_back(to);
        if (log)
            *log << QStringLiteral("asked %1@%2").arg(to.toString()).arg(now - T0);
        return true;
    }
};

// A run of a script: "A" a reply of terminal A now, "A:key=value" with that
// field (a key of the JSON export) changed, "@N" the clock at N ms and the
// watcher's advance().
struct ScriptRun
{
    // Declared before the watcher, which keeps a pointer to it, so the site outlives the watcher
    // when a run is destroyed.
    ClockSite site;
    WatchSettings settings;
    std::unique_ptr<Watcher> watcher;
    QStringList log; // "online A@0", "duplicate C@0 id", "asked 198.18.1.10@3000", ...
    std::vector<WatchEvent> events;

    // `planCsv`: the plan the watch compares with; none when empty.
    explicit ScriptRun(const QString &script, const QByteArray &planCsv = QByteArray())
    {
        // Small round numbers so the rows can be traced by hand: a silent terminal is asked at
        // last reply + 3000 and, unanswered, goes offline half an interval (500) later.
        settings.intervalMs = 1000;
        settings.offlineAfterMs = 3000;
        settings.flapWindowMs = 10000;
        site.log = &log;
        watcher = std::make_unique<Watcher>(&site, settings);
        // The watcher is the context object, so the connection ends with it; the lambda captures
        // this, so a run is only used where it was built.
        QObject::connect(watcher.get(), &Watcher::event, watcher.get(), [this](const WatchEvent &e) {
            // Names the terminal from the MAC's last hex digit: "…0A" gives 10, and 'A' + 10 - 10
            // is 'A'; "…0D" gives 13 and 'D'.
            QString line
                = QStringLiteral("%1 %2@%3")
                      .arg(watchEventName(e.kind), QChar(char16_t(u'A' + e.mac.right(1).toInt(nullptr, 16) - 10)))
                      .arg(e.timeMs - T0);
            if (e.kind == WatchEventKind::Duplicate)
                line += QLatin1Char(' ') + e.detail.value(QLatin1String("field")).toString();
            log << line;
            events.push_back(e);
        });
        // The plan is set before start(), so the first replies are already compared with it and
        // "missing" is timed from the start.
        if (!planCsv.isEmpty())
            watcher->setPlan(readPlanCsv(planCsv).entries);
        watcher->start();
        for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step.startsWith(QLatin1Char('@'))) {
                // Time only moves on "@N" steps and advance() runs only there, so a deadline that
                // passes between steps is acted on at the next step (offline at 4000, not 3500).
                site.now = T0 + step.mid(1).toLongLong();
                watcher->advance();
                continue;
            }
            TerminalTexts t = terminal(step.at(0));
            // mid(2) skips the letter and the colon; a bare "A" leaves an empty string, which
            // yields no changes.
            for (const QString &change : step.mid(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                // Keys are the JSON export's names, so "ip", "id", "volume" and "gateway" map to
                // the columns the export writes.
                const int column = terminalColumnOfKey(change.section(QLatin1Char('='), 0, 0));
                t[size_t(column)] = change.section(QLatin1Char('='), 1);
            }
            // Each reply reaches the watcher at the current script time; several replies on one
            // step share that moment.
            watcher->reply(t);
        }
    }
};

} // namespace

class TestWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void events_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("lastDetail"); // the last event's detail, compact JSON

        // Presence: asked directly at offline-after, offline half an
        // interval later; the direct answer keeps it online; an answer after
        // that is a back.
        QTest::newRow("first replies are online")
            << s("A B @900 A B") << QStringList { s("online A@0"), s("online B@0") } << s("{}");
        // The last reply is at 2000, so the direct query comes at 5000 (not at 4999) and offline
        // at 5500; silent_s is 5500 - 2000 = 3.5 s.
        QTest::newRow("silent: asked directly, then offline")
            << s("A @1000 A @2000 A @4999 @5000 @5499 @5500 @9000")
            << QStringList { s("online A@0"), s("asked 198.18.1.10@5000"), s("offline A@5500") }
            << s("{\"silent_s\":3.5}");
        // Each direct query is answered at once, so the next one comes 3000 after that answer
        // (3000, then 6000) and no offline follows.
        QTest::newRow("the direct answer keeps it online")
            << s("A @3000 A @5999 @6000 A @8000")
            << QStringList { s("online A@0"), s("asked 198.18.1.10@3000"), s("asked 198.18.1.10@6000") } << s("{}");
        // Offline is only seen at the 4000 step; the reply at 9500 is a back whose away_s counts
        // from the last reply at 0, and the reply at 9600 adds nothing.
        QTest::newRow("an answer after offline is back")
            << s("A @3000 @4000 @9500 A @9600 A")
            << QStringList { s("online A@0"), s("asked 198.18.1.10@3000"), s("offline A@4000"), s("back A@9500") }
            << s("{\"away_s\":9.5}");
        // After the IP change at 1000 the query at 4000 goes to .77, and offline at 5000 gives
        // silent_s = 5000 - 1000 = 4 s.
        QTest::newRow("asked at the IP of its last reply")
            << s("A @1000 A:ip=198.018.001.077 @4000 @5000")
            << QStringList { s("online A@0"), s("changed A@1000"), s("asked 198.18.1.77@4000"), s("offline A@5000") }
            << s("{\"silent_s\":4}");

        // Changes, with the export's keys and texts (the ID a number).
        QTest::newRow("a setting changes")
            << s("A @1000 A:volume=5 @2000 A:volume=5") << QStringList { s("online A@0"), s("changed A@1000") }
            << s("{\"volume\":[\"8\",\"5\"]}");
        // One changed event carries both fields; the ID is written as numbers [5,7], the IP as the
        // export's texts.
        QTest::newRow("ID and IP change at once")
            << s("A @1000 A:id=007,ip=198.018.001.099") << QStringList { s("online A@0"), s("changed A@1000") }
            << s("{\"id\":[5,7],\"ip\":[\"198.018.001.010\",\"198.018.001.099\"]}");
        // A's reply at 5000 both ends the offline and carries the new gateway, so back and changed
        // share the moment, in that order; the old value is the filler "x".
        QTest::newRow("a change while offline is said after back")
            << s("A @3000 @4000 @5000 A:gateway=198.018.000.001")
            << QStringList { s("online A@0"), s("asked 198.18.1.10@3000"), s("offline A@4000"), s("back A@5000"),
                   s("changed A@5000") }
            << s("{\"gateway\":[\"x\",\"198.018.000.001\"]}");

        // Clashes: once each, the newcomer named; an offline terminal holds
        // nothing; a clash that ended and comes again is said again.
        QTest::newRow("shared ID") << s("A C @1000 C A @2000 A C")
                                   << QStringList { s("online A@0"), s("online C@0"), s("duplicate C@0 id") }
                                   << s("{\"field\":\"id\",\"macs\":[\"02:00:00:00:00:0A\",\"02:00:00:00:00:0C\"]}");
        QTest::newRow("shared IP") << s("A B:ip=198.018.001.010")
                                   << QStringList { s("online A@0"), s("online B@0"), s("duplicate B@0 ip") }
                                   << s("{\"field\":\"ip\",\"macs\":[\"02:00:00:00:00:0A\",\"02:00:00:00:00:0B\"]}");
        // C's ID 009 at 1000 ends the clash; going back to 005 at 2000 gives changed and then a
        // new duplicate.
        QTest::newRow("a clash that ended comes again")
            << s("A C @1000 A C:id=009 @2000 A C:id=005")
            << QStringList { s("online A@0"), s("online C@0"), s("duplicate C@0 id"), s("changed C@1000"),
                   s("changed C@2000"), s("duplicate C@2000 id") }
            << s("{\"field\":\"id\",\"macs\":[\"02:00:00:00:00:0A\",\"02:00:00:00:00:0C\"]}");
        // A is offline when C takes ID 005, so the watcher says replaced with A's MAC, not
        // duplicate.
        QTest::newRow("an offline terminal's ID taken: no clash")
            << s("A @3000 @4000 C")
            << QStringList { s("online A@0"), s("asked 198.18.1.10@3000"), s("offline A@4000"), s("online C@4000"),
                   s("replaced C@4000") }
            << s("{\"field\":\"id\",\"old_mac\":\"02:00:00:00:00:0A\"}");
        // A keeps answering while C falls silent after 0: C is asked at .012, goes offline at
        // 4000, and its back at 4500 brings the clash back.
        QTest::newRow("a terminal back into a clash")
            << s("A C @1000 A @3000 A @4000 A @4500 C")
            << QStringList { s("online A@0"), s("online C@0"), s("duplicate C@0 id"), s("asked 198.18.1.12@3000"),
                   s("offline C@4000"), s("back C@4500"), s("duplicate C@4500 id") }
            << s("{\"field\":\"id\",\"macs\":[\"02:00:00:00:00:0A\",\"02:00:00:00:00:0C\"]}");

        // Replacements: another MAC at the ID or IP of a terminal that
        // went offline, said once; not while it is online (a clash), nor
        // after it came back.
        QTest::newRow("replaced at the same ID and IP")
            << s("A @3000 @4000 D:id=005,ip=198.018.001.010 @5000 D:id=005,ip=198.018.001.010")
            << QStringList { s("online A@0"), s("asked 198.18.1.10@3000"), s("offline A@4000"), s("online D@4000"),
                   s("replaced D@4000") }
            << s("{\"field\":\"id\",\"old_mac\":\"02:00:00:00:00:0A\"}");
        QTest::newRow("replaced at the same IP") << s("A @3000 @4000 D:ip=198.018.001.010")
                                                 << QStringList { s("online A@0"), s("asked 198.18.1.10@3000"),
                                                        s("offline A@4000"), s("online D@4000"), s("replaced D@4000") }
                                                 << s("{\"field\":\"ip\",\"old_mac\":\"02:00:00:00:00:0A\"}");
        // D first answers with its own ID 008, so nothing is replaced until its change to 005 at
        // 5000.
        QTest::newRow("taken after a change")
            << s("A @3000 @4000 D @5000 D:id=005")
            << QStringList { s("online A@0"), s("asked 198.18.1.10@3000"), s("offline A@4000"), s("online D@4000"),
                   s("changed D@5000"), s("replaced D@5000") }
            << s("{\"field\":\"id\",\"old_mac\":\"02:00:00:00:00:0A\"}");
        // A came back at 4500, so D taking ID 005 is a clash with an online terminal.
        QTest::newRow("back before another took it")
            << s("A @3000 @4000 @4500 A D:id=005")
            << QStringList { s("online A@0"), s("asked 198.18.1.10@3000"), s("offline A@4000"), s("back A@4500"),
                   s("online D@4500"), s("duplicate D@4500 id") }
            << s("{\"field\":\"id\",\"macs\":[\"02:00:00:00:00:0A\",\"02:00:00:00:00:0D\"]}");

        // Flapping: the third offline or back within the window said
        // instead, the rest kept quiet until a window without one.
        QTest::newRow("flapping, then steady offline")
            << s("A @3000 @4000 @4500 A @7500 @8500 @9000 A @12000 @13000 @22999 @23000")
            << QStringList { s("online A@0"), s("asked 198.18.1.10@3000"), s("offline A@4000"), s("back A@4500"),
                   s("asked 198.18.1.10@7500"), s("flapping A@8500"), s("asked 198.18.1.10@12000"),
                   s("steady A@23000") }
            << s("{\"state\":\"offline\",\"window_s\":10}");
        // The last transition is back at 9000; with replies every 2000 nothing changes again, so
        // steady, state online, comes at 19000 = 9000 + 10000.
        QTest::newRow("flapping, then steady online")
            << s("A @3000 @4000 @4500 A @7500 @8500 @9000 A @11000 A @13000 A @15000 A @17000 A @19000 A")
            << QStringList { s("online A@0"), s("asked 198.18.1.10@3000"), s("offline A@4000"), s("back A@4500"),
                   s("asked 198.18.1.10@7500"), s("flapping A@8500"), s("steady A@19000") }
            << s("{\"state\":\"online\",\"window_s\":10}");
        // Offline at 4000 and 16000 are more than the 10000 window apart, so no flapping; silent_s
        // = 16000 - 4500 = 11.5 s.
        QTest::newRow("changes further apart than the window")
            << s("A @3000 @4000 @4500 A @15000 @16000")
            << QStringList { s("online A@0"), s("asked 198.18.1.10@3000"), s("offline A@4000"), s("back A@4500"),
                   s("asked 198.18.1.10@15000"), s("offline A@16000") }
            << s("{\"silent_s\":11.5}");

        // Clones: one MAC as two devices, said once, each device compared
        // with itself only.
        QTest::newRow("one MAC at two IPs")
            << s("A A:ip=198.018.001.099 @1000 A:ip=198.018.001.099 A @2000 A A:ip=198.018.001.099")
            << QStringList { s("online A@0"), s("duplicate A@0 mac") }
            << s("{\"field\":\"mac\",\"ids\":[5,5],\"ips\":[\"198.018.001.010\",\"198.018.001.099\"],\"macs\":[\"02:"
                 "00:00:00:00:0A\"]}");
        // Same MAC at one ID and IP with the volume going 8, 3, 8: this row expects neither a
        // clone nor a change.
        QTest::newRow("one MAC, one address, two volumes")
            << s("A A:volume=3 @1000 A:volume=3 A @2000 A A:volume=3") << QStringList { s("online A@0") } << s("{}");
        // The .099 device answers only at 0 while .010 keeps answering and is never asked
        // directly; when .099 answers again at 4000 the clone is said anew.
        QTest::newRow("a clone that stopped answering is forgotten")
            << s("A A:ip=198.018.001.099 @1000 A @2000 A @3000 A @3500 A @4000 A A:ip=198.018.001.099")
            << QStringList { s("online A@0"), s("duplicate A@0 mac"), s("duplicate A@4000 mac") }
            << s("{\"field\":\"mac\",\"ids\":[5,5],\"ips\":[\"198.018.001.010\",\"198.018.001.099\"],\"macs\":[\"02:"
                 "00:00:00:00:0A\"]}");
    }

    void events()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        QFETCH(QString, lastDetail);
        const ScriptRun run(script);
        QCOMPARE(run.log, expected);
        // An empty run compares {} against the row's lastDetail.
        const QJsonObject detail = run.events.empty() ? QJsonObject() : run.events.back().detail;
        QCOMPARE(QString::fromUtf8(QJsonDocument(detail).toJson(QJsonDocument::Compact)), lastDetail);
    }

    // With a plan: a planned setting that differs (once per wrong value,
    // again after it was right), a terminal the plan does not name, a
    // planned one not heard within offline-after of the start; every event
    // says whether the plan names its terminal.
    void planEvents_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("lastDetail");
        QTest::newRow("drift, unplanned, missing")
            << s("A B C @1000 A B C @2999 @3000")
            << QStringList { s("online A@0"), s("online B@0"), s("drift B@0"), s("online C@0"), s("duplicate C@0 id"),
                   s("unplanned C@0"), s("missing D@3000") }
            << s("{}");
        QTest::newRow("drift said again for another wrong value or after it was right")
            << s("B @1000 B:ip=198.018.001.098 @2000 B:ip=198.018.001.099 @3000 B:ip=198.018.001.098")
            << QStringList { s("online B@0"), s("drift B@0"), s("changed B@1000"), s("drift B@1000"),
                   s("changed B@2000"), s("missing A@3000"), s("missing D@3000"), s("changed B@3000"),
                   s("drift B@3000") }
            << s("{\"ip\":[\"198.18.1.98\",\"198.18.1.99\"]}");
    }

    void planEvents()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        QFETCH(QString, lastDetail);
        // The plan names A as A answers, B by a dashed lower-case MAC at a different IP (.99), and
        // D, which no script plays; C is left out, so it is the one unplanned terminal.
        const ScriptRun run(script,
            "mac,id,ip\n02:00:00:00:00:0A,5,198.18.1.10\n02-00-00-00-00-0b,6,198.18.1.99\n"
            "02:00:00:00:00:0D,8,198.18.1.13\n");
        // A planned terminal not heard by 3000 (offline-after from the start) is missing; that is
        // D in the first row and A as well in the second.
        QCOMPARE(run.log, expected);
        QCOMPARE(QString::fromUtf8(QJsonDocument(run.events.back().detail).toJson(QJsonDocument::Compact)), lastDetail);
        for (const WatchEvent &e : run.events) {
            // Only C is absent from the plan, so planned is derived from the MAC's last letter.
            const bool planned = !e.mac.endsWith(QLatin1Char('C'));
            QVERIFY2(e.planned == (planned ? 1 : 0), qPrintable(watchEventLine(e)));
            QCOMPARE(watchEventJson(e).value(QLatin1String("planned")).toBool(), planned);
            // Every drift in these rows concerns B's IP, and the test asserts that the second
            // entry is the plan's value, written as the plan gives it.
            if (e.kind == WatchEventKind::Drift)
                QCOMPARE(e.detail.value(QLatin1String("ip")).toArray().at(1).toString(), s("198.18.1.99"));
        }
        const auto missing = *std::find_if(run.events.begin(), run.events.end(),
            [](const WatchEvent &e) { return e.kind == WatchEventKind::Missing && e.mac.endsWith(QLatin1Char('D')); });
        QCOMPARE(missing.mac, s("02:00:00:00:00:0D"));
        QCOMPARE(missing.id, s("8"));
        QCOMPARE(missing.ip, s("198.18.1.13"));
    }

    // One LAN query per interval, on the first cycle's grid.
    void lanCycles()
    {
        // Queries are expected at 0, 1000, 2001 and 4500: nothing at 999 or 1500, and the one at
        // 4500 stands for every cycle due since 3000.
        const ScriptRun run(s("@999 @1000 @1500 @2001 @4500"));
        QCOMPARE(run.site.lanQueries, 4); // at 0, 1000, 2001, 4500
        QCOMPARE(run.watcher->cycles(), 4);
        // Without settings.wan, no WAN query is sent.
        QVERIFY(run.site.wanQueries.empty());
    }

    // Every address of the range each cycle, in order; a cycle due while
    // the range is still asked begins after its last query, so no address
    // is skipped or asked twice in one cycle.
    void wanCycles_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("intervalMs");
        // 4 addresses within a 60 ms interval finish before the next cycle; 12 at 20 ms still run
        // when cycles fall due, exercising the deferred start.
        QTest::newRow("range quicker than the interval") << 4 << 60;
        QTest::newRow("range slower than the interval") << 12 << 20;
    }

    void wanCycles()
    {
        QFETCH(int, count);
        QFETCH(int, intervalMs);
        // Real elapsed time instead of a scripted clock, since these cycles run on the event loop
        // and not through advance().
        class RealSite : public ClockSite
        {
        public:
            QElapsedTimer clock;
            qint64 nowMs() const override { return T0 + clock.elapsed(); }
        } site;
        site.clock.start();
        WatchSettings settings;
        settings.wan = true;
        settings.intervalMs = intervalMs;
        // Offline-after is far beyond the test's span, so queries come only from the cycles
        // themselves.
        settings.offlineAfterMs = 100 * intervalMs;
        QString why;
        QVERIFY(parseScanRangeText(
            QStringLiteral("198.18.1.1-198.18.1.%1").arg(count), &settings.range, &settings.count, &why));
        Watcher watcher(&site, settings);
        QSignalSpy cycles(&watcher, &Watcher::cycleStarted);
        watcher.start();
        // Waits on the event loop for at least three cycle starts, up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(cycles.size() >= 3, 10000);
        watcher.stop();
        QCOMPARE(site.lanQueries, 0);
        // At least two full passes over the range, so the check below sees the wrap from the last
        // address back to the first.
        QVERIFY2(site.wanQueries.size() >= size_t(2 * count), qPrintable(QString::number(site.wanQueries.size())));
        // The i-th query must be address 1 + i % count: with count 4, queries go .1 .2 .3 .4 .1 …,
        // so any skip or repeat within a cycle breaks the order.
        for (size_t i = 0; i < site.wanQueries.size(); ++i)
            QCOMPARE(site.wanQueries[i].toString(), QStringLiteral("198.18.1.%1").arg(1 + int(i) % count));
    }

    // The two forms of an event: the JSON object's keys and types, and the
    // line.
    void writtenForms_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("line");
        // In JSON the ID is a number and the IP keeps the reply's text; keys appear sorted, as
        // QJsonObject stores them.
        QTest::newRow("online")
            << s("A")
            << s("{\"detail\":{},\"event\":\"online\",\"id\":5,\"ip\":\"198.018.001.010\",\"mac\":"
                 "\"02:00:00:00:00:0A\",\"time\":\"2027-01-15T08:00:00.000Z\"}")
            << s("2027-01-15T08:00:00.000Z  online     02:00:00:00:00:0A  ID 005  IP 198.018.001.010");
        // away_s keeps milliseconds (9.512) while the line rounds it to "away 9.5 s".
        QTest::newRow("back") << s("A @3000 @4000 @9512 A")
                              << s("{\"detail\":{\"away_s\":9.512},\"event\":\"back\",\"id\":5,\"ip\":\"198.018.001."
                                   "010\",\"mac\":\"02:00:00:00:00:0A\",\"time\":\"2027-01-15T08:00:09.512Z\"}")
                              << s("2027-01-15T08:00:09.512Z  back       02:00:00:00:00:0A  ID 005  IP "
                                   "198.018.001.010  away 9.5 s");
        // The event's own id is the new one, 7; the line writes each change as "key old -> new",
        // joined with "; ".
        QTest::newRow("changed")
            << s("A @1000 A:id=007,volume=3")
            << s("{\"detail\":{\"id\":[5,7],\"volume\":[\"8\",\"3\"]},\"event\":\"changed\",\"id\":"
                 "7,\"ip\":\"198.018.001.010\",\"mac\":\"02:00:00:00:00:0A\",\"time\":\"2027-01-"
                 "15T08:00:01.000Z\"}")
            << s("2027-01-15T08:00:01.000Z  changed    02:00:00:00:00:0A  ID 007  IP "
                 "198.018.001.010  id 005 -> 007; volume 8 -> 3");
        // The event carries the newcomer C's ID and IP (.012), and the detail lists both MACs
        // sharing the ID.
        QTest::newRow("duplicate")
            << s("A C")
            << s("{\"detail\":{\"field\":\"id\",\"macs\":[\"02:00:00:00:00:0A\",\"02:00:00:00:00:"
                 "0C\"]},\"event\":\"duplicate\",\"id\":5,\"ip\":\"198.018.001.012\",\"mac\":\"02:"
                 "00:00:00:00:0C\",\"time\":\"2027-01-15T08:00:00.000Z\"}")
            << s("2027-01-15T08:00:00.000Z  duplicate  02:00:00:00:00:0C  ID 005  IP "
                 "198.018.001.012  id shared by 02:00:00:00:00:0A, 02:00:00:00:00:0C");
        // For a clone the field is "mac", and the line lists each ID and IP the MAC answers as.
        QTest::newRow("clone") << s("A A:ip=198.018.001.099")
                               << s("{\"detail\":{\"field\":\"mac\",\"ids\":[5,5],\"ips\":[\"198.018.001.010\",\"198."
                                    "018.001.099\"],\"macs\":[\"02:00:00:00:00:0A\"]},\"event\":\"duplicate\",\"id\":5,"
                                    "\"ip\":\"198.018.001.099\",\"mac\":\"02:00:00:00:00:0A\",\"time\":\"2027-01-15T08:"
                                    "00:00.000Z\"}")
                               << s("2027-01-15T08:00:00.000Z  duplicate  02:00:00:00:00:0A  ID 005  IP "
                                    "198.018.001.099  mac answers as ID 005 IP 198.018.001.010, ID 005 IP "
                                    "198.018.001.099");
        // D keeps its own IP .013 and takes only the ID, so the line ends "(same id)".
        QTest::newRow("replaced") << s("A @3000 @4000 D:id=005")
                                  << s("{\"detail\":{\"field\":\"id\",\"old_mac\":\"02:00:00:00:00:0A\"},"
                                       "\"event\":\"replaced\",\"id\":5,\"ip\":\"198.018.001.013\",\"mac\":\"02:"
                                       "00:00:00:00:0D\",\"time\":\"2027-01-15T08:00:04.000Z\"}")
                                  << s("2027-01-15T08:00:04.000Z  replaced   02:00:00:00:00:0D  ID 005  IP "
                                       "198.018.001.013  replaces 02:00:00:00:00:0A (same id)");
    }

    void writtenForms()
    {
        QFETCH(QString, script);
        QFETCH(QString, json);
        QFETCH(QString, line);
        const ScriptRun run(script);
        QVERIFY(!run.events.empty());
        const WatchEvent &e = run.events.back();
        QCOMPARE(QString::fromUtf8(QJsonDocument(watchEventJson(e)).toJson(QJsonDocument::Compact)), json);
        QCOMPARE(watchEventLine(e), line);
    }
};

// Runs the tests without a GUI; the event loop it starts drives the real-time cycles and QTRY
// waits in wanCycles.
QTEST_GUILESS_MAIN(TestWatcher)
#include "tst_watcher.moc"
