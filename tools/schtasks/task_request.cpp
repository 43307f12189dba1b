/*
 * Parses a scheduler command line into a TaskRequest in two passes. The verb picks a table of
 * permitted options, the first pass collects their values by name, and the second converts and
 * checks each value for that verb. The first problem found throws, so a request that is returned
 * has passed all the checks. The configuration folder is not an option here; the caller fills it
 * in afterwards.
 */
#include "schtasks/task_request.h"

#include "common/control_characters.h"
#include "common/errors.h"

#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <vector>

namespace {

// An option without a value is a flag: only its presence counts.
struct OptionSpec {
    const char* name;
    bool takesValue;
};

// /IT is accepted so that such command lines parse, but parseCreate doesn't read it.
const std::vector<OptionSpec> createOptions = {
    {"/SC", true}, {"/D", true},  {"/TN", true},  {"/ST", true}, {"/TR", true}, {"/RL", true},
    {"/RU", true}, {"/F", false}, {"/IT", false}, {"/DU", true}, {"/RI", true}};
const std::vector<OptionSpec> deleteOptions = {{"/TN", true}, {"/RU", true}, {"/F", false}};

// The position in this list is the weekday number, Monday 0 to Sunday 6, which weeklyTriggers and
// the cron conversion rely on. Keep the order.
const QStringList dayCodes = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

// Upper-case option name -> its value (empty for a flag or a blank day list).
using OptionValues = std::map<QString, QString>;

// The pointer refers into the table passed in, so that table must outlive it. Both tables here
// last as long as the program.
const OptionSpec* findOption(const std::vector<OptionSpec>& specs, const QString& argument) {
    const auto found = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& spec) {
        return argument.compare(QLatin1String(spec.name), Qt::CaseInsensitive) == 0;
    });
    return found == specs.end() ? nullptr : &*found;
}

OptionValues readOptions(const QStringList& arguments, const std::vector<OptionSpec>& specs) {
    OptionValues values;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const OptionSpec* spec = findOption(specs, arguments[i]);
        if (!spec)
            throw AppError(QStringLiteral("Invalid argument or option: \"%1\".").arg(arguments[i]));
        // The table's spelling becomes the key, so "/tn" and "/TN" count as the same option and
        // the lookups need only one form.
        const QString name = QLatin1String(spec->name);
        if (values.count(name))
            throw AppError(QStringLiteral("The option %1 is given more than once.").arg(name));
        QString value;
        if (spec->takesValue) {
            // An argument that matches an option of this verb is not taken as a value. In "/D /TN
            // Backup" the day list is therefore blank and /TN is read next. Another word with a
            // slash, such as a path, is still a value.
            const bool hasValue = i + 1 < arguments.size() && !findOption(specs, arguments[i + 1]);
            if (hasValue)
                value = arguments[++i];
            else if (name != QLatin1String("/D")) // "/D" followed by nothing is an empty list
                throw AppError(QStringLiteral("The option %1 needs a value.").arg(name));
        }
        values[name] = value;
    }
    return values;
}

// Only absence is an error here. A value given as an empty string passes, and the parser of that
// option has to refuse it.
QString required(const OptionValues& values, const char* name) {
    const auto found = values.find(QLatin1String(name));
    if (found == values.end())
        throw AppError(QStringLiteral("The option %1 is missing.").arg(QLatin1String(name)));
    return found->second;
}

// An absent option and a blank one look the same in the result; where that matters, parseCreate
// asks the map with count.
QString optional(const OptionValues& values, const char* name) {
    const auto found = values.find(QLatin1String(name));
    return found == values.end() ? QString() : found->second;
}

// The name becomes part of the marker lines in the crontab, where a line break would split a
// marker in two. The name is returned untrimmed.
QString parseName(const QString& value) {
    if (value.trimmed().isEmpty() || hasControlCharacter(value))
        throw AppError(QStringLiteral("Invalid task name for /TN: \"%1\".").arg(value));
    return value;
}

WeekdaySet parseDays(const QString& value) {
    WeekdaySet days;
    if (value.trimmed().isEmpty())
        return days;
    if (value.trimmed() == u'*')
        return {0, 1, 2, 3, 4, 5, 6};
    // "mon, FRI" gives 0 and 4. Empty parts are kept by split, so a stray comma as in "MON,,TUE"
    // is refused as an invalid day.
    for (const QString& code : value.split(u',')) {
        const qsizetype day = dayCodes.indexOf(code.trimmed().toUpper());
        if (day < 0)
            throw AppError(QStringLiteral("Invalid day \"%1\" for /D: use MON, TUE, WED, THU, FRI, "
                                          "SAT, SUN separated by commas.")
                               .arg(code));
        days.insert(int(day));
    }
    return days;
}

