/*
 * Keeps a watch's events and its last known terminals in a SQLite file and reads them back. open()
 * creates or checks the file. attach() restores the Watcher from the terminals table, inserts a
 * session row and queues every event and quiet event the Watcher emits. A timer then calls
 * commit(), which writes the queue, the rows of the MACs those events touched and the session's
 * alive time in one transaction. close() writes what is left, marks the session ended and leaves
 * WAL mode. readWatchHistory lists filtered events, and readWatchAvailability turns sessions and
 * offline/back events into online time and outages per MAC.
 */
#include "core/watch/watchhistory.h"

#include "core/discovery/terminalexport.h"
#include "core/serverdb/sqliteraii.h"
#include "core/transport/addresstext.h"
#include "core/watch/logging.h"
#include "core/watch/watcher.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <climits>
#include <map>

namespace quenzal {

using serverdb::Connection;
using serverdb::Statement;

namespace {

// "QzWH" in SQLite's application_id: the mark of a watch history.
constexpr int kHistoryApplicationId = 0x517A5748;
// Stored as user_version. checkHistory refuses only a higher number, so a file written with a
// later schema is neither read nor written here.
constexpr int kHistoryVersion = 1;

// events.session holds sessions.id. alive_ms is advanced by every commit, so after a killed watch
// it still tells how long that session watched. terminals has one row per MAC, with texts as a
// compact JSON array of the list's columns.
const char *const kHistorySchema = "CREATE TABLE sessions(id INTEGER PRIMARY KEY, started_ms INTEGER NOT NULL,"
                                   " alive_ms INTEGER NOT NULL, ended INTEGER NOT NULL DEFAULT 0,"
                                   " interval_ms INTEGER NOT NULL, offline_after_ms INTEGER NOT NULL);"
                                   "CREATE TABLE events(id INTEGER PRIMARY KEY, session INTEGER NOT NULL,"
                                   " time_ms INTEGER NOT NULL, event TEXT NOT NULL, mac TEXT NOT NULL,"
                                   " terminal_id TEXT NOT NULL, ip TEXT NOT NULL, detail TEXT NOT NULL,"
                                   " planned INTEGER NOT NULL, said INTEGER NOT NULL);"
                                   "CREATE INDEX events_by_time ON events(time_ms);"
                                   "CREATE INDEX events_by_mac ON events(mac, time_ms);"
                                   "CREATE TABLE terminals(mac TEXT PRIMARY KEY, texts TEXT NOT NULL,"
                                   " online INTEGER NOT NULL, last_ms INTEGER NOT NULL) WITHOUT ROWID;";

// A NULL column gives a null QString. The byte count is taken after sqlite3_column_text, so the
// text is read with its exact length.
QString historyText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
}

void bindHistoryText(sqlite3_stmt *stmt, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes. This is required because utf8 is destroyed
    // when this function returns, before the statement is stepped.
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

bool pragmaInt(sqlite3 *db, const char *sql, int *value, QString *error)
{
    Statement stmt = serverdb::prepare(db, sql, error);
    if (!stmt)
        return false;
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) {
        if (error)
            *error = serverdb::lastError(db);
        return false;
    }
    *value = sqlite3_column_int(stmt.get(), 0);
    return true;
}

// Whether an open file is a history this build can read; why not, if not.
bool checkHistory(sqlite3 *db, QString *why)
{
    int applicationId = 0, version = 0;
    QString error;
    if (!pragmaInt(db, "PRAGMA application_id", &applicationId, &error)) {
        *why = QStringLiteral("not a SQLite file (%1)").arg(error);
        return false;
    }
    // Any application_id other than the history's mark rejects the file before its version is even
    // looked at.
    if (applicationId != kHistoryApplicationId) {
        *why = QStringLiteral("a SQLite file of another program");
        return false;
    }
    if (!pragmaInt(db, "PRAGMA user_version", &version, &error)) {
        *why = error;
        return false;
    }
    // Older and equal versions are accepted.
    if (version > kHistoryVersion) {
        *why = QStringLiteral("a watch history of a newer version (%1)").arg(version);
        return false;
    }
    return true;
}

QString notHistory(const QString &path, const QString &why)
{
    // "left unchanged" holds because open() reaches this only through the read-only check, before
    // any writing connection exists.
    return QStringLiteral("%1 is not a watch history: %2; left unchanged").arg(path, why);
}

// Opens an existing history read-only and checks it.
Connection openHistoryForReading(const QString &path, QString *error)
{
    const QFileInfo info(path);
    // A missing path or a directory is refused before SQLite is asked, so reading never creates a
    // file.
    if (!info.exists() || info.isDir()) {
        *error = QStringLiteral("%1: no such file").arg(path);
        return nullptr;
    }
    QString why;
    Connection db = serverdb::openDatabase(path, serverdb::OpenMode::ReadOnly, &why);
    if (!db) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(path, why);
        return nullptr;
    }
    // A zero-length file opens as an empty database with no mark. It is reported as empty rather
    // than as a file of another program.
    if (info.size() == 0 || !checkHistory(db.get(), &why)) {
        *error = notHistory(path, info.size() == 0 ? QStringLiteral("an empty file") : why);
        return nullptr;
    }
    return db;
}

