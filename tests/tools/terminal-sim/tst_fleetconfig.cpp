// The simulator's fleet file.
#include "fleetconfig.h"

#include <QTest>

// Each test feeds fleet text to sim::parseFleetConfig, or one key to sim::applyFleetKey, and
// checks the resulting terminal fields or that an error message was set.
class TestFleetConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsAndRepeat()
    {
        // Keys before the first [terminal] apply to every terminal. repeat = 3 makes the first
        // block three terminals whose ID, IP and MAC each step by one. A "#" starts a comment even
        // after a value.
        const sim::FleetConfig c = sim::parseFleetConfig(QStringLiteral(
            "# fleet\nfirmware = 545\nnetmode = wan\n[terminal]\nid = 7\nip = 10.0.0.254\nmac = 02:00:00:00:00:ff\n"
            "repeat = 3\n[terminal]\nid = 7   # duplicate\ntext = KX-100\nfont = 0xAA\n"));
        QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
        // Three terminals from the repeated block plus one from the second block.
        QCOMPARE(c.terminals.size(), size_t(4));
        QCOMPARE(c.terminals[0].firmware, quint16(545));
        // netmode = wan is stored as 0xBB.
        QCOMPARE(c.terminals[0].netMode, quint8(0xBB));
        QCOMPARE(c.terminals[2].id, quint16(9));
        QCOMPARE(c.terminals[1].ip, (std::array<quint8, 4> { 10, 0, 0, 255 }));
        QCOMPARE(c.terminals[2].ip, (std::array<quint8, 4> { 10, 0, 1, 0 }));
        QCOMPARE(c.terminals[1].mac, (std::array<quint8, 6> { 2, 0, 0, 0, 1, 0 }));
        // A duplicate ID is accepted as a terminal of its own.
        QCOMPARE(c.terminals[3].id, quint16(7));
        QCOMPARE(c.terminals[3].fontState, quint8(0xAA));
        // The model text is stored as zero-terminated bytes, so it reads back as a C string.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(c.terminals[3].text.data())), QByteArray("KX-100"));
    }

    void errors_data()
    {
        QTest::addColumn<QString>("text");
        // Every row must leave c.error non-empty.
        QTest::newRow("unknown key") << QStringLiteral("[terminal]\ncolour = red\n");
        QTest::newRow("bad address") << QStringLiteral("[terminal]\nip = 1.2.3\n");
        QTest::newRow("id too big") << QStringLiteral("[terminal]\nid = 70000\n");
        QTest::newRow("no equals") << QStringLiteral("[terminal]\nid 7\n");
        // repeat is accepted only inside a [terminal] block.
        QTest::newRow("repeat outside") << QStringLiteral("repeat = 2\n");
        // Many large repeats used to be expanded until memory ran out.
        QTest::newRow("repeat beyond the bound") << QStringLiteral("[terminal]\nrepeat = 100001\n");
        // 60000 + 40000 reach the bound exactly (see largestFleet), so the third block is one
        // terminal too many.
        QTest::newRow("repeats adding up beyond the bound")
            << QStringLiteral("[terminal]\nrepeat = 60000\n[terminal]\nrepeat = 40000\n[terminal]\n");
    }
    void largestFleet()
    {
        // This is the largest total that is accepted: exactly kMaxFleetTerminals terminals, with
        // no error.
        const sim::FleetConfig c
            = sim::parseFleetConfig(QStringLiteral("[terminal]\nrepeat = 60000\n[terminal]\nrepeat = 40000\n"));
        QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
        QCOMPARE(c.terminals.size(), sim::kMaxFleetTerminals);
    }

    // One key on a running terminal, as a control datagram sets it: a
    // terminal falls silent and answers again, stops answering the group,
    // changes a setting; a bad key or value changes nothing.
    void applyKey()
    {
        sim::TerminalState t;
        // answers=0 sets answersLeft to 0, and "all" sets it to -1.
        QVERIFY(sim::applyFleetKey(t, QStringLiteral("answers"), QStringLiteral("0")));
        QCOMPARE(t.answersLeft, 0);
        QVERIFY(sim::applyFleetKey(t, QStringLiteral("answers"), QStringLiteral("all")));
        QCOMPARE(t.answersLeft, -1);
        // A default TerminalState answers LAN queries.
        QVERIFY(t.answersLan);
        QVERIFY(sim::applyFleetKey(t, QStringLiteral("lanqueries"), QStringLiteral("0")));
        QVERIFY(!t.answersLan);
        // Key names match regardless of case.
        QVERIFY(sim::applyFleetKey(t, QStringLiteral("Volume"), QStringLiteral("5")));
        QCOMPARE(t.volume, quint8(5));
        // These three are refused: a value that is no number, an unknown key, and lanqueries
        // outside 0 and 1. The checks after them show that a refused key changes nothing.
        QVERIFY(!sim::applyFleetKey(t, QStringLiteral("volume"), QStringLiteral("loud")));
        QVERIFY(!sim::applyFleetKey(t, QStringLiteral("colour"), QStringLiteral("red")));
        QVERIFY(!sim::applyFleetKey(t, QStringLiteral("lanqueries"), QStringLiteral("2")));
        QCOMPARE(t.volume, quint8(5));
        QVERIFY(!t.answersLan);
        // In a fleet file the defaults stay: every terminal answers the group.
        const sim::FleetConfig c = sim::parseFleetConfig(QStringLiteral("[terminal]\n[terminal]\nlanqueries = 0\n"));
        QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
        QVERIFY(c.terminals[0].answersLan);
        QVERIFY(!c.terminals[1].answersLan);
    }

    void errors()
    {
        QFETCH(QString, text);
        // Only the presence of an error is checked, not its wording.
        QVERIFY2(!sim::parseFleetConfig(text).error.isEmpty(), "accepted a broken fleet file");
    }
};

QTEST_GUILESS_MAIN(TestFleetConfig)
#include "tst_fleetconfig.moc"
