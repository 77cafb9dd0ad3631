// Apply rounds played on a model site that loses datagrams. The model
// carries out each send as terminals do (an ID change reaches the terminal
// with its old ID and its MAC, a setting every terminal with its ID); a
// send or a query can be lost at any one terminal. Whatever is lost, no
// terminal may ever carry out a setting planned for another MAC, and the
// run must end on the plan or leave the terminals it could not verify
// pending, never wrongly reported.
#include <QtTest>

#include "core/plan/planread.h"
#include "core/plan/planrun.h"
#include "plantestdata.h"

#include <functional>
#include <random>

using namespace quenzal;

namespace {

struct Terminal
{
    QString mac;
    int id = 1;
    QString ip, mask, gateway, server;
};

// Which datagrams a terminal misses: the send `index` of `round` (from 1),
// and the query of scan `scan` (0: the first scan; the drivers scan again
// after a round while fewer terminals answer than at first).
struct Loss
{
    std::function<bool(int round, int index, const Terminal &)> send = [](int, int, const Terminal &) { return false; };
    std::function<bool(int scan, const Terminal &)> query = [](int, const Terminal &) { return false; };
};

QString mac(int i)
{
    return QStringLiteral("02:00:00:00:00:%1").arg(i + 1, 2, 16, QLatin1Char('0')).toUpper();
}

// Terminal i at ID now[i]; the plan gives it planned[i] and settings of its own.
struct Site
{
    std::vector<Terminal> terminals;
    QByteArray plan = "mac,id,ip,mask,gateway,server\n";
    std::vector<Terminal> planned;
};

Site site(const QList<int> &now, const QList<int> &planned)
{
    Site s;
    for (int i = 0; i < now.size(); ++i) {
        Terminal t { mac(i), now[i], QStringLiteral("10.0.0.%1").arg(100 + i), QStringLiteral("255.255.255.0"),
            QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2") };
        s.terminals.push_back(t);
        Terminal p { mac(i), planned[i], QStringLiteral("10.1.0.%1").arg(10 + i), QStringLiteral("255.255.0.0"),
            QStringLiteral("10.1.0.1"), QStringLiteral("10.1.0.%1").arg(200 + i) };
        s.planned.push_back(p);
        s.plan += QStringLiteral("%1,%2,%3,%4,%5,%6\n")
                      .arg(p.mac)
                      .arg(p.id)
                      .arg(p.ip, p.mask, p.gateway, p.server)
                      .toUtf8();
    }
    return s;
}

std::vector<TerminalTexts> scan(const std::vector<Terminal> &terminals, const Loss &loss, int *scans)
{
    QString text;
    const int scanNo = (*scans)++;
    for (const Terminal &t : terminals)
        if (!loss.query(scanNo, t))
            text += QStringLiteral("%1 %2 %3 %4 %5 %6;").arg(t.mac).arg(t.id).arg(t.ip, t.mask, t.gateway, t.server);
    return scanOf(text);
}

QString *fieldOf(Terminal &t, PlanField f)
{
    switch (f) {
    case PlanField::Ip:
        return &t.ip;
    case PlanField::Mask:
        return &t.mask;
    case PlanField::Gateway:
        return &t.gateway;
    default:
        return &t.server;
    }
}

struct Outcome
{
    QStringList wrong; // settings carried out by a terminal they were not planned for
    std::vector<ApplyRow> rows;
};

Outcome play(Site &s, const Loss &loss)
{
    const PlanReadResult read = readPlanCsv(s.plan);
    Outcome out;
    if (!read.ok) {
        out.wrong << read.error;
        return out;
    }
    PlanRun run(read.entries);
    int scans = 0;
    run.start(scan(s.terminals, loss, &scans));
    for (std::vector<PlanSend> sends = run.nextSends(); !sends.empty(); sends = run.nextSends()) {
        for (int k = 0; k < int(sends.size()); ++k) {
            const PlanSend &send = sends[size_t(k)];
            for (Terminal &t : s.terminals) {
                if (loss.send(run.rounds(), k, t))
                    continue;
                if (send.kind == PlanSend::IdChange) {
                    if (t.id == send.oldId && t.mac == send.mac)
                        t.id = send.newId;
                } else if (t.id == send.newId) {
                    if (t.mac != send.mac)
                        out.wrong << QStringLiteral("round %1: %2 took %3 %4 planned for %5")
                                         .arg(run.rounds())
                                         .arg(t.mac, planFieldName(send.field), send.value, send.mac);
                    *fieldOf(t, send.field) = send.value;
                }
            }
        }
        std::vector<TerminalTexts> records = scan(s.terminals, loss, &scans);
        for (int again = 1; again < PlanRun::VerifyScans && records.size() < run.firstReplies(); ++again)
            records = scan(s.terminals, loss, &scans);
        run.afterScan(records);
    }
    out.rows = run.rows(false);
    return out;
}

// Every planned row either on the plan (and the terminal truly there), or
// not verified: still to change, or silent at the end.
QString badEnd(const Site &s, const Outcome &o, bool mustReachPlan)
{
    for (size_t i = 0; i < s.planned.size(); ++i) {
        const ApplyRow &r = o.rows[i];
        const Terminal &t = s.terminals[i];
        const Terminal &p = s.planned[i];
        const bool there
            = t.id == p.id && t.ip == p.ip && t.mask == p.mask && t.gateway == p.gateway && t.server == p.server;
        if (r.status == PlanStatus::Ok && !there)
            return r.row.mac + QStringLiteral(" reported ok but is not on the plan");
        if (r.status == PlanStatus::Ok)
            continue;
        const bool pending = (r.status == PlanStatus::Change && r.reason.startsWith(QLatin1String("not verified")))
            || r.status == PlanStatus::Missing;
        if (mustReachPlan || !pending)
            return r.row.mac + QLatin1Char(' ') + planStatusName(r.status) + QLatin1Char(' ') + r.reason;
    }
    return {};
}

} // namespace

class TestPlanLoss : public QObject
{
    Q_OBJECT

private slots:
    void chosenLosses_data();
    void chosenLosses();
    void randomLoss();
};

void TestPlanLoss::chosenLosses_data()
{
    QTest::addColumn<QList<int>>("now");
    QTest::addColumn<QList<int>>("planned");
    QTest::addColumn<QString>("lostMac"); // the terminal that misses ...
    QTest::addColumn<int>("lostSend"); // ... this send of round 1 (-1: none)
    QTest::addColumn<QList<int>>("silentIn"); // ... and answers no query of these scans
    QTest::addColumn<bool>("mustReachPlan");

    // A swap goes through a free ID: A parks first. With A's first change
    // lost, B comes down onto ID 1 beside A.
    QTest::newRow("swap, A's first ID change lost")
        << QList<int> { 1, 2 } << QList<int> { 2, 1 } << mac(0) << 0 << QList<int> {} << true;
    QTest::newRow("swap, B's ID change lost")
        << QList<int> { 1, 2 } << QList<int> { 2, 1 } << mac(1) << 1 << QList<int> {} << true;
    // Each into the next one's ID: the last link goes first.
    QTest::newRow("chain, one link lost")
        << QList<int> { 1, 2, 3, 4 } << QList<int> { 2, 3, 4, 5 } << mac(2) << 1 << QList<int> {} << true;
    QTest::newRow("chain, a link lost and its terminal silent in the rescan")
        << QList<int> { 1, 2, 3, 4 } << QList<int> { 2, 3, 4, 5 } << mac(2) << 1 << QList<int> { 1 } << false;
    QTest::newRow("factory-fresh, one change lost")
        << QList<int> { 1, 1, 1, 1 } << QList<int> { 1, 2, 3, 4 } << mac(1) << 0 << QList<int> {} << true;
    QTest::newRow("swap, A silent after round 1 and back")
        << QList<int> { 1, 2 } << QList<int> { 2, 1 } << mac(0) << -1 << QList<int> { 1 } << true;
    QTest::newRow("swap, A's first change lost, A silent in the rescans of round 1")
        << QList<int> { 1, 2 } << QList<int> { 2, 1 } << mac(0) << 0 << QList<int> { 1, 2, 3 } << false;
    QTest::newRow("swap, A's first change lost, A silent in a rescan of round 2")
        << QList<int> { 1, 2 } << QList<int> { 2, 1 } << mac(0) << 0 << QList<int> { 2 } << false;
}

void TestPlanLoss::chosenLosses()
{
    QFETCH(QList<int>, now);
    QFETCH(QList<int>, planned);
    QFETCH(QString, lostMac);
    QFETCH(int, lostSend);
    QFETCH(QList<int>, silentIn);
    QFETCH(bool, mustReachPlan);
    Site s = site(now, planned);
    Loss loss;
    loss.send
        = [&](int round, int index, const Terminal &t) { return round == 1 && index == lostSend && t.mac == lostMac; };
    loss.query = [&](int scan, const Terminal &t) { return silentIn.contains(scan) && t.mac == lostMac; };
    const Outcome o = play(s, loss);
    QVERIFY2(o.wrong.isEmpty(), qPrintable(o.wrong.join(QLatin1Char('\n'))));
    const QString bad = badEnd(s, o, mustReachPlan);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
}

// A site of swaps, a chain and shared IDs; every send and every query lost
// at each terminal with a chance of 5 %, over many seeds.
void TestPlanLoss::randomLoss()
{
    const QList<int> now { 1, 2, 3, 4, 5, 6, 7, 1, 1, 1, 20, 21 };
    const QList<int> planned { 2, 1, 4, 3, 6, 7, 8, 10, 11, 12, 21, 20 };
    int reached = 0;
    const int seeds = 300;
    for (int seed = 1; seed <= seeds; ++seed) {
        Site s = site(now, planned);
        std::mt19937 rng { quint32(seed) };
        std::bernoulli_distribution lost(0.05);
        Loss loss;
        loss.send = [&](int, int, const Terminal &) { return lost(rng); };
        // The first scan hears everyone: a terminal it missed holds an ID
        // the run cannot know.
        loss.query = [&](int scan, const Terminal &) { return scan > 0 && lost(rng); };
        const Outcome o = play(s, loss);
        QVERIFY2(
            o.wrong.isEmpty(), qPrintable(QStringLiteral("seed %1: ").arg(seed) + o.wrong.join(QStringLiteral("; "))));
        const QString bad = badEnd(s, o, false);
        QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(bad)));
        reached += std::all_of(
            o.rows.begin(), o.rows.begin() + now.size(), [](const ApplyRow &r) { return r.status == PlanStatus::Ok; });
    }
    // Loss slows a run down; it does not stop most of them.
    QVERIFY2(reached > seeds / 2, qPrintable(QStringLiteral("%1 of %2 runs reached the plan").arg(reached).arg(seeds)));
}

QTEST_APPLESS_MAIN(TestPlanLoss)
#include "tst_planloss.moc"