QByteArray textsJson(const TerminalTexts &texts)
{
    // One JSON string per list column, in column order. textsFromJson expects exactly
    // TerminalListColumns entries back.
    QJsonArray a;
    for (const QString &t : texts)
        a.append(t);
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

bool textsFromJson(const QString &json, TerminalTexts *texts)
{
    // Any other length, including text that does not parse (which gives an empty array), returns
    // false before *texts is touched. Non-string entries become empty text.
    const QJsonArray a = QJsonDocument::fromJson(json.toUtf8()).array();
    if (a.size() != TerminalListColumns)
        return false;
    for (int i = 0; i < TerminalListColumns; ++i)
        (*texts)[size_t(i)] = a[i].toString();
    return true;
}

} // namespace

// Holds the connection and the queue between commits: pending events in emission order and the
// MACs they touched. Both are cleared only by a successful COMMIT or by close(). Once failed is
// set, nothing is recorded or written until the next open().
struct WatchHistory::Private
{
    Connection db;
    QString path;
    Watcher *watcher = nullptr;
    QMetaObject::Connection eventConnection, quietConnection;
    // -1 until attach() has inserted this watch's session row.
    qint64 session = -1;
    std::vector<WatchEvent> pending;
    QSet<QString> dirty; // MACs whose row an event changed
    bool failed = false;

    // Runs one or more statements. SQLite's own message is preferred, otherwise the connection's
    // last error is used; sqlite3_free accepts the null message of the success path.
    bool exec(const char *sql, QString *error)
    {
        char *message = nullptr;
        if (sqlite3_exec(db.get(), sql, nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        *error = message ? QString::fromUtf8(message) : serverdb::lastError(db.get());
        sqlite3_free(message);
        return false;
    }
    // SQLITE_ROW counts as success too, so a statement that yields rows is not taken as an error.
    bool step(Statement &stmt, QString *error)
    {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE || rc == SQLITE_ROW)
            return true;
        *error = serverdb::lastError(db.get());
        return false;
    }
    bool writePending(qint64 now, bool ended, QString *error);
};

WatchHistory::WatchHistory(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    m_timer.setObjectName(QStringLiteral("watchHistoryTimer"));
    // The default commit pace. setCommitInterval may change it, and the timer starts only in
    // attach().
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, [this] { commit(); });
}

WatchHistory::~WatchHistory()
{
    // Closing here gives the last queued events a final write and takes the file out of WAL mode.
    close();
}

void WatchHistory::setCommitInterval(int ms)
{
    m_timer.setInterval(ms);
}

bool WatchHistory::isOpen() const
{
    return bool(d->db);
}

