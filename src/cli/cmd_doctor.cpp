// doctor: the core's diagnosis on the tool's sockets, its rows and verdict
// as a table or one JSON object.
#include "cli/commands.h"
#include "cli/output.h"
#include "core/diagnosis/diagnosis.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quenzal::cli {

namespace {

// One table row per check in report order (CHECK, STATUS, DETAIL, FIX), followed by a single
// verdict line.
QByteArray doctorTable(const DiagnosisReport &report)
{
    std::vector<QStringList> cells;
    for (const CheckResult &c : report.checks)
        cells.push_back({ c.check, checkStatusText(c.status), c.detail, c.fix });
    QByteArray out = textTable(
        { QStringLiteral("CHECK"), QStringLiteral("STATUS"), QStringLiteral("DETAIL"), QStringLiteral("FIX") }, cells);
    const DiagnosisVerdict &v = report.verdict;
    // A verdict without a named check prints only its text. One with a check reads "verdict:
    // <status> (<check>): <text>".
    QString line = v.check.isEmpty()
        ? QStringLiteral("verdict: %1").arg(v.text)
        : QStringLiteral("verdict: %1 (%2): %3").arg(checkStatusText(v.status), v.check, v.text);
    // "; fix: ..." is appended only when the verdict has a fix.
    if (!v.fix.isEmpty())
        line += QStringLiteral("; fix: ") + v.fix;
    return out + line.toUtf8() + '\n';
}

// The object holds verdict, interface, terminals and checks. An empty verdict check or interface
// name becomes JSON null, while an empty fix stays "".
QByteArray doctorJson(const DiagnosisReport &report)
{
    QJsonArray checks;
    for (const CheckResult &c : report.checks)
        checks.append(
            QJsonObject { { QStringLiteral("check"), c.check }, { QStringLiteral("status"), checkStatusText(c.status) },
                { QStringLiteral("detail"), c.detail }, { QStringLiteral("fix"), c.fix } });
    const DiagnosisVerdict &v = report.verdict;
    const QJsonObject verdict { { QStringLiteral("status"), checkStatusText(v.status) },
        { QStringLiteral("check"), v.check.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(v.check) },
        { QStringLiteral("text"), v.text }, { QStringLiteral("fix"), v.fix } };
    const QJsonObject o { { QStringLiteral("verdict"), verdict },
        { QStringLiteral("interface"),
            report.interfaceName.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(report.interfaceName) },
        { QStringLiteral("terminals"), report.terminals }, { QStringLiteral("checks"), checks } };
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

} // namespace

// The options are copied into DiagnosisOptions, the diagnosis runs inside a local event loop, and
// the report is printed as a table or JSON.
int runDoctor(const DoctorOptions &options)
{
    DiagnosisOptions d;
    d.interfaceName = options.interfaceName;
    d.wan = options.wan;
    d.range = options.range;
    d.count = options.count;
    d.waitMs = options.waitMs;
    Diagnosis diagnosis(d);
    QEventLoop loop;
    // The connection is made before start() so that the finished signal is what ends loop.exec().
    QObject::connect(&diagnosis, &Diagnosis::finished, &loop, &QEventLoop::quit);
    diagnosis.start();
    loop.exec();
    const DiagnosisReport &report = diagnosis.report();
    // When the output cannot be written the result is ExitFailure, whatever the checks found.
    if (!writeOut(options.format == Format::Json ? doctorJson(report) : doctorTable(report)))
        return ExitFailure;
    return report.anyFailed() ? ExitNotVerified : ExitOk; // 3: a check failed
}

} // namespace quenzal::cli
