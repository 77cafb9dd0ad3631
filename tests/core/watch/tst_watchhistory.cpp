// A watch's history on a site with a clock of the test's: what a second
// watch on the same file says after the first was closed or killed (a copy
// of the file and its WAL as a kill leaves them), that every event is kept,
// also those flapping keeps quiet, and no row per reply; files that are no
// history refused and left as they were; the availability arithmetic on
// tables of events; --since times and spans; the readers' filters.
#include <QtTest>

#include "core/discovery/terminalexport.h"
#include "core/watch/watcher.h"
#include "core/watch/watchhistory.h"
#include "dbfixtures.h"

#include <QTemporaryDir>

using namespace quenzal;

namespace {

// Every run's start and every expected --since value is an offset from this instant, and the
// filters test prints event times relative to it.
constexpr qint64 T0 = 1'800'000'000'000; // 2027-01-15T08:00:00Z
// The second watch begins this long after the first.
constexpr qint64 Gap = 100'000;

QString s(const char *t)
{
    return QString::fromUtf8(t);
}

// Terminals by letter, as in tst_watcher: MAC 02:00:00:00:00:0<letter>,
// ID 5 + n, IP 198.018.001.(10 + n).
TerminalTexts terminal(QChar letter)
{
    TerminalTexts t;
    // Every column gets a filler so the reply is complete; only MAC, ID and IP are then set per
    // letter.
    for (int c = 0; c < TerminalListColumns; ++c)
        t[size_t(c)] = QStringLiteral("x");
    const int n = letter.unicode() - 'A';
    t[ColMac] = QStringLiteral("02:00:00:00:00:0%1").arg(letter);
    t[ColId] = QStringLiteral("%1").arg(5 + n, 3, 10, QLatin1Char('0'));
    t[ColIp] = QStringLiteral("198.018.001.%1").arg(10 + n, 3, 10, QLatin1Char('0'));
    return t;
}

// Reverses terminal(): the last character of such a MAC is its letter. It expects MACs shaped as
// terminal() makes them.
QChar letterOf(const QString &mac)
{
    return mac.right(1).at(0);
}

// The watcher's clock is the field now, which the test sets before each advance(). Queries succeed
// without sending anything, so terminals are heard only through reply().
class ClockSite : public WatchSite
{
public:
    qint64 now = T0;
    qint64 nowMs() const override { return now; }
    bool sendLanQuery(QString *) override { return true; }
    bool sendWanQuery(const QHostAddress &, QString *) override { return true; }
};

// One watch with a history: a script as in tst_watcher ("A" a reply of A,
// "A:key=value" with a field changed, "@N" the clock N ms after the start
// and advance()), its said events as "online A@0", committed at every step.
struct HistoryRun
{
    ClockSite site;
    std::unique_ptr<Watcher> watcher;
    WatchHistory history;
    // Said events as "kind letter@offset", where the offset is in ms from this run's own start,
    // not from T0. Two runs with different starts therefore both log from 0.
    QStringList log;
    QString error;
    // Counts quietEvent signals, the events the watcher held back; these never appear in log.
    int quiet = 0;