bool WatchHistory::open(const QString &path, QString *error)
{
    // A file opened earlier is closed first, with its queue written. failed is reset so the new
    // file records again.
    close();
    d->failed = false;
    QString why;
    const QFileInfo info(path);
    if (info.isDir()) {
        *error = QStringLiteral("%1 is a directory, not a watch history").arg(path);
        return false;
    }
    // A missing or zero-length file is fresh and gets the schema. Anything else must pass the
    // read-only check before a writing connection is opened.
    const bool fresh = !info.exists() || info.size() == 0;
    if (!fresh) {
        // Looked at read-only first, so that a file of another kind is not
        // touched at all.
        if (!openHistoryForReading(path, error))
            return false;
    }
    Connection db
        = serverdb::openDatabase(path, fresh ? serverdb::OpenMode::Create : serverdb::OpenMode::ReadWrite, &why);
    if (!db) {
        *error = QStringLiteral("%1 cannot be opened: %2").arg(path, why);
        return false;
    }
    // Opening read-write can still yield a read-only connection, for instance without write
    // permission. It is refused here rather than failing at the first commit.
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        *error = QStringLiteral("%1 cannot be written").arg(path);
        return false;
    }
    // The writer's close checkpoints the WAL into the file and removes it.
    int off = 0;
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, &off);
    d->db = std::move(db);
    // A new file gets its tables and mark in one transaction, before WAL:
    // a watch killed meanwhile leaves an empty file (a new history again)
    // or a whole history, never a database without the mark.
    bool ok = true;
    if (fresh) {
        const QByteArray create = QByteArrayLiteral("BEGIN;") + kHistorySchema + QByteArray("PRAGMA application_id=")
            + QByteArray::number(kHistoryApplicationId) + QByteArray("; PRAGMA user_version=")
            + QByteArray::number(kHistoryVersion) + QByteArray("; COMMIT;");
        ok = d->exec(create.constData(), &why);
    }
    // Synchronous NORMAL: in WAL mode a commit is lost only with the
    // machine, never with the process. A short WAL keeps the file small
    // while a long watch commits twice a second.
    const QByteArray setup = QByteArrayLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                                               "PRAGMA wal_autocheckpoint=100; PRAGMA journal_size_limit=1048576;");
    // Also run for an existing history, because close() switched it back to a rollback journal.
    ok = ok && d->exec(setup.constData(), &why);
    if (!ok) {
        *error = QStringLiteral("%1 cannot be written: %2").arg(path, why);
        d->db.reset();
        // info was read before opening, so only a file this call created is removed. An empty file
        // that already existed stays.
        if (fresh && !info.exists())
            QFile::remove(path);
        return false;
    }
    d->path = path;
    return true;
}

void WatchHistory::attach(Watcher *watcher)
{
    // Does nothing without an open file, or when a watcher is already attached: one history
    // follows one watcher.
    if (!d->db || d->watcher)
        return;
    d->watcher = watcher;
    QString error;
    // The terminals as the last watch left them; those online were heard
    // until that watch's last alive time.
    std::vector<WatchKnownTerminal> known;
    // An online terminal's last_ms changes only when an event touches it, so it is raised to the
    // latest alive time of any session, when it was still answering. For example, last_ms 1000
    // with alive_ms 9000 restores lastMs 9000, and the new watch does not count it silent since
    // 1000. With no session, max() is NULL and reads as 0.
    qint64 lastAlive = 0;
    if (Statement s = serverdb::prepare(d->db.get(), "SELECT max(alive_ms) FROM sessions", &error);
        s && sqlite3_step(s.get()) == SQLITE_ROW)
        lastAlive = sqlite3_column_int64(s.get(), 0);
    if (Statement s = serverdb::prepare(d->db.get(), "SELECT texts, online, last_ms FROM terminals", &error)) {
        while (sqlite3_step(s.get()) == SQLITE_ROW) {
            WatchKnownTerminal k;
            // A row whose texts do not give the full column count is skipped. That MAC is then
            // unknown to the restored watch.
            if (!textsFromJson(historyText(s.get(), 0), &k.texts))
                continue;
            k.online = sqlite3_column_int(s.get(), 1) != 0;
            k.lastMs = sqlite3_column_int64(s.get(), 2);
            if (k.online)
                k.lastMs = std::max(k.lastMs, lastAlive);
            known.push_back(k);
        }
    }
    // restore() runs here, so attach() belongs before the watcher's start().
    watcher->restore(known);
    qCDebug(lcWatch) << "history" << d->path << "restored" << known.size() << "terminals";

    const qint64 now = watcher->nowMs();
    // started_ms and alive_ms both begin at the watcher's clock. ended keeps its default 0 until
    // close() writes it.
    Statement insert = serverdb::prepare(d->db.get(),
        "INSERT INTO sessions(started_ms, alive_ms, interval_ms, offline_after_ms) VALUES(?, ?, ?, ?)", &error);
    if (insert) {
        sqlite3_bind_int64(insert.get(), 1, now);
        sqlite3_bind_int64(insert.get(), 2, now);
        sqlite3_bind_int(insert.get(), 3, watcher->settings().intervalMs);
        sqlite3_bind_int(insert.get(), 4, watcher->settings().offlineAfterMs);
    }
    // A failed session insert marks the history failed. The timer is not started, nothing is
    // recorded, and commit() and close() write nothing.
    if (!insert || !d->step(insert, &error)) {
        d->failed = true;
        Q_EMIT failed(QStringLiteral("%1 cannot be written: %2").arg(d->path, error));
        return;
    }
    d->session = sqlite3_last_insert_rowid(d->db.get());
    // Events and quiet events share one queue, and said tells them apart in the file. A MAC is
    // marked dirty so its terminals row is rewritten at the next commit.
    const auto record = [this](const WatchEvent &e) {
        if (d->failed)
            return;
        d->pending.push_back(e);
        d->dirty.insert(e.mac);
    };
    d->eventConnection = connect(watcher, &Watcher::event, this, record);
    d->quietConnection = connect(watcher, &Watcher::quietEvent, this, record);
    m_timer.start();
}

