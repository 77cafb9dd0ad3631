#pragma once
// A running `quenzal-cli watch --format json` of the end-to-end tests, its
// events read as they come.
#include "clirun.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace clitest {

// `start` adds "watch --format json" before the options; `next` waits for an
// event, passing over the others; `end` signals it and reads what is left.
class WatchRun
{
public:
    bool start(const QStringList &args, const QStringList &environment = {})
    {
        if (!environment.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const QString &v : environment)
                env.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
            m_process.setProcessEnvironment(env);
        }
        m_process.start(QStringLiteral(QUENZAL_CLI), QStringList { s("watch"), s("--format"), s("json") } + args);
        return m_process.waitForStarted(5000);
    }

    // The next event `event` of `mac` after the last one found, waiting for
    // it up to `timeoutMs`; events of others in between are passed over.
    bool next(const QString &event, const QString &mac, QJsonObject *found = nullptr, int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            for (; m_cursor < m_events.size(); ++m_cursor) {
                const QJsonObject &e = m_events[m_cursor];
                if (e.value(QLatin1String("event")).toString() == event
                    && e.value(QLatin1String("mac")).toString() == mac) {
                    if (found)
                        *found = e;
                    ++m_cursor;
                    return true;
                }
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            read();
        }
    }

    // Ends it with `signal`; its exit code (-1: it did not end, -2: it
    // crashed). The events it wrote meanwhile are read.
    int end(int signal)
    {
        ::kill(pid_t(m_process.processId()), signal);
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return -1;
        }
        read();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }

    const QList<QJsonObject> &events() const { return m_events; }
    // The MACs of every `event` read so far, in order.
    QStringList said(const QString &event) const
    {
        QStringList macs;
        for (const QJsonObject &e : m_events) {
            if (e.value(QLatin1String("event")).toString() == event)
                macs << e.value(QLatin1String("mac")).toString();
        }
        return macs;
    }
    QByteArray stderrText() { return m_process.readAllStandardError(); }
    QProcess &process() { return m_process; }

private:
    void read()
    {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine();
            QJsonParseError error {};
            const QJsonDocument d = QJsonDocument::fromJson(line, &error);
            QVERIFY2(error.error == QJsonParseError::NoError && d.isObject(), line.constData());
            m_events << d.object();
        }
    }

    QProcess m_process;
    QList<QJsonObject> m_events;
    qsizetype m_cursor = 0;
};

} // namespace clitest
