/*
 * Turns the bandwidth text into a request body for the daemon, finds which rate of a weekly
 * timetable holds at a given moment, and words the errors. Timetable entries become minutes
 * counted from Monday 00:00, so the current rate is that of the latest minute not after now.
 */
#include "settings/bandwidth_request.h"

#include "rc/json_string.h"

#include <QRegularExpression>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int minutesPerDay = 24 * 60;

// One timetable entry as (minute of the week, Monday 00:00 being 0; rate); a time without a
// day gives one entry per day. Nothing when the entry is not "[Day-]HH:MM,rate".
std::optional<std::vector<std::pair<int, QString>>> timetableEntry(const QString& entry) {
    static const QRegularExpression pattern(
        QStringLiteral("^(?:(Mon|Tue|Wed|Thu|Fri|Sat|Sun)-)?(\\d{1,2}):(\\d{2}),(.+)$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QStringList days = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    const QRegularExpressionMatch match = pattern.match(entry);
    if (!match.hasMatch())
        return std::nullopt;
    const int hour = match.captured(2).toInt(), minute = match.captured(3).toInt();
    // The pattern accepts any digits, so the range is checked here: "24:00" is no entry.
    if (hour > 23 || minute > 59)
        return std::nullopt;
    const int time = hour * 60 + minute;
    const QString rate = match.captured(4);
    std::vector<std::pair<int, QString>> slots;
    if (match.captured(1).isEmpty()) {
        for (int day = 0; day < 7; ++day)
            slots.emplace_back(day * minutesPerDay + time, rate);
    } else {
        // The pattern ignores case, so the day is put in lower case before the lookup; "Sat-00:00"
        // gives 5 * 1440 = 7200.
        slots.emplace_back(days.indexOf(match.captured(1).toLower()) * minutesPerDay + time, rate);
    }
    return slots;
}

} // namespace

QString bandwidthRequestBody(const QString& bandwidth) {
    const QString rate = bandwidth.trimmed();
    // Only a bare "0" counts as off; a text such as "0k" is sent as it is.
    const bool off = rate.isEmpty() || rate == QStringLiteral("0");
    return QStringLiteral("{\"rate\":") + jsonString(off ? QStringLiteral("off") : rate) +
           QLatin1Char('}');
}

QString bandwidthRateAt(const QString& bandwidth, const QDateTime& now) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList entries = bandwidth.trimmed().split(blanks, Qt::SkipEmptyParts);
    // One word without a comma is a plain rate such as "10M:100k", not a timetable.
    if (entries.size() == 1 && !entries.front().contains(u','))
        return bandwidth;
    std::vector<std::pair<int, QString>> slots;
    for (const QString& entry : entries) {
        const auto entrySlots = timetableEntry(entry);
        // One bad entry gives back the whole text, not a rate taken from half a timetable.
        if (!entrySlots)
            return bandwidth;
        slots.insert(slots.end(), entrySlots->begin(), entrySlots->end());
    }
    // A blank text has no entries and ends here; past this point latest is sure to be set.
    if (slots.empty())
        return bandwidth;
    const int nowMinute =
        (now.date().dayOfWeek() - 1) * minutesPerDay + now.time().hour() * 60 + now.time().minute();
    // The entry last started this week, else the week's last one (still running from before).
    const std::pair<int, QString>* current = nullptr;
    const std::pair<int, QString>* latest = nullptr;
    // With "Mon-08:00,1M Sat-00:00,off" the slots are 480 and 7200. Monday 07:00 is minute 420,
    // before both, so latest gives "off". The >= lets the later of two entries at the same minute
    // win.
    for (const auto& slot : slots) {
        if (slot.first <= nowMinute && (!current || slot.first >= current->first))
            current = &slot;
        if (!latest || slot.first >= latest->first)
            latest = &slot;
    }
    return current ? current->second : latest->second;
}

QString bandwidthRefusedMessage(const QString& bandwidth, const QString& reason) {
    return QStringLiteral("El ancho de banda \"%1\" no es válido y no se ha aplicado (%2). Use "
                          "por ejemplo 0 (sin límite), 1M o 10M:100k.")
        .arg(bandwidth, reason);
}

QString bandwidthNotAppliedMessage(const QString& bandwidth, const QString& reason) {
    return QStringLiteral("No se pudo aplicar el ancho de banda \"%1\": %2").arg(bandwidth, reason);
}
