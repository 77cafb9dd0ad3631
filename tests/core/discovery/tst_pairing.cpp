// The pairing that `reconcile` and `diff` share (pairTerminals) where many
// records share a MAC or an IP: a table of groups with the pairs each gives,
// the rules of reconcile.h spelled out row by row as a reference for many
// generated lists with few values, and the order of what reconcileTerminals
// and compareScans report for such groups.
#include <QtTest>

#include "core/discovery/reconcile.h"
#include "core/export/scandiff.h"

#include <QRandomGenerator>

using namespace quenzal;

namespace {

QString s(const char *t)
{
    return QString::fromUtf8(t);
}

// "ip mac" per record; "-" stands for an empty text.
std::vector<TerminalIdentity> identities(const QStringList &records)
{
    std::vector<TerminalIdentity> out;
    for (const QString &r : records) {
        const QStringList f = r.split(QLatin1Char(' '));
        auto field = [&f](int i) { return f.value(i) == s("-") ? QString() : f.value(i); };
        out.push_back(TerminalIdentity { QString::number(out.size() + 1), field(0), field(1), QString() });
    }
    return out;
}

// The rules of reconcile.h, one scan of the right rows per left row: first
// by MAC over all left rows, then by IP for the rows left, each time the
// first right row (in order) with the value that is not paired yet.
std::vector<int> referencePairs(
    const std::vector<TerminalIdentity> &left, const std::vector<TerminalIdentity> &right, std::vector<bool> *byMac)
{
    std::vector<int> pair(left.size(), -1);
    std::vector<bool> taken(right.size(), false);
    byMac->assign(left.size(), false);
    for (size_t d = 0; d < left.size(); ++d) {
        const std::optional<QString> mac = identityMac(left[d].mac);
        for (size_t r = 0; mac && r < right.size(); ++r) {
            if (!taken[r] && identityMac(right[r].mac) == mac) {
                taken[r] = true;
                pair[d] = int(r);
                (*byMac)[d] = true;
                break;
            }
        }
    }
    for (size_t d = 0; d < left.size(); ++d) {
        const std::optional<quint32> ip = identityIp(left[d].ip);
        for (size_t r = 0; pair[d] < 0 && ip && r < right.size(); ++r) {
            if (!taken[r] && identityIp(right[r].ip) == ip) {
                taken[r] = true;
                pair[d] = int(r);
            }
        }
    }
    return pair;
}

QString pairsText(const std::vector<int> &pair, const std::vector<bool> &byMac)
{
    QStringList out;
    for (size_t d = 0; d < pair.size(); ++d)
        out << QString::number(pair[d]) + s(pair[d] < 0 ? "" : byMac[d] ? "m" : "i");
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestPairing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groups_data()
    {
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("right");
        QTest::addColumn<QString>("pairs"); // per left row: the right row and how ("m" MAC, "i" IP), or -1
        const QStringList fourClones { s("10.0.0.1 02:00:00:00:00:01"), s("10.0.0.1 02:00:00:00:00:01"),
            s("10.0.0.1 02:00:00:00:00:01"), s("10.0.0.1 02:00:00:00:00:01") };
        QTest::newRow("one MAC and IP, in order") << fourClones << fourClones << s("0m 1m 2m 3m");
        QTest::newRow("more left than right") << fourClones << fourClones.mid(0, 2) << s("0m 1m -1 -1");
        QTest::newRow("more right than left") << fourClones.mid(0, 2) << fourClones << s("0m 1m");
        // Two MACs taking turns on one IP: a third row of a MAC falls back
        // to the IP and takes the first row the MAC round left.
        QTest::newRow("two MACs interleaved, IP fallback")
            << QStringList { s("10.0.0.1 02:00:00:00:00:0A"), s("10.0.0.1 02:00:00:00:00:0A"),
                   s("10.0.0.1 02:00:00:00:00:0A"), s("10.0.0.1 02:00:00:00:00:0B") }
            << QStringList { s("10.0.0.1 02:00:00:00:00:0B"), s("10.0.0.1 02:00:00:00:00:0A"),
                   s("10.0.0.1 02:00:00:00:00:0B"), s("10.0.0.1 02:00:00:00:00:0A"), s("10.0.0.1 02:00:00:00:00:0B") }
            << s("1m 3m 2i 0m");
        // Rows taken by MAC sit at the front of the IP's group: the IP round
        // passes over them, again for every row it pairs.
        QTest::newRow("IP group behind MAC pairs")
            << QStringList { s("10.0.0.1 -"), s("10.0.0.1 02:00:00:00:00:01"), s("10.0.0.1 -"),
                   s("10.0.0.1 02:00:00:00:00:02"), s("010.000.000.001 x") }
            << QStringList { s("10.0.0.1 02:00:00:00:00:01"), s("10.0.0.1 02:00:00:00:00:02"),
                   s("10.0.0.1 02:00:00:00:00:03"), s("10.0.0.2 02:00:00:00:00:04"), s("10.0.0.1 -") }
            << s("2i 0m 4i 1m -1");
        // One spelling per record, one value per group.
        QTest::newRow("spellings of one MAC")
            << QStringList { s("- 02-00-00-00-00-0a"), s("- 02000000000A"), s("- 02:00:00:00:00:0a") }
            << QStringList { s("- 02:00:00:00:00:0A"), s("- 02-00-00-00-00-0A"), s("- 02000000000a") } << s("0m 1m 2m");
        QTest::newRow("unreadable values pair nothing")
            << QStringList { s("- -"), s("bad x"), s("10.0.0.300 02:00:00:00:00") }
            << QStringList { s("- -"), s("bad x"), s("10.0.0.300 02:00:00:00:00") } << s("-1 -1 -1");
        QTest::newRow("empty right") << fourClones << QStringList() << s("-1 -1 -1 -1");
    }
    void groups()
    {
        QFETCH(QStringList, left);
        QFETCH(QStringList, right);
        QFETCH(QString, pairs);
        std::vector<bool> byMac;
        const std::vector<int> got = pairTerminals(identities(left), identities(right), &byMac);
        QCOMPARE(pairsText(got, byMac), pairs);
        std::vector<bool> refByMac;
        QCOMPARE(pairsText(referencePairs(identities(left), identities(right), &refByMac), refByMac), pairs);
    }

    // Lists drawn from a few MACs and IPs (spellings, unreadable and empty
    // texts among them), so that every group is long and the two rounds
    // meet in it.
    void generatedGroups_data()
    {
        QTest::addColumn<int>("leftRows");
        QTest::addColumn<int>("rightRows");
        QTest::addColumn<int>("values"); // distinct MACs and IPs to draw from
        QTest::newRow("few values") << 40 << 40 << 2;
        QTest::newRow("left longer") << 60 << 25 << 3;
        QTest::newRow("right longer") << 25 << 60 << 3;
        QTest::newRow("more values") << 80 << 80 << 6;
    }
    void generatedGroups()
    {
        QFETCH(int, leftRows);
        QFETCH(int, rightRows);
        QFETCH(int, values);
        QRandomGenerator random(20240611u + quint32(leftRows * 131 + rightRows * 7 + values));
        auto draw = [&](int rows) {
            std::vector<TerminalIdentity> out;
            for (int r = 0; r < rows; ++r) {
                const int m = int(random.bounded(values + 2)), i = int(random.bounded(values + 2));
                QString mac = m == values ? QString()
                    : m == values + 1     ? s("zz")
                                          : QStringLiteral("02:00:00:00:00:%1").arg(m, 2, 10, QLatin1Char('0'));
                if (random.bounded(3) == 0)
                    mac.replace(QLatin1Char(':'), QLatin1Char('-'));
                const QString ip = i == values ? QString()
                    : i == values + 1          ? s("10.0.0.256")
                    : random.bounded(2)        ? QStringLiteral("10.0.0.%1").arg(i)
                                               : QStringLiteral("010.000.000.%1").arg(i, 3, 10, QLatin1Char('0'));
                out.push_back(TerminalIdentity { QString::number(r), ip, mac, QString() });
            }
            return out;
        };
        for (int round = 0; round < 50; ++round) {
            const std::vector<TerminalIdentity> left = draw(leftRows), right = draw(rightRows);
            std::vector<bool> byMac, refByMac;
            const std::vector<int> got = pairTerminals(left, right, &byMac);
            const std::vector<int> expected = referencePairs(left, right, &refByMac);
            QVERIFY2(got == expected && byMac == refByMac,
                qPrintable(QStringLiteral("round %1: %2 instead of %3")
                               .arg(round)
                               .arg(pairsText(got, byMac), pairsText(expected, refByMac))));
        }
    }

    // What reconcile reports for a group: per database row in row order,
    // then the unknown terminals in scan order.
    void reconcileOrderInGroups()
    {
        const std::vector<TerminalIdentity> database = identities({ s("10.0.0.1 02:00:00:00:00:01"),
            s("10.0.0.1 02:00:00:00:00:01"), s("10.0.0.1 -"), s("10.0.0.1 02:00:00:00:00:01") });
        std::vector<TerminalIdentity> scanned
            = identities({ s("10.0.0.1 02:00:00:00:00:02"), s("10.0.0.1 02:00:00:00:00:01"),
                s("10.0.0.9 02:00:00:00:00:01"), s("10.0.0.1 02:00:00:00:00:02"), s("10.0.0.1 02:00:00:00:00:02") });
        QStringList got;
        for (const Difference &d : reconcileTerminals(database, scanned))
            got << QStringLiteral("%1 %2 %3").arg(differenceKindName(d.kind)).arg(d.dbRow).arg(d.scanRow);
        // Rows 0 and 1 take the MAC's two terminals (1 and 2), row 3 finds
        // none left and row 2 (no MAC) the IP's first free one (0); row 3
        // then takes the next (3, its ID), and terminal 4 is left over.
        const QStringList expected { s("id 0 1"), s("id 1 2"), s("ip 1 2"), s("id 2 0"), s("mac 2 0"), s("mac 3 3"),
            s("unknown -1 4") };
        QCOMPARE(got, expected);
    }

    // Two scans of one MAC and one address where every record changed: the
    // records pair in order, whatever the IDs, and the surplus is gone or
    // new.
    void diffOrderInGroups_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("as many") << 3 << 3 << QStringList { s("changed 0 0"), s("changed 1 1"), s("changed 2 2") };
        QTest::newRow("one gone") << 3 << 2 << QStringList { s("changed 0 0"), s("changed 1 1"), s("gone 2 -1") };
        QTest::newRow("two new") << 1 << 3 << QStringList { s("changed 0 0"), s("new -1 1"), s("new -1 2") };
    }
    void diffOrderInGroups()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(QStringList, changes);
        auto scan = [](int rows, int idBase, const char *volume) {
            std::vector<TerminalTexts> out(static_cast<size_t>(rows));
            for (int r = 0; r < rows; ++r) {
                out[size_t(r)][ColId] = QString::number(idBase + r);
                out[size_t(r)][ColIp] = s("192.168.001.100");
                out[size_t(r)][ColMac] = s("02:00:00:00:00:AA");
                out[size_t(r)][8] = s(volume);
            }
            return out;
        };
        QStringList got;
        for (const ScanChange &c : compareScans(scan(before, 1, "5"), scan(after, 101, "6")))
            got << QStringLiteral("%1 %2 %3")
                       .arg(s(c.kind == ScanChange::Changed ? "changed"
                               : c.kind == ScanChange::Gone ? "gone"
                                                            : "new"))
                       .arg(c.before)
                       .arg(c.after);
        QCOMPARE(got, changes);
    }
};

QTEST_GUILESS_MAIN(TestPairing)
#include "tst_pairing.moc"