    HistoryRun(const QString &path, qint64 start, const QString &script, int flapWindowMs = 600000)
    {
        site.now = start;
        WatchSettings settings;
        // A 1000 ms interval and a 3000 ms offline limit keep every script in whole seconds. A
        // terminal last heard at 0 is asked at 3000 and said offline at 4000.
        settings.intervalMs = 1000;
        settings.offlineAfterMs = 3000;
        settings.flapWindowMs = flapWindowMs;
        watcher = std::make_unique<Watcher>(&site, settings);
        QObject::connect(watcher.get(), &Watcher::event, watcher.get(), [this, start](const WatchEvent &e) {
            log << QStringLiteral("%1 %2@%3").arg(watchEventName(e.kind)).arg(letterOf(e.mac)).arg(e.timeMs - start);
        });
        QObject::connect(watcher.get(), &Watcher::quietEvent, watcher.get(), [this] { ++quiet; });
        // On failure the error is kept, and the watcher is neither attached nor started. Callers
        // check error.isEmpty() first.
        if (!history.open(path, &error))
            return;
        history.attach(watcher.get());
        watcher->start();
        // Steps are split on spaces. "@2000" sets the clock to start + 2000 and advances.
        // "E:id=006" takes E's texts, drops "E:", and sets the column that
        // terminalColumnOfKey("id") names to "006".
        for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step.startsWith(QLatin1Char('@'))) {
                site.now = start + step.mid(1).toLongLong();
                watcher->advance();
            } else {
                TerminalTexts t = terminal(step.at(0));
                for (const QString &change : step.mid(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
                    t[size_t(terminalColumnOfKey(change.section(QLatin1Char('='), 0, 0)))]
                        = change.section(QLatin1Char('='), 1);
                watcher->reply(t);
            }
            // The history is committed after every step, so a copy taken after the last step holds
            // everything without the file having been closed.
            history.commit();
        }
    }
};

// What a SIGKILL leaves: the file and its WAL as they are, nothing closed.
bool copyAsKilled(const QString &from, const QString &to)
{
    // QFile::copy does not overwrite an existing target. The result is true when no "-wal" file
    // sits beside the source, and otherwise only if the WAL copy also succeeds.
    if (!QFile::copy(from, to))
        return false;
    return !QFile::exists(from + s("-wal")) || QFile::copy(from + s("-wal"), to + s("-wal"));
}

// Reads with an empty filter. On failure it only warns and returns what it has, so the caller's
// count comparison is what fails.
std::vector<WatchEvent> allEvents(const QString &path)
{
    std::vector<WatchEvent> events;
    QString error;
    if (!readWatchHistory(path, WatchHistoryFilter(), &events, &error))
        qWarning() << error;
    return events;
}

} // namespace

class TestWatchHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondWatch_data();
    void secondWatch();
    void quietEventsKept();
    void repliesWriteNoRows();
    void foreignFileRefused_data();
    void foreignFileRefused();
    void availability_data();
    void availability();
    void since_data();
    void since();
    void filters_data();
    void filters();

private:
    // Every file of every test row lives here and lasts as long as the test object, so a later row
    // can reuse an earlier row's file.
    QTemporaryDir m_dir;
    // Gives each secondWatch pass a new file name; a reused name would reopen a history left by an
    // earlier row.
    int m_files = 0;
};

void TestWatchHistory::secondWatch_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("said");

    // B goes offline in the first watch (asked at 3000, offline at 4000).
    const QString bOffline = s("A B @1000 A @2000 A @3000 A @4000");
    // Both runs hear A and B unchanged, and the history already knows them, so the second run says
    // nothing.
    QTest::newRow("known terminals give no online") << s("A B @500") << s("A B @500") << QStringList();
    // A's stored volume differs from its reply now, which gives one change at the second run's 0.
    QTest::newRow("a change meanwhile") << s("A B @500") << s("A:volume=3 B @500") << QStringList { s("changed A@0") };
    QTest::newRow("offline then, answering now") << bOffline << s("A B") << QStringList { s("back B@0") };
    QTest::newRow("offline then and still") << bOffline << s("A @1000 A @2000 A @3000 A @4000") << QStringList();
    // Given a whole --offline-after from the second start before it is asked.
    QTest::newRow("online then, silent now")
        << s("A B @500") << s("A @1000 A @2000 A @2999 A @3000 A @3499 A @3500") << QStringList { s("offline B@3500") };
    // D is absent from the first run, so it is new to the history.
    QTest::newRow("a newcomer") << s("A B") << s("A B D") << QStringList { s("online D@0") };
    // terminal('E') would carry ID 009. Here E answers with 006, which is B's ID, and B was
    // offline at the end of the first run. E is therefore said online and as replacing it.
    QTest::newRow("the ID of one offline then")
        << bOffline << s("A E:id=006") << QStringList { s("online E@0"), s("replaced E@0") };
}

void TestWatchHistory::secondWatch()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, said);
    // Each row runs twice: once reopening the closed file, and once on a copy taken while the
    // first run still held it open.
    for (const bool killed : { false, true }) {
        const QString path = m_dir.filePath(QStringLiteral("second-%1.qzh").arg(++m_files));
        const QString second_path = killed ? path + s(".killed") : path;
        {
            HistoryRun one(path, T0, first);
            QVERIFY2(one.error.isEmpty(), qPrintable(one.error));
            // The copy is made inside the block while `one` is alive; the block's end closes only
            // the original.
            if (killed)
                QVERIFY(copyAsKilled(path, second_path));
        }
        // The second run starts Gap ms later, and its log offsets count from that later start.
        HistoryRun two(second_path, T0 + Gap, second);
        QVERIFY2(two.error.isEmpty(), qPrintable(two.error));
        QCOMPARE(two.log, said);
    }
}