bool WatchHistory::Private::writePending(qint64 now, bool ended, QString *error)
{
    // Events, terminal rows and the session's alive time are committed together or rolled back
    // together. The queue is cleared only after COMMIT succeeds.
    if (!exec("BEGIN", error))
        return false;
    Statement event = serverdb::prepare(db.get(),
        "INSERT INTO events(session, time_ms, event, mac, terminal_id, ip, detail, planned, said)"
        " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
        error);
    Statement terminal = serverdb::prepare(
        db.get(), "INSERT OR REPLACE INTO terminals(mac, texts, online, last_ms) VALUES(?, ?, ?, ?)", error);
    Statement alive = serverdb::prepare(db.get(), "UPDATE sessions SET alive_ms = ?, ended = ? WHERE id = ?", error);
    bool ok = event && terminal && alive;
    // Inserted in emission order; the loop stops at the first failed step.
    for (size_t i = 0; ok && i < pending.size(); ++i) {
        const WatchEvent &e = pending[i];
        sqlite3_reset(event.get());
        sqlite3_bind_int64(event.get(), 1, session);
        sqlite3_bind_int64(event.get(), 2, e.timeMs);
        bindHistoryText(event.get(), 3, watchEventName(e.kind));
        bindHistoryText(event.get(), 4, e.mac);
        bindHistoryText(event.get(), 5, e.id);
        bindHistoryText(event.get(), 6, e.ip);
        bindHistoryText(event.get(), 7, QString::fromUtf8(QJsonDocument(e.detail).toJson(QJsonDocument::Compact)));
        sqlite3_bind_int(event.get(), 8, e.planned);
        sqlite3_bind_int(event.get(), 9, e.said ? 1 : 0);
        ok = step(event, error);
    }
    // Each MAC touched since the last commit is written with the watcher's present view of it, not
    // its state at the event's time.
    for (auto it = dirty.cbegin(); ok && it != dirty.cend(); ++it) {
        WatchKnownTerminal k;
        if (!watcher->knownTerminal(*it, &k))
            continue; // missing: planned, never heard
        sqlite3_reset(terminal.get());
        bindHistoryText(terminal.get(), 1, *it);
        const QByteArray texts = textsJson(k.texts);
        sqlite3_bind_text(terminal.get(), 2, texts.constData(), int(texts.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(terminal.get(), 3, k.online ? 1 : 0);
        sqlite3_bind_int64(terminal.get(), 4, k.lastMs);
        ok = step(terminal, error);
    }
    // ended is 1 only for the write made by close().
    if (ok) {
        sqlite3_bind_int64(alive.get(), 1, now);
        sqlite3_bind_int(alive.get(), 2, ended ? 1 : 0);
        sqlite3_bind_int64(alive.get(), 3, session);
        ok = step(alive, error);
    }
    // The statements are finalized before COMMIT or ROLLBACK, so none stays open when the
    // transaction ends.
    event.reset();
    terminal.reset();
    alive.reset();
    if (ok && exec("COMMIT", error)) {
        pending.clear();
        dirty.clear();
        return true;
    }
    QString ignored;
    // The rollback's own error is ignored; the error reported is the one that stopped the write.
    exec("ROLLBACK", &ignored);
    return false;
}

bool WatchHistory::commit()
{
    // Does nothing before attach() or after a failure. A failure is final: the timer stops and
    // failed is emitted once.
    if (!d->db || !d->watcher || d->failed)
        return false;
    QString error;
    if (d->writePending(d->watcher->nowMs(), false, &error))
        return true;
    d->failed = true;
    m_timer.stop();
    qCWarning(lcWatch) << "history" << d->path << "not written:" << error;
    Q_EMIT failed(QStringLiteral("%1 cannot be written: %2; the history stops here").arg(d->path, error));
    return false;
}

void WatchHistory::close()
{
    m_timer.stop();
    if (!d->db)
        return;
    // The final write marks the session ended and is skipped after a failure. Its error is only
    // logged, not emitted.
    if (d->watcher && !d->failed) {
        QString error;
        if (!d->writePending(d->watcher->nowMs(), true, &error))
            qCWarning(lcWatch) << "history" << d->path << "not written at the end:" << error;
    }
    QObject::disconnect(d->eventConnection);
    QObject::disconnect(d->quietConnection);
    d->watcher = nullptr;
    // A closed history goes back to a rollback journal, so that a reader
    // (read-only) finds no WAL to open and leaves no files beside it. While
    // another connection reads, the switch waits for the next close.
    QString ignored;
    d->exec("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE", &ignored);
    d->db.reset();
    d->session = -1;
    d->pending.clear();
    d->dirty.clear();
}

namespace {

QString historyMacKey(const QString &text)
{
    // Filter MACs go through parseMacPairs and formatMac, so differently written forms of one MAC
    // match the same text. Text that does not parse is trimmed and upper-cased.
    const std::optional<Mac> mac = parseMacPairs(text.trimmed());
    return mac ? formatMac(*mac) : text.trimmed().toUpper();
}

struct HistoryEventRow
{
    qint64 session = 0;
    WatchEvent event;
};

bool readEventRows(sqlite3 *db, const WatchHistoryFilter &filter, std::vector<HistoryEventRow> *rows, QString *error)
{
    // The fixed parameter numbers ?1, ?2 and ?3 let the optional clauses be added without
    // renumbering. A number whose clause is absent is never bound.
    QByteArray sql = "SELECT session, time_ms, event, mac, terminal_id, ip, detail, planned, said FROM events"
                     " WHERE time_ms >= ?1";
    if (!filter.mac.isEmpty())
        sql += " AND mac = ?2";
    if (!filter.event.isEmpty())
        sql += " AND event = ?3";
    sql += " ORDER BY time_ms, id";
    Statement s = serverdb::prepare(db, sql.constData(), error);
    if (!s)
        return false;
    // A negative since means no lower bound.
    sqlite3_bind_int64(s.get(), 1, filter.sinceMs < 0 ? LLONG_MIN : filter.sinceMs);
    if (!filter.mac.isEmpty())
        bindHistoryText(s.get(), 2, historyMacKey(filter.mac));
    if (!filter.event.isEmpty())
        bindHistoryText(s.get(), 3, filter.event);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        HistoryEventRow row;
        row.session = sqlite3_column_int64(s.get(), 0);
        WatchEvent &e = row.event;
        e.timeMs = sqlite3_column_int64(s.get(), 1);
        if (!parseWatchEventName(historyText(s.get(), 2), &e.kind))
            continue; // an event of a later version
        e.mac = historyText(s.get(), 3);
        e.id = historyText(s.get(), 4);
        e.ip = historyText(s.get(), 5);
        // A detail that does not parse gives an empty object.
        e.detail = QJsonDocument::fromJson(historyText(s.get(), 6).toUtf8()).object();
        e.planned = sqlite3_column_int(s.get(), 7);
        e.said = sqlite3_column_int(s.get(), 8) != 0;
        rows->push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        *error = serverdb::lastError(db);
        return false;
    }
    return true;
}

} // namespace

bool readWatchHistory(
    const QString &path, const WatchHistoryFilter &filter, std::vector<WatchEvent> *events, QString *error)
{
    // Opened read-only through the same check as open(), so listing never changes the file.
    // *events is replaced only when every row was read.
    Connection db = openHistoryForReading(path, error);
    if (!db)
        return false;
    std::vector<HistoryEventRow> rows;
    QString why;
    if (!readEventRows(db.get(), filter, &rows, &why)) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(path, why);
        return false;
    }
    events->clear();
    events->reserve(rows.size());
    for (HistoryEventRow &r : rows)
        events->push_back(std::move(r.event));
    return true;
}

