/*
 * Sends results to stdout and messages to stderr, and lays out result rows as aligned text or as
 * CSV. writeOut keeps the reason of the first failed stdout write in a file-local string.
 * finishOutput, called with the run's exit code, flushes once more and turns any such failure into
 * an error line and ExitFailure. textTable measures every cell before it writes a row, so the
 * columns line up across the whole table.
 */
#include "cli/output.h"

#include "cli/cliargs.h"
#include "core/export/csv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quenzal::cli {

namespace {

// The reason of the first write to stdout that failed; empty while none did.
QString g_outputError;

// Counts UTF-16 code units: one column each, two for the listed wide ranges. A character outside
// the Basic Multilingual Plane is a surrogate pair and so counts as two. Example: "漢a" gives 2 + 1
// = 3.
int displayWidth(const QString &text)
{
    int w = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // CJK, Hangul, full-width forms: two columns on a terminal.
        w += ((u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3)
                 || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60)
                 || (u >= 0xFFE0 && u <= 0xFFE6))
            ? 2
            : 1;
    }
    return w;
}

} // namespace

void printError(const QString &text)
{
    const QByteArray line = QStringLiteral("quenzal-cli: %1\n").arg(oneLine(text)).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

void printNote(const QString &text)
{
    const QByteArray line = (oneLine(text) + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

bool writeOut(const QByteArray &bytes)
{
    // errno is cleared first, so a failure that sets no errno reports "write error" rather than
    // the reason left by an earlier call.
    errno = 0;
    // An empty array skips fwrite, but the flush still runs, so a failure of output already in the
    // buffer is still caught.
    const bool ok
        = (bytes.isEmpty() || std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()))
        && std::fflush(stdout) == 0;
    // Only the first reason is kept; later failures leave it as it is.
    if (!ok && g_outputError.isEmpty())
        g_outputError = errno ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("write error");
    return ok;
}

int finishOutput(int code)
{
    // Once a failure is recorded, the code passed in is replaced by ExitFailure, even when it was
    // 0.
    if (g_outputError.isEmpty() && std::fflush(stdout) != 0)
        g_outputError = errno ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("write error");
    if (g_outputError.isEmpty())
        return code;
    printError(QStringLiteral("cannot write the output: %1").arg(g_outputError));
    return ExitFailure;
}

QByteArray csvTable(const QStringList &header, const std::vector<QStringList> &rows)
{
    CsvWriter csv;
    csv.addRow(header);
    for (const QStringList &row : rows)
        csv.addRow(row);
    return csv.bytes();
}

QByteArray textTable(const QStringList &header, const std::vector<QStringList> &rows)
{
    // The header decides the column count: cells past it are neither measured nor printed, and a
    // short row prints its missing cells as empty.
    std::vector<int> widths(size_t(header.size()), 0);
    auto measure = [&widths](const QStringList &cells) {
        for (int c = 0; c < cells.size() && c < int(widths.size()); ++c)
            widths[size_t(c)] = qMax(widths[size_t(c)], displayWidth(cells.at(c)));
    };
    measure(header);
    for (const QStringList &r : rows)
        measure(r);
    QByteArray out;
    auto line = [&](const QStringList &cells) {
        QString text;
        for (int c = 0; c < int(widths.size()); ++c) {
            const QString cell = oneLine(cells.value(c));
            text += cell;
            if (c + 1 < int(widths.size()))
                text += QString(widths[size_t(c)] - displayWidth(cell) + 2, QLatin1Char(' '));
        }
        // Trailing blanks are chopped, so a row whose last cells are empty has no padding at its
        // end; blanks at the end of the last cell's own text go too.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out += text.toUtf8();
        out += '\n';
    };
    line(header);
    for (const QStringList &r : rows)
        line(r);
    return out;
}

} // namespace quenzal::cli
