// A datagram the system refuses says why in the system's words, not Qt's
// "Unable to send a message". Runs in the namespaces of run-in-netns.sh,
// whose routes it changes for addresses that lead nowhere.
#include "core/transport/udptransport.h"

#include "netnsrig.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using quenzal::UdpTransport;

class TestSendFailure : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!testrig::inTestNetns())
            QSKIP(testrig::notInNetnsReason());
    }

    // Per kind of route in the tool's namespace, the reason a send to an
    // address behind it gives (glibc's texts).
    void refusedSendGivesTheSystemsReason_data()
    {
        QTest::addColumn<QString>("routeType");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("reason");
        // A "throw" route ends the lookup as if there were no route at all.
        QTest::newRow("no route") << QStringLiteral("throw") << QStringLiteral("192.0.2.7")
                                  << QStringLiteral("Network is unreachable");
        QTest::newRow("unreachable") << QStringLiteral("unreachable") << QStringLiteral("203.0.113.5")
                                     << QStringLiteral("No route to host");
        QTest::newRow("prohibited") << QStringLiteral("prohibit") << QStringLiteral("198.51.100.9")
                                    << QStringLiteral("Permission denied");
    }

    void refusedSendGivesTheSystemsReason()
    {
        QFETCH(QString, routeType);
        QFETCH(QString, to);
        QFETCH(QString, reason);
        const QString prefix = to.section(QLatin1Char('.'), 0, 2) + QStringLiteral(".0/24");
        QCOMPARE(QProcess::execute(
                     QStringLiteral("ip"), { QStringLiteral("route"), QStringLiteral("replace"), routeType, prefix }),
            0);
        auto cleanup = qScopeGuard([&] {
            QProcess::execute(
                QStringLiteral("ip"), { QStringLiteral("route"), QStringLiteral("del"), routeType, prefix });
        });
        UdpTransport transport;
        UdpTransport::Config config;
        config.lanPort = 0;
        config.wanPort = 0;
        config.joinGroup = false;
        QVERIFY(transport.open(config).wanBound);
        QString why;
        QCOMPARE(transport.send(UdpTransport::Wan, "x", 1, QHostAddress(to), quenzal::WanPort, &why), qint64(-1));
        QCOMPARE(why, reason);
        // The held sends of a numbering pass carry it as well.
        transport.holdSends();
        transport.send(UdpTransport::Wan, "x", 1, QHostAddress(to), quenzal::WanPort);
        const std::vector<QString> errors = transport.releaseSends();
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(errors.front(), reason);
    }
};

QTEST_GUILESS_MAIN(TestSendFailure)
#include "tst_sendfailure_netns.moc"