namespace {

struct WatchedSpan
{
    qint64 from, to;
};

// The part of [from, to) that lies within the watched spans.
qint64 watchedWithin(const std::vector<WatchedSpan> &spans, qint64 from, qint64 to)
{
    // Sums the overlaps with each span. The spans passed in are merged, so no time is counted
    // twice.
    qint64 sum = 0;
    for (const WatchedSpan &s : spans) {
        const qint64 a = std::max(from, s.from), b = std::min(to, s.to);
        if (b > a)
            sum += b - a;
    }
    return sum;
}

} // namespace

// Counts each MAC's online time and outages from the event stream. The watched time is the union
// of the session spans, clipped at fromMs. Each MAC is watched from its first event to the end of
// the last span, starts with all of that as online time, and has the watched part of each outage
// subtracted.
void computeWatchAvailability(const std::vector<std::pair<qint64, qint64>> &sessions,
    const std::vector<std::pair<qint64, WatchEvent>> &events, std::vector<WatchAvailability> *rows, qint64 fromMs)
{
    // The watched time: the sessions' spans, overlaps merged.
    std::vector<WatchedSpan> spans;
    for (const auto &s : sessions) {
        // Sessions are clipped to start at fromMs, and one ending at or before it drops out.
        const qint64 from = std::max(s.first, fromMs);
        if (s.second > from)
            spans.push_back({ from, s.second });
    }
    std::sort(spans.begin(), spans.end(), [](const WatchedSpan &a, const WatchedSpan &b) { return a.from < b.from; });
    std::vector<WatchedSpan> merged;
    for (const WatchedSpan &s : spans) {
        // Overlapping or touching spans merge: [0,10) and [5,20) become [0,20), and [0,10) and
        // [10,15) become [0,15).
        if (!merged.empty() && s.from <= merged.back().to)
            merged.back().to = std::max(merged.back().to, s.to);
        else
            merged.push_back(s);
    }
    // Open outages and each MAC's watched time run to the end of the last span. With no span this
    // is 0 and no time counts.
    const qint64 end = merged.empty() ? 0 : merged.back().to;

    struct State
    {
        WatchAvailability row;
        qint64 knownFrom = 0;
        qint64 lastChange = 0;
        bool online = true;
        qint64 outageFrom = 0;
    };
    std::map<QString, State> byMac;
    // An outage counts where it reaches into the watched time (after
    // fromMs), with its part there.
    const auto endOutage = [&](State &st, qint64 to) {
        const qint64 length = watchedWithin(merged, st.outageFrom, to);
        // An outage counts when it has watched time after fromMs, or when it began at or after
        // fromMs even if it lies wholly between sessions. For example, with fromMs 150 and a span
        // [150,300), an outage from 100 to 200 counts and subtracts 50.
        if (to > fromMs && (length > 0 || st.outageFrom >= fromMs))
            ++st.row.outages;
        st.row.onlineMs -= length;
        st.row.longestOutageMs = std::max(st.row.longestOutageMs, length);
    };
    for (const auto &[session, e] : events) {
        if (e.kind == WatchEventKind::Missing)
            continue; // never heard
        auto it = byMac.find(e.mac);
        // A MAC enters at its first event, which starts its watched time. It is taken as online
        // until an offline says otherwise.
        if (it == byMac.end()) {
            State st;
            st.row.mac = e.mac;
            st.knownFrom = e.timeMs;
            st.lastChange = e.timeMs;
            it = byMac.emplace(e.mac, st).first;
        }
        State &st = it->second;
        // ID and IP follow the MAC's latest event. readWatchAvailability overwrites them from the
        // terminals table where a row exists.
        st.row.id = e.id;
        st.row.ip = e.ip;
        // An offline while already offline, or a back while online, changes nothing, so unmatched
        // events do not count twice.
        if (e.kind == WatchEventKind::Offline && st.online) {
            // From the last reply, within the watch that said it.
            const qint64 silent = qint64(e.detail.value(QLatin1String("silent_s")).toDouble() * 1000);
            // An event whose session is unknown (-1) falls back to its own time as the session
            // start.
            const qint64 start
                = session >= 0 && size_t(session) < sessions.size() ? sessions[size_t(session)].first : e.timeMs;
            st.online = false;
            // The outage begins at the last reply (event time minus silent_s), but never before
            // its session started, the MAC's previous change or its first event. For example,
            // offline at 20000 with silent_s 6.0 in a session started at 16000 gives max(14000,
            // 16000, ...) = 16000.
            st.outageFrom = std::max({ e.timeMs - silent, start, st.lastChange, st.knownFrom });
            st.lastChange = e.timeMs;
        } else if (e.kind == WatchEventKind::Back && !st.online) {
            st.online = true;
            endOutage(st, e.timeMs);
            st.lastChange = e.timeMs;
        }
    }
    rows->clear();
    for (auto &[mac, st] : byMac) {
        st.row.watchedMs = watchedWithin(merged, st.knownFrom, end);
        // onlineMs already holds minus the closed outages, so adding the watched time leaves
        // watched minus outages. A MAC still offline then closes its outage at end.
        st.row.onlineMs += st.row.watchedMs;
        if (!st.online)
            endOutage(st, end);
        rows->push_back(st.row);
    }
}

