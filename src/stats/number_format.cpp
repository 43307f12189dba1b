#include "stats/number_format.h"

#include "platform/system_info.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace {

// A finite value as decimal digits: value = 0.d1d2d3... * 10^(exponent + 1), i.e. the first
// digit stands for 10^exponent.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The shortest decimal text that reads back as the same double. Rounding this text, rather
// than the binary value, rounds 1.005 to 1.01 as a person reading the number expects.
DecimalDigits shortestDecimal(double value) {
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, written.ptr - buffer); // "-1.2345e+04"
    DecimalDigits decimal;
    if (text.front() == '-') {
        decimal.negative = true;
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    for (const char c : text.substr(0, e))
        if (c != '.')
            decimal.digits += c;
    std::string_view power = text.substr(e + 1);
    if (power.front() == '+')
        power.remove_prefix(1);
    std::from_chars(power.data(), power.data() + power.size(), decimal.exponent);
    return decimal;
}

// Adds one to a string of decimal digits.
void incrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// The digits kept when rounding half away from zero at the digit worth 10^lowestPower: the
// result M stands for M * 10^lowestPower, without leading zeros ("0" for zero).
std::string roundedDigits(const DecimalDigits& decimal, int lowestPower) {
    const int keep = decimal.exponent - lowestPower + 1;
    std::string kept;
    char firstDropped = '0';
    if (keep >= 0) {
        kept = decimal.digits.substr(0, keep);
        kept.resize(keep, '0');
        if (static_cast<std::size_t>(keep) < decimal.digits.size())
            firstDropped = decimal.digits[keep];
    }
    if (firstDropped >= '5')
        incrementDigits(kept);
    kept.erase(0, kept.find_first_not_of('0'));
    return kept.empty() ? std::string("0") : kept;
}

QString scientificText(const std::string& rounded, int lowestPower, QChar separator) {
    const int power = static_cast<int>(rounded.size()) - 1 + lowestPower;
    std::string significant = rounded;
    significant.erase(significant.find_last_not_of('0') + 1);
    QString text(QLatin1Char(significant.front()));
    if (significant.size() > 1)
        text += separator + QString::fromLatin1(significant.substr(1));
    // Only values of 10000 and above get here, so the power is never negative.
    return text + QStringLiteral("E%1").arg(power, 2, 10, QLatin1Char('0'));
}

QString fixedText(const std::string& rounded, int lowestPower, QChar separator) {
    // In hundredths, at least three digits so that there is an integer digit.
    std::string hundredths = rounded + std::string(lowestPower + 2, '0');
    if (hundredths.size() < 3)
        hundredths.insert(0, 3 - hundredths.size(), '0');
    const std::size_t point = hundredths.size() - 2;
    return QString::fromLatin1(hundredths.substr(0, point)) + separator +
           QString::fromLatin1(hundredths.substr(point));
}

struct DecimalUnit {
    double factor;
    const char* prefix;
};
constexpr DecimalUnit decimalUnits[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "K"}};

} // namespace

QString formatFixed(double value) {
    if (!std::isfinite(value))
        return QString::number(value); // no reply can hold these
    const DecimalDigits decimal = shortestDecimal(value);
    // Four significant digits or two decimals, whichever stops first.
    const int lowestPower = std::max(decimal.exponent - 3, -2);
    const std::string rounded = roundedDigits(decimal, lowestPower);
    const QChar separator = decimalSeparator();
    const QString sign = decimal.negative && rounded != "0" ? QStringLiteral("-") : QString();
    const int integerDigits = static_cast<int>(rounded.size()) + lowestPower;
    if (integerDigits > 4)
        return sign + scientificText(rounded, lowestPower, separator);
    return sign + fixedText(rounded, lowestPower, separator);
}

QString formatBytes(std::int64_t bytes) {
    for (const DecimalUnit& unit : decimalUnits)
        if (bytes > static_cast<std::int64_t>(unit.factor))
            return formatFixed(static_cast<double>(bytes) / unit.factor) + QLatin1Char(' ') +
                   QLatin1String(unit.prefix) + QLatin1Char('B');
    return QString::number(bytes) + QStringLiteral(" B");
}

QString formatSpeed(double bytesPerSecond) {
    for (const DecimalUnit& unit : decimalUnits)
        if (bytesPerSecond > unit.factor)
            return formatFixed(bytesPerSecond / unit.factor) + QLatin1Char(' ') +
                   QLatin1String(unit.prefix) + QStringLiteral("B/s");
    return formatFixed(bytesPerSecond) + QStringLiteral(" B/s");
}

QString formatSeconds(std::int32_t seconds) {
    return QString::asprintf("%.2d:%.2d:%.2d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

std::int32_t wholeSeconds(double seconds) {
    using Limits = std::numeric_limits<std::int32_t>;
    const double whole = std::trunc(seconds);
    if (!(whole > Limits::min()))
        return Limits::min(); // also NaN
    if (whole >= Limits::max())
        return Limits::max();
    return static_cast<std::int32_t>(whole);
}
