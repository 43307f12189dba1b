/*
 * Finds, replaces and removes one task's lines inside a crontab held in memory. The text is split
 * into lines, the task's blocks are cut out of that list, and the rest is joined again around the
 * new block, if there is one. Nothing is kept between calls, and an error leaves the caller's text
 * untouched.
 */
#include "schtasks/crontab_blocks.h"

#include "common/errors.h"

#include <algorithm>
#include <optional>

namespace {

QByteArray beginMarker(const QString& name) {
    return "# BEGIN quorvane task " + name.toUtf8();
}
QByteArray endMarker(const QString& name) {
    return "# END quorvane task " + name.toUtf8();
}

// Blanks around the line and a trailing carriage return don't matter, and only ASCII letters are
// folded.
bool isMarker(const QByteArray& line, const QByteArray& marker) {
    return line.trimmed().compare(marker, Qt::CaseInsensitive) == 0;
}

// The crontab as lines without their line feeds; a last line without one counts as a line.
QList<QByteArray> splitLines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    // split gives at least one element, so last() is valid even for an empty crontab, which ends
    // up as no lines.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray joinLines(const QList<QByteArray>& lines) {
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + '\n'; // cron ignores a last line without a line feed
    return text;
}

// Removes every block of the task; returns where the first one was.
std::optional<qsizetype> removeBlocks(QList<QByteArray>& lines, const QString& name) {
    const QByteArray begin = beginMarker(name);
    const QByteArray end = endMarker(name);
    std::optional<qsizetype> firstPosition;
    // After a removal i stays put, because the line behind the block has moved to that index.
    for (qsizetype i = 0; i < lines.size();) {
        if (!isMarker(lines[i], begin)) {
            ++i;
            continue;
        }
        qsizetype last = i + 1;
        while (last < lines.size() && !isMarker(lines[last], end))
            ++last;
        if (last == lines.size())
            throw AppError(
                QStringLiteral("The crontab has the line \"%1\" without its line \"%2\"; "
                               "mend it with crontab -e.")
                    .arg(QString::fromUtf8(begin), QString::fromUtf8(end)));
        lines.remove(i, last - i + 1);
        // Later removals happen at or after this index, so it stays valid in the shortened list.
        if (!firstPosition)
            firstPosition = i;
    }
    return firstPosition;
}

} // namespace

bool containsTaskBlock(const QByteArray& crontab, const QString& name) {
    const QByteArray begin = beginMarker(name);
    const QList<QByteArray> lines = splitLines(crontab);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QByteArray& line) { return isMarker(line, begin); });
}

QByteArray withTaskBlock(const QByteArray& crontab, const QString& name,
                         const QList<QByteArray>& lines) {
    QList<QByteArray> all = splitLines(crontab);
    const qsizetype position = removeBlocks(all, name).value_or(all.size());
    return joinLines(all.first(position) + QList<QByteArray>{beginMarker(name)} + lines +
                     QList<QByteArray>{endMarker(name)} + all.sliced(position));
}

QByteArray withoutTaskBlock(const QByteArray& crontab, const QString& name) {
    QList<QByteArray> lines = splitLines(crontab);
    // Returning the original rather than joined lines keeps a missing last line feed, so the
    // caller sees no change.
    if (!removeBlocks(lines, name))
        return crontab;
    return joinLines(lines);
}
