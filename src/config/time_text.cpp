#include "config/time_text.h"

#include "platform/system_info.h"

#include <QList>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace {

constexpr int secondsPerDay = 24 * 60 * 60;

double fractionOf(const QTime& time) {
    return static_cast<double>(time.msecsSinceStartOfDay() / 1000) / secondsPerDay;
}

// Reads `minDigits` to `maxDigits` decimal digits (of any script) at `pos`.
std::optional<int> readNumber(QStringView text, qsizetype& pos, int minDigits, int maxDigits) {
    int value = 0;
    int digits = 0;
    while (pos < text.size() && digits < maxDigits && text.at(pos).isDigit()) {
        value = value * 10 + text.at(pos).digitValue();
        ++digits;
        ++pos;
    }
    if (digits < minDigits)
        return std::nullopt;
    return value;
}

bool readSeparator(QStringView text, qsizetype& pos) {
    if (pos < text.size() && (text.at(pos) == u':' || text.at(pos) == u'.')) {
        ++pos;
        return true;
    }
    return false;
}

struct Designator {
    QString text;
    bool afternoon;
};

// Takes a morning or afternoon designator off either end of `text`; tells which one it was.
// Blanks count as equal whatever their kind: locales spell "p. m." with no-break spaces.
std::optional<bool> takeDesignator(QString& text) {
    text = text.simplified();
    const QLocale locale = userLocale();
    const QList<Designator> designators = {{locale.amText(), false},
                                           {locale.pmText(), true},
                                           {QStringLiteral("AM"), false},
                                           {QStringLiteral("PM"), true}};
    for (const Designator& designator : designators) {
        const QString designatorText = designator.text.simplified();
        if (designatorText.isEmpty())
            continue;
        if (text.endsWith(designatorText, Qt::CaseInsensitive)) {
            text.chop(designatorText.size());
        } else if (text.startsWith(designatorText, Qt::CaseInsensitive)) {
            text.remove(0, designatorText.size());
        } else {
            continue;
        }
        text = text.trimmed();
        return designator.afternoon;
    }
    return std::nullopt;
}

// H:mm[:ss] (24-hour) or h:mm[:ss] with a designator (12-hour); '.' may stand for ':'.
std::optional<QTime> parseClock(QString text) {
    const std::optional<bool> afternoon = takeDesignator(text);
    qsizetype pos = 0;
    std::optional<int> hour = readNumber(text, pos, 1, 2);
    if (!hour || !readSeparator(text, pos))
        return std::nullopt;
    const std::optional<int> minute = readNumber(text, pos, 2, 2);
    std::optional<int> second = 0;
    if (minute && pos < text.size())
        second = readSeparator(text, pos) ? readNumber(text, pos, 2, 2) : std::nullopt;
    if (!minute || !second || pos != text.size())
        return std::nullopt;
    if (afternoon) {
        if (*hour < 1 || *hour > 12)
            return std::nullopt;
        hour = *hour % 12 + (*afternoon ? 12 : 0);
    }
    const QTime time(*hour, *minute, *second);
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

} // namespace

QString formatTimeText(double dayFraction) {
    double fraction = std::fabs(std::fmod(dayFraction, 1.0));
    if (!std::isfinite(fraction))
        fraction = 0;
    const int seconds =
        std::min(static_cast<int>(std::lround(fraction * secondsPerDay)), secondsPerDay - 1);
    return userLocale().toString(QTime(0, 0).addSecs(seconds), longTimeFormat());
}

std::optional<double> parseTimeText(const QString& text) {
    const QString trimmed = text.trimmed();
    const QTime own = userLocale().toTime(trimmed, longTimeFormat());
    if (own.isValid())
        return fractionOf(own);
    const std::optional<QTime> clock = parseClock(trimmed);
    if (!clock)
        return std::nullopt;
    return fractionOf(*clock);
}
