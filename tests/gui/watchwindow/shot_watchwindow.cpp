// The watch window's picture for the documentation: the main window's
// "工具 → 站点监视…" watching eight simulated terminals for a few minutes
// while control datagrams make one flap, one go offline for good, one go
// offline and come back, and one change its volume; then the timeline shows
// the whole watch and the window is saved as a PNG. Runs only inside the
// namespace rig, under Xvfb or offscreen:
//
//   QUENZAL_TOOLS_DIR=build/tools tests/netns/run-in-netns.sh
//       xvfb-run -a -s "-screen 0 1400x900x24" build/tests/gui/watchwindow/shot_watchwindow OUT.png [SECONDS]
#include <QApplication>
#include <QDoubleSpinBox>
#include <QHostAddress>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>

#include "gui/mainwindow/toolforkx.h"
#include "gui/watchwindow/watchtimeline.h"
#include "gui/watchwindow/watchwindow.h"
#include "netnsrig.h"
#include "ui_toolforkx.h"

namespace {

QByteArray fleet()
{
    QByteArray text = "mask = 255.255.0.0\ngateway = 198.18.0.254\nserver = 198.18.0.1\nfirmware = 545\nvolume = 8\n";
    for (int i = 1; i <= 8; ++i)
        text += QStringLiteral("[terminal]\nid = %1\nip = 198.18.1.%2\nmac = 02:00:00:00:00:%3\n")
                    .arg(i * 3)
                    .arg(10 + i)
                    .arg(QString::number(10 + i, 16).toUpper().rightJustified(2, QLatin1Char('0')))
                    .toLatin1();
    return text;
}

void control(const QByteArray &text)
{
    QUdpSocket socket;
    const QByteArray bytes = "qz-ctl " + text;
    socket.writeDatagram(bytes, QHostAddress(testrig::terminalAddress()), 12682);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (!testrig::inTestNetns() || argc < 2) {
        std::fprintf(stderr, "usage (inside tests/netns/run-in-netns.sh): shot_watchwindow OUT.png [SECONDS]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? std::max(30, QByteArray(argv[2]).toInt()) : 180;
    for (int i = 1; i <= 8; ++i)
        testrig::addTerminalAddress(QStringLiteral("198.18.1.%1").arg(10 + i));
    QTemporaryDir dir;
    testrig::Simulator sim;
    if (!sim.start(dir.path(), fleet(), QStringLiteral("shot"), qEnvironmentVariable("QZ_NETNS_TERM"),
            { QStringLiteral("--seconds"), QString::number(seconds + 60) })) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }

    ToolForKX main;
    main.show();
    main.form()->actionWatch->trigger();
    WatchWindow *window = main.findChild<WatchWindow *>();
    window->findChild<QDoubleSpinBox *>(QStringLiteral("spinBox_WatchInterval"))->setValue(0.5);
    window->resize(1380, 860);
    window->findChild<QPushButton *>(QStringLiteral("but_WatchStart"))->click();
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();

    // The script, in seconds of a 180 s watch, stretched to the one asked.
    const double k = seconds / 180.0;
    struct Step
    {
        double at;
        const char *control;
    };
    const Step steps[] = {
        { 15, "02:00:00:00:00:0C answers=0" }, // flaps: offline, back, offline, ...
        { 22, "02:00:00:00:00:0C answers=all" },
        { 34, "02:00:00:00:00:0C answers=0" },
        { 40, "02:00:00:00:00:0C answers=all" },
        { 55, "02:00:00:00:00:0C answers=0" },
        { 62, "02:00:00:00:00:0C answers=all" },
        { 48, "02:00:00:00:00:0F answers=0" }, // offline for good
        { 70, "02:00:00:00:00:0B volume=3" }, // a change
        { 95, "02:00:00:00:00:12 answers=0" }, // offline and back
        { 130, "02:00:00:00:00:12 answers=all" },
        { 110, "02:00:00:00:00:0C answers=0" },
        { 116, "02:00:00:00:00:0C answers=all" },
    };
    for (const Step &s : steps) {
        const QByteArray text = s.control;
        QTimer::singleShot(int(s.at * k * 1000), &app, [text] { control(text); });
    }
    QTimer::singleShot(seconds * 1000, &app, [&] {
        window->flush();
        window->timeline()->setSpan(startMs - 5000, QDateTime::currentMSecsSinceEpoch());
        window->timeline()->scrollToRow(0);
        app.processEvents();
        const bool saved = window->grab().save(out);
        std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        window->stop();
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
