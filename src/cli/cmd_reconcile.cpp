// reconcile: the database's Terminal table against the terminals that answer.
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/session.h"
#include "core/discovery/reconcile.h"
#include "core/discovery/terminalexport.h"
#include "core/export/json.h"
#include "core/export/records.h"
#include "core/serverdb/dbcore.h"

#include <QJsonArray>

namespace quenzal::cli {

using namespace quenzal::serverdb;

// Reads the Terminal table, scans the network, and lists the differences between the two.
int runReconcile(const ReconcileOptions &o)
{
    // The file first: a database that cannot be read costs no scan.
    const TerminalListing listing = readTerminals(o.database);
    if (!listing.ok) {
        printError(QStringLiteral("cannot read the Terminal table of %1: %2").arg(o.database, listing.error));
        return ExitFailure;
    }
    // Each database row is reduced to its ID, IP, MAC and Name texts, the same four fields each
    // scanned row is reduced to below.
    std::vector<TerminalIdentity> database;
    for (const TerminalRow &r : listing.rows)
        database.push_back(TerminalIdentity { r.texts[kColId], r.texts[kColIp], r.texts[kColMac], r.texts[kColName] });

    Session session;
    if (!session.open(o.scan.wan, o.scan.interface))
        return ExitFailure;
    const ScanResult scan = session.scan(o.scan);
    reportLosses(scan);
    // Any non-zero code from scanOutcome ends the run before comparing, so an unusable scan does
    // not turn into a list of terminals reported as missing.
    if (const int failed = scanOutcome(scan, o.scan))
        return failed;
    // Scanned rows are sorted by ID before they are reduced, so their order does not depend on the
    // order replies arrived in.
    const std::vector<TerminalTexts> rows = sortedById(scan);
    std::vector<TerminalIdentity> scanned;
    for (const TerminalTexts &r : rows)
        scanned.push_back(identityOfListRow(r));

    const std::vector<Difference> diffs = reconcileTerminals(database, scanned);
    QByteArray out;
    if (o.scan.format == Format::Json) {
        QJsonArray records;
        // Each difference is rendered together with both identity lists.
        for (const Difference &d : diffs)
            records.append(differenceJson(d, database, scanned));
        out = jsonArrayBytes(records);
    } else {
        std::vector<QStringList> cells;
        for (const Difference &d : diffs)
            cells.push_back(differenceCells(d, database, scanned));
        if (o.scan.format == Format::Csv) {
            out = csvTable(differenceHeader(), cells);
        } else {
            out = textTable(differenceHeader(), cells);
            // Only the table gets the "no differences" line; empty CSV or JSON output carries just
            // its header or an empty array.
            if (cells.empty())
                out += "no differences: the database and the network agree\n";
        }
    }
    if (!writeOut(out))
        return ExitFailure; // said by finishOutput()
    // The summary note comes after the output has been written.
    printNote(QStringLiteral("%1 in the database, %2 answering, %3 differences")
                  .arg(database.size())
                  .arg(scanned.size())
                  .arg(diffs.size()));
    // The exit code depends only on whether any difference was found.
    return diffs.empty() ? ExitOk : ExitDifferences;
}

} // namespace quenzal::cli