void TestWatchHistory::quietEventsKept()
{
    // B falls silent and comes back three times within the window: the third
    // change is said as flapping, the later ones are kept quiet, and the
    // history has them all, the quiet ones with said false.
    const QString path = m_dir.filePath(s("flaps.qzh"));
    QString script = s("A B");
    // Each round has five steps of A alone, 1000 ms apart, then B at the last step's time. In
    // round one B is last heard at 0, goes offline at 4000 and is back at 5000. All four rounds
    // fall within the 600000 ms flap window.
    for (int round = 0, t = 0; round < 4; ++round) {
        for (int k = 0; k < 5; ++k) {
            t += 1000;
            script += QStringLiteral(" @%1 A").arg(t);
        }
        script += s(" B");
    }
    HistoryRun run(path, T0, script);
    QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
    // At least two events must have been held back for the test to mean anything; the log is
    // printed if not.
    QVERIFY2(run.quiet >= 2, qPrintable(run.log.join(s(", "))));
    run.history.close();
    const std::vector<WatchEvent> events = allEvents(path);
    // The file holds one row for each said event plus one for each quiet one.
    QCOMPARE(qsizetype(events.size()), run.log.size() + run.quiet);
    int quiet = 0, changes = 0;
    for (const WatchEvent &e : events) {
        quiet += e.said ? 0 : 1;
        if (e.kind == WatchEventKind::Offline || e.kind == WatchEventKind::Back)
            ++changes;
        // Only offline and back events may be unsaid.
        QVERIFY(e.said || e.kind == WatchEventKind::Offline || e.kind == WatchEventKind::Back);
    }
    QCOMPARE(quiet, run.quiet);
    // Four rounds give four offline and four back events, said or quiet.
    QCOMPARE(changes, 8); // four times offline and back
}

void TestWatchHistory::repliesWriteNoRows()
{
    // 200 cycles of three terminals answering: three events, and the
    // second watch's file holds no more than the first's.
    const QString path = m_dir.filePath(s("quiet.qzh"));
    QString script;
    // A, B and D answer at every whole second from 0 to 199000 ms.
    for (int t = 0; t < 200; ++t)
        script += QStringLiteral(" @%1 A B D").arg(t * 1000);
    {
        HistoryRun run(path, T0, script);
        QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
    }
    // Only the three onlines of the first second are stored; the 600 replies add no rows.
    QCOMPARE(allEvents(path).size(), size_t(3));
    const qint64 size = QFileInfo(path).size();
    {
        // The same file is reopened 1'000'000 ms later. The terminals are known and unchanged, so
        // nothing is said and the file keeps its byte size.
        HistoryRun run(path, T0 + 1'000'000, script);
        QVERIFY(run.log.isEmpty());
    }
    QCOMPARE(allEvents(path).size(), size_t(3));
    QCOMPARE(QFileInfo(path).size(), size);
    // The readers leave nothing beside a closed history.
    std::vector<WatchAvailability> rows;
    QString error;
    QVERIFY2(readWatchAvailability(path, &rows, &error), qPrintable(error));
    // Only the history itself matches the pattern: no -wal or -shm file is left after the reader
    // ran.
    QCOMPARE(QDir(m_dir.path()).entryList({ s("quiet.qzh*") }, QDir::Files), QStringList { s("quiet.qzh") });
}

void TestWatchHistory::foreignFileRefused_data()
{
    QTest::addColumn<QString>("name");
    // Besides SQL, this column holds the markers "server" and "newer", which the test builds in
    // special ways.
    QTest::addColumn<QByteArray>("sql"); // empty: the file's bytes below
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");

    QTest::newRow("text") << s("notes.txt") << QByteArray() << QByteArray("id,ip\n5,198.18.1.6\n")
                          << s("not a SQLite file");
    QTest::newRow("binary") << s("blob.bin") << QByteArray() << QByteArray(5000, '\x01') << s("not a SQLite file");
    // A valid SQLite file whose only table is unrelated.
    QTest::newRow("another SQLite file") << s("other.db") << QByteArray("CREATE TABLE t(a); INSERT INTO t VALUES(1);")
                                         << QByteArray() << s("another program");
    QTest::newRow("the server's database")
        << s("server.db") << QByteArray("server") << QByteArray() << s("another program");
    // A real history, written by a run, whose user_version is then raised to 2.
    QTest::newRow("a newer history") << s("newer.qzh") << QByteArray("newer") << QByteArray() << s("newer version");
}

