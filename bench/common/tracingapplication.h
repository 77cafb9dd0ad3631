#pragma once
// The application of the GUI benchmarks. With BENCH_TRACE set, it names every
// event that held the GUI thread longer than 30 ms (BENCH_TRACE=<ms> above 1
// sets another threshold): which object and event type made a freeze.
#include "benchcommon.h"

#include <QApplication>

#include <cstdio>

namespace bench {

class TracingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_trace)
            return QApplication::notify(receiver, event);
        const int type = event->type();
        const qint64 start = monotonicNs();
        const bool done = QApplication::notify(receiver, event);
        const qint64 took = monotonicNs() - start;
        if (took > m_thresholdNs)
            std::fprintf(stderr, "  event %d to %s (%s) took %.0f ms\n", type, receiver->metaObject()->className(),
                qPrintable(receiver->objectName()), double(took) / 1e6);
        return done;
    }

private:
    const bool m_trace = qEnvironmentVariableIsSet("BENCH_TRACE");
    const qint64 m_thresholdNs
        = qint64(qEnvironmentVariableIntValue("BENCH_TRACE") > 1 ? qEnvironmentVariableIntValue("BENCH_TRACE") : 30)
        * 1000000;
};

} // namespace bench
