#include "config/time_text.h"

#include "platform/system_info.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int secondsPerDay = 24 * 60 * 60;

double fractionOf(const QTime& time) {
    return static_cast<double>(time.msecsSinceStartOfDay() / 1000) / secondsPerDay;
}

// Reads `minDigits` to `maxDigits` decimal digits at `pos`.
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

// A designator as people write it, for comparing: its letters (with their marks) in lower
// case, so "p. m.", "p.m." and "PM" are the same, and so are "E PASDITES," and "e pasdites".
QString designatorKey(const QString& text) {
    QString key;
    for (const char32_t c : text.toUcs4())
        if (QChar::isLetter(c) || QChar::isMark(c))
            key += QString::fromUcs4(&c, 1).toLower();
    return key;
}

// The text with every decimal digit of any script (Chakma's lie beyond U+FFFF) as 0 to 9.
QString withAsciiDigits(const QString& text) {
    QString result;
    for (const char32_t c : text.toUcs4())
        result += QChar::isDigit(c) ? QString(QChar(u'0' + QChar::digitValue(c)))
                                    : QString::fromUcs4(&c, 1);
    return result;
}

// Morning (false) or afternoon (true) for the designator of every locale Qt knows (with the
// words its format puts around it); a key that means morning in one locale and afternoon in
// another has no meaning here.
const QHash<QString, std::optional<bool>>& knownDesignators() {
    static const QHash<QString, std::optional<bool>> designators = [] {
        QHash<QString, std::optional<bool>> known{{QStringLiteral("am"), false},
                                                  {QStringLiteral("pm"), true}};
        const auto add = [&](const QString& key, bool afternoon) {
            if (key.isEmpty())
                return;
            const auto found = known.constFind(key);
            if (found == known.constEnd())
                known.insert(key, afternoon);
            else if (*found != std::optional<bool>(afternoon))
                known.insert(key, std::nullopt);
        };
        for (const QLocale& locale : QLocale::matchingLocales(
                 QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            add(designatorKey(locale.amText()), false);
            add(designatorKey(locale.pmText()), true);
            // Some formats put words around the designator ("AP 'ga' h:mm:ss"): the letters
            // of a whole morning and afternoon time tell them apart.
            const QString format = longTimeFormatOf(locale);
            const QString morning = designatorKey(locale.toString(QTime(7, 0), format));
            const QString afternoon = designatorKey(locale.toString(QTime(19, 0), format));
            if (morning != afternoon) {
                add(morning, false);
                add(afternoon, true);
            }
        }
        return known;
    }();
    return designators;
}

// Whether a designator (as designatorKey gives it) means morning, afternoon, or is unknown;
// the user's own locale decides first.
std::optional<bool> designatorMeaning(const QString& key) {
    const QLocale locale = userLocale();
    if (key == designatorKey(locale.amText()))
        return false;
    if (key == designatorKey(locale.pmText()))
        return true;
    return knownDesignators().value(key, std::nullopt);
}

// H:mm[:ss] (24-hour) or h:mm[:ss] with a designator before or after it (12-hour); '.' may
// stand for ':'.
std::optional<QTime> parseClock(const QString& written) {
    const QString text = withAsciiDigits(written);
    qsizetype first = 0, last = text.size();
    while (first < last && !text.at(first).isDigit())
        ++first;
    while (last > first && !text.at(last - 1).isDigit())
        --last;
    const QString before = designatorKey(text.left(first));
    const QString after = designatorKey(text.mid(last));
    if (!before.isEmpty() && !after.isEmpty())
        return std::nullopt;
    std::optional<bool> afternoon;
    if (!before.isEmpty() || !after.isEmpty()) {
        afternoon = designatorMeaning(before + after);
        if (!afternoon)
            return std::nullopt;
    }
    const QString clock = text.mid(first, last - first);
    qsizetype pos = 0;
    std::optional<int> hour = readNumber(clock, pos, 1, 2);
    if (!hour || !readSeparator(clock, pos))
        return std::nullopt;
    const std::optional<int> minute = readNumber(clock, pos, 2, 2);
    std::optional<int> second = 0;
    if (minute && pos < clock.size())
        second = readSeparator(clock, pos) ? readNumber(clock, pos, 2, 2) : std::nullopt;
    if (!minute || !second || pos != clock.size())
        return std::nullopt;
    if (afternoon) {
        if (*hour < 1 || *hour > 12)
            return std::nullopt;
        hour = *hour % 12 + (*afternoon ? 12 : 0);
    }
    const QTime time(*hour, *minute, *second);
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

// One locale for each distinct way of writing a long time that Qt knows (format, digits and
// designators): a text the file got under any of them reads back under any other.
const std::vector<QLocale>& timeWritingLocales() {
    static const std::vector<QLocale> locales = [] {
        std::vector<QLocale> distinct;
        QSet<QString> seen;
        for (const QLocale& locale : QLocale::matchingLocales(
                 QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            const QString key = longTimeFormatOf(locale) + u'\n' + locale.amText() + u'\n' +
                                locale.pmText() + u'\n' + locale.zeroDigit();
            if (!seen.contains(key)) {
                seen.insert(key);
                distinct.push_back(locale);
            }
        }
        return distinct;
    }();
    return locales;
}

std::optional<QTime> parseAnyLocalesTime(const QString& text) {
    for (const QLocale& locale : timeWritingLocales()) {
        const QTime time = locale.toTime(text, longTimeFormatOf(locale));
        if (time.isValid())
            return time;
    }
    return std::nullopt;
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
    std::optional<QTime> time = parseClock(trimmed);
    if (!time)
        time = parseAnyLocalesTime(trimmed);
    if (!time)
        return std::nullopt;
    return fractionOf(*time);
}