void TestWatchHistory::foreignFileRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, sql);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    const QString path = m_dir.filePath(name);
    if (sql == "server") {
        QVERIFY(fixtures::createNewFormat(path));
    } else if (sql == "newer") {
        {
            HistoryRun run(path, T0, s("A"));
            QVERIFY(run.error.isEmpty());
        }
        // The file is switched to the rollback journal first, so the edit lands in the main file
        // and no WAL is left beside it when the digest and listing are taken.
        QVERIFY(fixtures::exec(path, "PRAGMA journal_mode=DELETE; PRAGMA user_version=2;"));
    } else if (!sql.isEmpty()) {
        QVERIFY(fixtures::exec(path, sql));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    // Refusing the file must change neither its bytes nor the files beside it; both are captured
    // before any open.
    const QByteArray digest = fixtures::fileDigest(path);
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);

    WatchHistory history;
    QString error;
    // The error must name both the specific reason and that the file is not a watch history, and
    // the history must stay closed.
    QVERIFY(!history.open(path, &error));
    QVERIFY2(error.contains(why) && error.contains(s("not a watch history")), qPrintable(error));
    QVERIFY(!history.isOpen());
    std::vector<WatchEvent> events;
    QVERIFY(!readWatchHistory(path, WatchHistoryFilter(), &events, &error));
    QVERIFY2(error.contains(why), qPrintable(error));
    std::vector<WatchAvailability> rows;
    // The availability reader refuses too; its message is not checked.
    QVERIFY(!readWatchAvailability(path, &rows, &error));

    QCOMPARE(fixtures::fileDigest(path), digest);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before); // no WAL or journal beside it
}

// Sessions "from-to,from-to" in seconds; events "S:event:L@T[/silent]" (S
// the session's index, L the terminal's letter, T and silent in seconds);
// expected rows "L watched online outages longest" in seconds.
void TestWatchHistory::availability_data()
{
    QTest::addColumn<QString>("sessions");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("since"); // seconds; -1: the whole history

    QTest::newRow("always online") << s("0-100") << s("0:online:A@0") << QStringList { s("A 100 100 0 0") } << -1;
    // Time counts from the first hearing: 100 − 40 = 60 s watched, all of it online.
    QTest::newRow("heard later") << s("0-100") << s("0:online:A@40") << QStringList { s("A 60 60 0 0") } << -1;
    // The outage starts at the last reply, 50 − 10 = 40, and ends at 70. That is 30 s out and 70 s
    // online.
    QTest::newRow("one outage from its last reply")
        << s("0-100") << s("0:online:A@0 0:offline:A@50/10 0:back:A@70") << QStringList { s("A 100 70 1 30") } << -1;
    // The outage starts at 80 − 5 = 75 and runs to the end at 100: 25 s out, 75 s online.
    QTest::newRow("offline to the end") << s("0-100") << s("0:online:A@0 0:offline:A@80/5")
                                        << QStringList { s("A 100 75 1 25") } << -1;
    // The outage runs from 80 to 100, then resumes at 200 and ends at 210, giving 30 s. The gap
    // from 100 to 200 is not watched, so 200 s are watched.
    QTest::newRow("an outage across an unwatched gap")
        << s("0-100,200-300") << s("0:online:A@0 0:offline:A@90/10 1:back:A@210") << QStringList { s("A 200 170 1 30") }
        << -1;
    // The last reply would be 205 − 120 = 85, but the outage counts only from the second watch's
    // start at 200. That gives 100 s out, and the first watch stays fully online.
    QTest::newRow("silent since the watch before")
        << s("0-100,200-300") << s("0:online:A@0 1:offline:A@205/120") << QStringList { s("A 200 100 1 100") } << -1;
    // The two outages are 8–20 (12 s) and 28–35 (7 s). Online is 100 − 19 = 81 s, and the longest
    // outage is 12 s.
    QTest::newRow("flapping, quiet changes counted")
        << s("0-100") << s("0:online:A@0 0:offline:A@10/2 0:back:A@20 0:offline:A@30/2 0:back:A@35")
        << QStringList { s("A 100 81 2 12") } << -1;
    // B, first heard at 10, is watched 90 s and is out from 57 to 61. B's change does not touch
    // its times. C, only ever missing, gets no row.
    QTest::newRow("two terminals, a missing one")
        << s("0-100") << s("0:online:A@0 0:online:B@10 0:missing:C@6 0:changed:B@20 0:offline:B@60/3 0:back:B@61")
        << QStringList { s("A 100 100 0 0"), s("B 90 86 1 4") } << -1;
    // The union of 0–100 and 50–150 is 150 s.
    QTest::newRow("overlapping watches counted once")
        << s("0-100,50-150") << s("0:online:A@0") << QStringList { s("A 150 150 0 0") } << -1;
    // From a time on: the watched time after it; an outage under way then
    // counts with its part after it, one over before it not at all.
    const QString outage = s("0:online:A@0 0:offline:A@50/10 0:back:A@70");
    // Watched time is 60–100, which is 40 s. Only the 60–70 part of the 40–70 outage counts.
    QTest::newRow("since, within an outage") << s("0-100") << outage << QStringList { s("A 40 30 1 10") } << 60;
    QTest::newRow("since, after the outage") << s("0-100") << outage << QStringList { s("A 20 20 0 0") } << 80;
    QTest::newRow("since, before the first watch") << s("0-100") << outage << QStringList { s("A 100 70 1 30") } << -50;
    // Only the second watch is counted: 100 s. The outage counts from 200 to 210.
    QTest::newRow("since, between two watches")
        << s("0-100,200-300") << s("0:online:A@0 0:offline:A@90/10 1:back:A@210") << QStringList { s("A 100 90 1 10") }
        << 150;
}

