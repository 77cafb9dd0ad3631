// doctor: its options.
#include "cli/options.h"

#include <cmath>

namespace quenzal::cli {

// Doctor takes options only; any positional argument is rejected below.
Command parseDoctor(const QStringList &rest)
{
    SubParser sp(QStringLiteral("doctor"),
        QStringLiteral("Checks why a scan finds no terminals, or only some: the interface, the ports, the firewall,\n"
                       "the LAN query on every interface, the WAN range, the terminals' addresses and losses.\n"
                       "Prints one row per check and the verdict: the most likely cause and its fix."));
    const QCommandLineOption seconds(QStringLiteral("seconds"),
        QStringLiteral("the wait for replies after each query (default 3)"), QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("table (default) or json"),
        QStringLiteral("FORMAT"), QStringLiteral("table"));
    const QCommandLineOption wan(QStringLiteral("wan"),
        QStringLiteral("also query every address of this range, e.g. 10.0.1.1-10.0.1.200 (5 ms apart)"),
        QStringLiteral("FROM-TO"));
    sp.parser.addOptions({ interfaceOption(), wan, seconds, format });
    if (const std::optional<Command> early = sp.start(rest))
        return *early;
    if (!sp.parser.positionalArguments().isEmpty())
        return invalid(QStringLiteral("doctor: unexpected argument '%1'").arg(sp.parser.positionalArguments().first()));
    Command c;
    c.kind = Command::Doctor;
    DoctorOptions &o = c.doctor;
    // Without --wan the range and count are left untouched. With it, parseScanRangeText fills both
    // or explains why the text is bad.
    if (sp.parser.isSet(wan)) {
        o.wan = true;
        QString why;
        if (!parseScanRangeText(sp.parser.value(wan), &o.range, &o.count, &why))
            return invalid(QStringLiteral("doctor: bad --wan range '%1': %2").arg(sp.parser.value(wan), why));
    }
    bool ok = false;
    // Fractional seconds are accepted: "2.5" becomes 2500 ms and "0.1" becomes 100. The isfinite
    // test is needed because NaN fails both range comparisons and would otherwise pass.
    const double s = sp.parser.value(seconds).toDouble(&ok);
    if (!ok || !std::isfinite(s) || s < 0.1 || s > 60)
        return invalid(QStringLiteral("doctor: bad --seconds '%1': 0.1 to 60").arg(sp.parser.value(seconds)));
    // std::lround rounds to the nearest millisecond; the default "3" gives 3000.
    o.waitMs = int(std::lround(s * 1000));
    // This command checks its format by hand and accepts only table or json; csv is rejected here.
    const QString f = sp.parser.value(format);
    if (f == QLatin1String("table"))
        o.format = Format::Table;
    else if (f == QLatin1String("json"))
        o.format = Format::Json;
    else
        return invalid(QStringLiteral("doctor: bad --format '%1': table or json").arg(f));
    QString error;
    QNetworkInterface iface;
    // Only the interface name is kept. The resolved QNetworkInterface is used only to validate and
    // is then dropped.
    if (!readInterface(sp.parser, &o.interfaceName, &iface, &error))
        return invalid(QStringLiteral("doctor: ") + error);
    return c;
}

} // namespace quenzal::cli
