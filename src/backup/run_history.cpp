/*
 * Keeps runs as JSON lines in a text file, oldest first, and hands them out newest first.
 * historyLine writes what parseHistoryLine reads, so the two must change together. A run can have
 * two lines, one written under way and one at its end; parseRunHistory pairs them by trigger and
 * start. appendRunHistory adds one line, or rewrites the file when it is full or holds unreadable
 * lines, while markRunDelivered rewrites it to change a record. A rewrite needs the lock, reads
 * the file under it, and saves unreadable lines before replacing anything.
 */
#include "backup/run_history.h"

#include "common/errors.h"

#include "platform/atomic_file.h"
#include "platform/durable_append.h"
#include "platform/file_lock.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <utility>

namespace {

// The words written to the file, used in both directions. Changing one makes older lines
// unreadable; a trigger without a pair here is written as an empty text, which triggerNamed
// refuses.
constexpr std::array<std::pair<RunTrigger, const char*>, 5> triggerNames{{
    {RunTrigger::Button, "button"},
    {RunTrigger::Scheduled, "scheduled"},
    {RunTrigger::CaughtUp, "caughtUp"},
    {RunTrigger::Restore, "restore"},
    {RunTrigger::Verification, "verification"},
}};

QString triggerName(RunTrigger trigger) {
    for (const auto& [value, name] : triggerNames)
        if (value == trigger)
            return QString::fromLatin1(name);
    return {};
}

std::optional<RunTrigger> triggerNamed(const QString& text) {
    for (const auto& [value, name] : triggerNames)
        if (text == QLatin1String(name))
            return value;
    return std::nullopt;
}

// A value that is no string becomes an empty text and so no time. The offset in the text fixes the
// moment, which is then shown in this computer's zone: 22:30+01:00 read on a computer set to UTC
// becomes 21:30.
std::optional<QDateTime> timeOf(const QJsonValue& value) {
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() ? std::optional(time.toLocalTime()) : std::nullopt;
}

// A whole number held exactly by a JSON number (counts and byte totals stay far below 2^53).
std::optional<std::int64_t> countOf(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    const auto whole = static_cast<std::int64_t>(number);
    // The trip to an integer and back finds fractions: 3.5 becomes 3, which differs, and is
    // refused. Negatives are refused too, so a -1 has to be left out of a line, not written.
    if (static_cast<double>(whole) != number || whole < 0)
        return std::nullopt;
    return whole;
}

QByteArray withoutLineEnd(QByteArrayView line) {
    QByteArray bytes = line.toByteArray();
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    return bytes;
}

// The lines of the file's text; a missing "\n" at the end (a cut write) still ends a line.
QList<QByteArray> linesOf(const QByteArray& content) {
    // A final "\n" gives one empty last piece, and so does an empty text: "a\nb\n" is two lines
    // and an empty file none. Blank lines in between stay and count as no record.
    QList<QByteArray> lines = content.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool readWhole(const QString& path, QByteArray& content, QString* errorText) {
    QFile file(path);
    if (!file.exists()) {
        content.clear();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    content = file.readAll();
    return true;
}

} // namespace

QByteArray historyLine(const RunOutcome& run) {
    // The times are tied to a fixed offset before formatting, because Qt's ISO text of a plain
    // local time carries no offset.
    QJsonObject record{
        {QStringLiteral("trigger"), triggerName(run.trigger)},
        {QStringLiteral("started"),
         run.started.toOffsetFromUtc(run.started.offsetFromUtc()).toString(Qt::ISODateWithMs)},
        {QStringLiteral("ended"),
         run.ended.toOffsetFromUtc(run.ended.offsetFromUtc()).toString(Qt::ISODateWithMs)},
        {QStringLiteral("jobs"), run.jobs},
        {QStringLiteral("errors"), run.errors},
        {QStringLiteral("bytes"), static_cast<double>(run.bytes)},
        {QStringLiteral("delivered"), run.reportDelivered},
        {QStringLiteral("report"), run.report},
    };
    // Only when set, so the lines of every other run read as they always have.
    if (run.interrupted)
        record.insert(QStringLiteral("interrupted"), true);
    // Left out at -1 but written at 0, so a run that kept versions and replaced nothing stays
    // distinct from one with versions off.
    if (run.keptVersions >= 0)
        record.insert(QStringLiteral("versions"), run.keptVersions);
    if (run.restorableSince.isValid())
        record.insert(QStringLiteral("restorableSince"),
                      run.restorableSince.toUTC().toString(Qt::ISODateWithMs));
    if (run.versionBytes >= 0)
        record.insert(QStringLiteral("versionBytes"), static_cast<double>(run.versionBytes));
    if (run.underWay) {
        record.insert(QStringLiteral("underWay"), true);
        record.insert(QStringLiteral("program"), static_cast<double>(run.program));
        record.insert(QStringLiteral("daemon"), static_cast<double>(run.daemon));
    }
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

// The fields are read first, then judged, and the run is filled only when they fit, so no
// half-read record gets out. A field such as versions may be missing, as in lines that never had
// it, but one present with a wrong value refuses the whole line.
std::optional<RunOutcome> parseHistoryLine(QByteArrayView line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(withoutLineEnd(line), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject record = document.object();
    const auto trigger = triggerNamed(record.value(QStringLiteral("trigger")).toString());
    const auto started = timeOf(record.value(QStringLiteral("started")));
    const auto ended = timeOf(record.value(QStringLiteral("ended")));
    const auto jobs = countOf(record.value(QStringLiteral("jobs")));
    const auto errors = countOf(record.value(QStringLiteral("errors")));
    const auto bytes = countOf(record.value(QStringLiteral("bytes")));
    const QJsonValue delivered = record.value(QStringLiteral("delivered"));
    const QJsonValue report = record.value(QStringLiteral("report"));
    const QJsonValue interrupted = record.value(QStringLiteral("interrupted"));
    const QJsonValue versions = record.value(QStringLiteral("versions"));
    const auto keptVersions = countOf(versions);
    const QJsonValue since = record.value(QStringLiteral("restorableSince"));
    const auto restorableSince = timeOf(since);
    const QJsonValue areaBytes = record.value(QStringLiteral("versionBytes"));
    const auto versionBytes = countOf(areaBytes);
    if (!(since.isUndefined() || restorableSince) || !(areaBytes.isUndefined() || versionBytes))
        return std::nullopt;
    const QJsonValue underWay = record.value(QStringLiteral("underWay"));
    const auto program = countOf(record.value(QStringLiteral("program")));
    const auto daemon = countOf(record.value(QStringLiteral("daemon")));
    if (!(underWay.isUndefined() || (underWay.isBool() && program && daemon)))
        return std::nullopt;
    if (!trigger || !started || !ended || !jobs || !errors || !bytes || !delivered.isBool() ||
        !report.isString() || *jobs > INT32_MAX || *errors > INT32_MAX ||
        !(interrupted.isUndefined() || interrupted.isBool()) ||
        !(versions.isUndefined() || (keptVersions && *keptVersions <= INT32_MAX)))
        return std::nullopt;
    RunOutcome run;
    run.trigger = *trigger;
    run.started = *started;
    run.ended = *ended;
    run.jobs = static_cast<int>(*jobs);
    run.errors = static_cast<int>(*errors);
    run.bytes = *bytes;
    run.reportDelivered = delivered.toBool();
    run.interrupted = interrupted.toBool();
    run.keptVersions = keptVersions ? static_cast<int>(*keptVersions) : -1;
    if (restorableSince)
        run.restorableSince = *restorableSince;
    run.versionBytes = versionBytes.value_or(-1);
    run.report = report.toString();
    run.underWay = underWay.toBool();
    run.program = program.value_or(0);
    run.daemon = daemon.value_or(0);
    return run;
}

namespace {

// Trigger and start serve as a run's key. QDateTime compares moments, not zones, and the text
// keeps milliseconds, so a run in memory matches its own line.
bool sameRun(const RunOutcome& a, const RunOutcome& b) {
    return a.trigger == b.trigger && a.started == b.started;
}

// The runs recorded under way whose end no record tells, each once.
std::vector<RunOutcome> stillUnderWay(const std::vector<RunOutcome>& starts,
                                      const std::vector<RunOutcome>& ends) {
    std::vector<RunOutcome> open;
    for (const RunOutcome& start : starts) {
        const auto told = [&start](const RunOutcome& run) { return sameRun(run, start); };
        if (std::none_of(ends.begin(), ends.end(), told) &&
            std::none_of(open.begin(), open.end(), told))
            open.push_back(start);
    }
    return open;
}

} // namespace

RunHistory parseRunHistory(const QByteArray& content) {
    RunHistory history;
    std::vector<RunOutcome> starts;
    const QList<QByteArray> lines = linesOf(content);
    for (qsizetype number = 0; number < lines.size(); ++number) {
        if (std::optional<RunOutcome> run = parseHistoryLine(lines[number])) {
            (run->underWay ? starts : history.runs).push_back(std::move(*run));
        } else {
            if (history.skippedLines++ == 0)
                history.firstSkippedLine = static_cast<int>(number + 1);
        }
    }
    // Done before the cut below: an end among the dropped runs must still close its start, or that
    // run would show as under way.
    history.underWay = stillUnderWay(starts, history.runs);
    // The list is still oldest first here, so the surplus goes from the front: of 205 runs the
    // first 5 go. The reversal has to come after.
    if (history.runs.size() > historyCapacity)
        history.runs.erase(history.runs.begin(), history.runs.end() - historyCapacity);
    std::reverse(history.runs.begin(), history.runs.end());
    return history;
}

namespace {

// The lines of `content` that are no record go, as they were, to the end of the side file, so
// that a replacement of the history loses none of them; how many in `setAside`. False, with the
// reason in `errorText`, when they could not be kept there.
bool keepDamagedLines(const QString& path, const QByteArray& content, int* setAside,
                      QString* errorText) {
    QByteArray damaged;
    int count = 0;
    for (const QByteArray& line : linesOf(content))
        if (!parseHistoryLine(line)) {
            damaged += line + '\n';
            ++count;
        }
    if (count == 0)
        return true;
    // Saved before the caller replaces the file: a stop between the two steps leaves the lines in
    // both places instead of in neither.
    if (!appendDurably(damagedHistoryLinesPath(path), damaged, errorText))
        return false;
    if (setAside)
        *setAside += count;
    return true;
}

// The runs (newest first) as the file's text, oldest first, then the runs still under way.
QByteArray historyText(std::vector<RunOutcome>::const_reverse_iterator oldest,
                       std::vector<RunOutcome>::const_reverse_iterator end,
                       const std::vector<RunOutcome>& underWay) {
    // Reverse iterators walk the newest-first runs back into file order. The open starts go last
    // whatever their times, which is harmless because parseRunHistory sorts them out by their
    // mark, not their place.
    QByteArray text;
    for (; oldest != end; ++oldest)
        text += historyLine(*oldest);
    for (const RunOutcome& run : underWay)
        text += historyLine(run);
    return text;
}

} // namespace

bool readRunHistory(const QString& path, RunHistory& history, QString* errorText) {
    QByteArray content;
    if (!readWhole(path, content, errorText))
        return false;
    history = parseRunHistory(content);
    return true;
}

QString damagedHistoryLinesPath(const QString& path) {
    return path + QStringLiteral(".danado");
}

bool appendRunHistory(const QString& path, const RunOutcome& run, QString* errorText,
                      int* setAside) {
    // The system drops the lock of a killed writer.
    std::unique_ptr<ExclusiveFileLock> lock;
    try {
        lock = ExclusiveFileLock::tryFor(path + QStringLiteral(".lock"), std::chrono::seconds(5));
    } catch (const AppError&) {
        // An unusable lock file: only an append, which needs no lock, is done.
    }
    // Null both when the wait gave no lock and when the lock file could not be used; either way
    // the run is still recorded, by appending.
    const bool locked = lock != nullptr;
    // Read after the attempt to lock, so that a replacement carries the records other writers
    // added during the wait.
    QByteArray content;
    if (!readWhole(path, content, errorText))
        return false;
    const QByteArray record = historyLine(run);
    const RunHistory history = parseRunHistory(content);
    // Counts lines, not runs, before this one is added: starts and unreadable lines fill the file
    // too. With 200 lines present the next run causes a rewrite, and as that leaves 200 runs, so
    // does each one after it.
    const bool full = linesOf(content).size() >= historyCapacity;
    // Without the lock another writer may be replacing the file: only an append is safe then;
    // so it is while the damaged lines cannot be kept.
    if (locked && (full || history.skippedLines > 0) &&
        keepDamagedLines(path, content, setAside, nullptr)) {
        // Leaves one place for the new record: of 200 runs the newest 199 stay, and crend() - 199
        // starts at the second oldest. With fewer runs, all stay.
        const auto kept = std::min<std::size_t>(history.runs.size(), historyCapacity - 1);
        // The record of a run's end also ends its record under way.
        std::vector<RunOutcome> underWay = history.underWay;
        std::erase_if(underWay, [&run](const RunOutcome& each) { return sameRun(each, run); });
        const QByteArray text =
            historyText(history.runs.crend() - static_cast<std::ptrdiff_t>(kept),
                        history.runs.crend(), underWay);
        return replaceFileAtomically(path, text + record, errorText, FileAccess::OwnerOnly);
    }
    // A line cut short by a killed write must not swallow this record.
    const bool cutShort = !content.isEmpty() && !content.endsWith('\n');
    // After a text ending in {"trig the "\n" goes first: the fragment stays a line of its own,
    // which readers skip, and the record remains readable.
    return appendDurably(path, cutShort ? '\n' + record : record, errorText);
}

bool markRunDelivered(const QString& path, const RunOutcome& run, QString* errorText,
                      int* setAside) {
    // Changing a recorded line means replacing the file, so there is no fallback to appending as
    // in appendRunHistory: without the lock nothing is written.
    std::unique_ptr<ExclusiveFileLock> lock;
    try {
        lock = ExclusiveFileLock::tryFor(path + QStringLiteral(".lock"), std::chrono::seconds(5));
    } catch (const AppError& error) {
        if (errorText)
            *errorText = error.message();
        return false;
    }
    if (!lock) {
        if (errorText)
            *errorText = QStringLiteral("otro programa tiene el historial bloqueado");
        return false;
    }
    QByteArray content;
    if (!readWhole(path, content, errorText))
        return false;
    RunHistory history = parseRunHistory(content);
    const auto recorded =
        std::find_if(history.runs.begin(), history.runs.end(),
                     [&run](const RunOutcome& each) { return sameRun(each, run); });
    if (recorded == history.runs.end() || recorded->reportDelivered)
        return true;
    recorded->reportDelivered = true;
    // Here a failure to save the unreadable lines ends the call, because the replacement below
    // would lose them.
    if (history.skippedLines > 0 && !keepDamagedLines(path, content, setAside, errorText))
        return false;
    return replaceFileAtomically(
        path, historyText(history.runs.crbegin(), history.runs.crend(), history.underWay),
        errorText, FileAccess::OwnerOnly);
}

std::optional<QDateTime> lastGoodRunStart(const std::vector<RunOutcome>& newestFirst) {
    // good() would be too strict: a backup whose report did not go out has still copied its files,
    // so only errors and interruption rule it out.
    for (const RunOutcome& run : newestFirst)
        if (run.isBackup() && run.errors == 0 && !run.interrupted)
            return run.started;
    return std::nullopt;
}