void TestWatchHistory::availability()
{
    QFETCH(QString, sessions);
    QFETCH(QString, events);
    QFETCH(QStringList, rows);
    QFETCH(int, since);
    std::vector<std::pair<qint64, qint64>> spans;
    for (const QString &span : sessions.split(QLatin1Char(',')))
        spans.emplace_back(span.section(QLatin1Char('-'), 0, 0).toLongLong() * 1000,
            span.section(QLatin1Char('-'), 1).toLongLong() * 1000);
    std::vector<std::pair<qint64, WatchEvent>> list;
    for (const QString &item : events.split(QLatin1Char(' '))) {
        const QStringList parts = item.split(QLatin1Char(':'));
        WatchEvent e;
        QVERIFY(parseWatchEventName(parts[1], &e.kind));
        const QString at = parts[2].section(QLatin1Char('@'), 1);
        e.mac = QStringLiteral("02:00:00:00:00:0%1").arg(parts[2].at(0));
        e.timeMs = at.section(QLatin1Char('/'), 0, 0).toLongLong() * 1000;
        // The silent seconds go into the event's detail as "silent_s"; the rows above show the
        // outage starting that long before the offline event.
        if (at.contains(QLatin1Char('/')))
            e.detail.insert(s("silent_s"), at.section(QLatin1Char('/'), 1).toDouble());
        list.emplace_back(parts[0].toLongLong(), e);
    }
    std::vector<WatchAvailability> result;
    // A since of -1 becomes LLONG_MIN, so nothing is cut off; any other value is converted from
    // seconds to ms.
    computeWatchAvailability(spans, list, &result, since == -1 ? LLONG_MIN : since * 1000LL);
    QStringList got;
    // Times are printed in seconds with arg's default 'g' format, so 100000 ms prints as "100"
    // with no fraction.
    for (const WatchAvailability &a : result)
        got << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(letterOf(a.mac))
                   .arg(a.watchedMs / 1000.0)
                   .arg(a.onlineMs / 1000.0)
                   .arg(a.outages)
                   .arg(a.longestOutageMs / 1000.0);
    QCOMPARE(got, rows);
}