bool readWatchAvailability(const QString &path, std::vector<WatchAvailability> *rows, QString *error)
{
    return readWatchAvailability(path, WatchHistoryFilter(), rows, error);
}

bool readWatchAvailability(
    const QString &path, const WatchHistoryFilter &filter, std::vector<WatchAvailability> *rows, QString *error)
{
    Connection db = openHistoryForReading(path, error);
    if (!db)
        return false;
    QString why;
    // Sessions by their row id; events name them by it.
    std::vector<std::pair<qint64, qint64>> sessions;
    QHash<qint64, qint64> sessionIndex;
    Statement s = serverdb::prepare(db.get(), "SELECT id, started_ms, alive_ms FROM sessions ORDER BY id", &why);
    int rc = SQLITE_DONE;
    while (s && (rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        // Maps the row id to its position in sessions, which computeWatchAvailability indexes. An
        // event of an unknown session gets -1.
        sessionIndex.insert(sqlite3_column_int64(s.get(), 0), qint64(sessions.size()));
        sessions.emplace_back(sqlite3_column_int64(s.get(), 1), sqlite3_column_int64(s.get(), 2));
    }
    std::vector<HistoryEventRow> eventRows;
    // All events are read unfiltered. The MAC filter is applied to the result and the since bound
    // inside computeWatchAvailability, so an outage begun earlier still counts its later part.
    if (!s || rc != SQLITE_DONE || !readEventRows(db.get(), WatchHistoryFilter(), &eventRows, &why)) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(path, why.isEmpty() ? serverdb::lastError(db.get()) : why);
        return false;
    }
    std::vector<std::pair<qint64, WatchEvent>> events;
    events.reserve(eventRows.size());
    for (HistoryEventRow &r : eventRows)
        events.emplace_back(sessionIndex.value(r.session, -1), std::move(r.event));
    computeWatchAvailability(sessions, events, rows, filter.sinceMs < 0 ? LLONG_MIN : filter.sinceMs);
    if (!filter.mac.isEmpty()) {
        const QString mac = historyMacKey(filter.mac);
        rows->erase(
            std::remove_if(rows->begin(), rows->end(), [&](const WatchAvailability &a) { return a.mac != mac; }),
            rows->end());
    }
    // The ID and IP of the terminal's last reply, where the file has it.
    Statement t = serverdb::prepare(db.get(), "SELECT texts FROM terminals WHERE mac = ?", &why);
    // If the prepare failed, the rows keep the ID and IP of their last events.
    for (WatchAvailability &row : *rows) {
        if (!t)
            break;
        sqlite3_reset(t.get());
        bindHistoryText(t.get(), 1, row.mac);
        TerminalTexts texts;
        // Only a terminals row whose texts parse replaces the ID and IP.
        if (sqlite3_step(t.get()) == SQLITE_ROW && textsFromJson(historyText(t.get(), 0), &texts)) {
            row.id = texts[ColId];
            row.ip = texts[ColIp];
        }
    }
    return true;
}

} // namespace quenzal