void parseStartTime(const QString& value, TaskRequest& request) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch match = pattern.match(value);
    // Without a match the captures are empty and convert to 0, so these lines are harmless before
    // hasMatch is checked. Seconds left out become 0 the same way.
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    const int second = match.captured(3).toInt();
    if (!match.hasMatch() || hour > 23 || minute > 59 || second > 59)
        throw AppError(
            QStringLiteral("Invalid start time for /ST: \"%1\" (expected HH:mm:ss).").arg(value));
    // "7:05" gives 7 * 60 + 5 = 425. The range check keeps the result between 0 and 1439.
    request.startMinuteOfDay = hour * 60 + minute;
    request.startSecond = second;
}

int parseDuration(const QString& value) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,4}):(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(value);
    // "01:30" gives 90 minutes. Hours may go up to 9999, as a duration can exceed a day, and the
    // sum still fits an int.
    const int minutes = match.captured(1).toInt() * 60 + match.captured(2).toInt();
    if (!match.hasMatch() || match.captured(2).toInt() > 59 || minutes == 0)
        throw AppError(
            QStringLiteral("Invalid duration for /DU: \"%1\" (expected HH:mm).").arg(value));
    return minutes;
}

int parseInterval(const QString& value) {
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,6}$"));
    const int minutes = value.toInt();
    // toInt alone would also take a sign or surrounding blanks, so the pattern insists on bare
    // digits.
    if (!pattern.match(value).hasMatch() || minutes < 1 || minutes > 599940)
        throw AppError(
            QStringLiteral("Invalid interval for /RI: \"%1\" (minutes from 1 to 599940).")
                .arg(value));
    return minutes;
}

TaskRequest parseCreate(const OptionValues& values) {
    TaskRequest request;
    request.action = TaskRequest::Action::Create;
    if (required(values, "/SC").compare(QLatin1String("WEEKLY"), Qt::CaseInsensitive) != 0)
        throw AppError(QStringLiteral("Only the schedule /SC WEEKLY is supported."));
    request.name = parseName(required(values, "/TN"));
    // A missing /D is treated as a blank one: no days, which makes the update remove the task.
    request.days = parseDays(optional(values, "/D"));
    parseStartTime(required(values, "/ST"), request);
    request.command = parseTaskCommand(required(values, "/TR"));
    // cron runs a line with the rights of the crontab's owner; the run level only has to be
    // one the scheduler knows.
    const QString runLevel = optional(values, "/RL");
    // The presence test lets a missing /RL through, while an empty value is refused.
    if (values.count(QStringLiteral("/RL")) &&
        runLevel.compare(QLatin1String("HIGHEST"), Qt::CaseInsensitive) != 0 &&
        runLevel.compare(QLatin1String("LIMITED"), Qt::CaseInsensitive) != 0)
        throw AppError(QStringLiteral("Invalid run level for /RL: \"%1\" (HIGHEST or LIMITED).")
                           .arg(runLevel));
    request.runAs = optional(values, "/RU");
    request.force = values.count(QStringLiteral("/F")) > 0;

    const bool hasInterval = values.count(QStringLiteral("/RI")) > 0;
    const bool hasDuration = values.count(QStringLiteral("/DU")) > 0;
    // An interval without a duration would have no end, and a duration without an interval nothing
    // to repeat.
    if (hasInterval != hasDuration)
        throw AppError(QStringLiteral("The options /RI and /DU go together."));
    if (hasInterval)
        request.repetition = Repetition{parseInterval(required(values, "/RI")),
                                        parseDuration(required(values, "/DU"))};
    return request;
}

TaskRequest parseDelete(const OptionValues& values) {
    TaskRequest request;
    request.action = TaskRequest::Action::Delete;
    request.name = parseName(required(values, "/TN"));
    request.runAs = optional(values, "/RU");
    request.force = values.count(QStringLiteral("/F")) > 0;
    return request;
}

} // namespace

TaskRequest parseTaskRequest(const QStringList& arguments) {
    // value(0) gives an empty string when there are no arguments, which falls through to the error
    // at the end.
    const QString verb = arguments.value(0);
    const QStringList options = arguments.mid(1);
    if (verb.compare(QLatin1String("/create"), Qt::CaseInsensitive) == 0)
        return parseCreate(readOptions(options, createOptions));
    if (verb.compare(QLatin1String("/delete"), Qt::CaseInsensitive) == 0)
        return parseDelete(readOptions(options, deleteOptions));
    throw AppError(QStringLiteral("Invalid argument or option: \"%1\". Type /create or /delete "
                                  "first.")
                       .arg(verb));
}