void TestWatchHistory::since_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("sinceMs");

    const qint64 now = T0;
    QTest::newRow("seconds") << s("90s") << true << now - 90'000;
    QTest::newRow("minutes") << s("30m") << true << now - 1'800'000;
    QTest::newRow("hours") << s("24h") << true << now - 86'400'000;
    QTest::newRow("days") << s("7d") << true << now - 604'800'000;
    // 1.5 × 3'600'000 = 5'400'000 ms.
    QTest::newRow("a fraction") << s("1.5h") << true << now - 5'400'000;
    QTest::newRow("UTC") << s("2027-01-15T07:00:00Z") << true << T0 - 3'600'000;
    QTest::newRow("no zone: UTC") << s("2027-01-15T07:00:00") << true << T0 - 3'600'000;
    QTest::newRow("milliseconds") << s("2027-01-15T07:00:00.250Z") << true << T0 - 3'600'000 + 250;
    // A +01:00 offset names the instant one hour earlier in UTC.
    QTest::newRow("an offset") << s("2027-01-15T08:00:00+01:00") << true << T0 - 3'600'000;
    // A bare date is read as its midnight in UTC, which the expected value puts 8 hours before T0.
    QTest::newRow("a date") << s("2027-01-15") << true << T0 - 8 * 3'600'000;
    QTest::newRow("no unit") << s("90") << false << qint64(0);
    QTest::newRow("unknown unit") << s("7w") << false << qint64(0);
    QTest::newRow("negative") << s("-5m") << false << qint64(0);
    QTest::newRow("empty") << QString() << false << qint64(0);
    QTest::newRow("no date") << s("2027-13-01") << false << qint64(0);
    QTest::newRow("words") << s("yesterday") << false << qint64(0);
}

void TestWatchHistory::since()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, sinceMs);
    // On refusal the out value must stay untouched, so it starts at -7 and is checked for that
    // value.
    qint64 got = -7;
    QCOMPARE(parseHistorySince(text, T0, &got), ok);
    if (ok)
        QCOMPARE(got, sinceMs);
    else
        QCOMPARE(got, qint64(-7));
}

void TestWatchHistory::filters_data()
{
    QTest::addColumn<qint64>("since");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("events");

    // The script stores exactly these four events. A and B come online at 0. A's volume changes at
    // 2000. B, last heard at 0, is asked at 3000 and is offline at 4000.
    QTest::newRow("all") << qint64(-1) << QString() << QString()
                         << QStringList { s("online A@0"), s("online B@0"), s("changed A@2000"), s("offline B@4000") };
    // The lower bound is inclusive: the change at exactly T0 + 2000 is kept.
    QTest::newRow("since") << T0 + 2000 << QString() << QString()
                           << QStringList { s("changed A@2000"), s("offline B@4000") };
    // Dashes and a lower-case letter still match A's stored MAC.
    QTest::newRow("a MAC, spelt otherwise")
        << qint64(-1) << s("02-00-00-00-00-0a") << QString() << QStringList { s("online A@0"), s("changed A@2000") };
    QTest::newRow("an event") << qint64(-1) << QString() << s("online")
                              << QStringList { s("online A@0"), s("online B@0") };
    // T0 + 1 drops both onlines at T0; the MAC and the kind leave only B's offline.
    QTest::newRow("all three") << T0 + 1 << s("02:00:00:00:00:0B") << s("offline")
                               << QStringList { s("offline B@4000") };
    QTest::newRow("nothing") << T0 + 5000 << QString() << QString() << QStringList();
}

void TestWatchHistory::filters()
{
    QFETCH(qint64, since);
    QFETCH(QString, mac);
    QFETCH(QString, event);
    QFETCH(QStringList, events);
    const QString path = m_dir.filePath(s("filters.qzh"));
    // The file is built by the first row and read unchanged by the rest, since m_dir lasts across
    // rows.
    if (!QFile::exists(path)) {
        HistoryRun run(path, T0, s("A B @1000 A @2000 A:volume=3 @3000 A:volume=3 @4000 A:volume=3"));
        QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
    }
    WatchHistoryFilter filter;
    filter.sinceMs = since;
    filter.mac = mac;
    filter.event = event;
    std::vector<WatchEvent> found;
    QString error;
    QVERIFY2(readWatchHistory(path, filter, &found, &error), qPrintable(error));
    QStringList got;
    for (const WatchEvent &e : found)
        got << QStringLiteral("%1 %2@%3").arg(watchEventName(e.kind)).arg(letterOf(e.mac)).arg(e.timeMs - T0);
    QCOMPARE(got, events);
}

QTEST_GUILESS_MAIN(TestWatchHistory)
#include "tst_watchhistory.moc"
