/*
 * Table-driven checks of how numbers, byte counts, speeds and times become text for the user. The
 * free functions are called directly, while the TStats getters are reached by setting one field of
 * a fresh record. Tests whose text can hold a decimal separator first put a locale scope in place,
 * so the expected strings don't depend on the machine's settings. Each table row carries a name
 * that is shown when its comparison fails.
 */
#include "stats/number_format.h"
#include "stats/stats.h"
#include "stats_test_support.h"

#include <cstdint>
#include <limits>

namespace {

const QLocale pointLocale = QLocale::c();
const QLocale commaLocale(QLocale::Spanish, QLocale::Spain); // "," decimals, "." thousands

TEST(FixedFormat, RoundsAtTheFourthDigitOrTheSecondDecimal) {
    const UserLocaleScope locale(pointLocale);
    // The doubles nearest to 1.005 and 2.675 lie slightly below those decimals, so rounding the
    // stored value would give 1.00 and 2.67. Their rows demand 1.01 and 2.68.
    const struct {
        const char* name;
        double value;
        const char* expected;
    } cases[] = {
        {"zero", 0, "0.00"},
        {"below half a hundredth", 0.004, "0.00"},
        {"half a hundredth rounds up", 0.005, "0.01"},
        {"tiny", 1e-10, "0.00"},
        {"third decimal dropped", 1.001, "1.00"},
        {"one decimal padded", 1.5, "1.50"},
        {"1.005 is rounded as written, not as stored", 1.005, "1.01"},
        {"2.675 is rounded as written, not as stored", 2.675, "2.68"},
        {"second decimal first", 12.3456, "12.35"},
        {"fourth digit first", 123.456, "123.50"},
        {"carry into a fourth integer digit", 999.999, "1000.00"},
        {"four integer digits, half rounds away", 1000.5, "1001.00"},
        {"four integer digits stay fixed", 9999.4, "9999.00"},
        {"no thousands separator", 1234.5, "1235.00"},
        {"rounding up to 10000 turns scientific", 9999.5, "1E04"},
        {"ten thousand", 10000, "1E04"},
        {"scientific keeps four digits", 12345.678, "1.235E04"},
        {"scientific drops trailing zeros", 12000, "1.2E04"},
        {"carry adds a power", 99999, "1E05"},
        {"large", 123456789, "1.235E08"},
        {"three-digit power", 1e100, "1E100"},
        {"negative", -1.5, "-1.50"},
        {"negative half rounds away from zero", -0.005, "-0.01"},
        {"negative scientific", -12345.678, "-1.235E04"},
        {"negative that rounds to zero has no sign", -0.004, "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatFixed(c.value).toStdString(), c.expected);
    }
}

TEST(FixedFormat, UsesTheUsersDecimalSeparatorWithoutGrouping) {
    const UserLocaleScope locale(commaLocale);
    // With grouping this would read 1.235,00 in the Spanish locale.
    EXPECT_EQ(formatFixed(1234.5).toStdString(), "1235,00");
    EXPECT_EQ(formatFixed(12345.678).toStdString(), "1,235E04");
    EXPECT_EQ(formatBytes(1500).toStdString(), "1,50 KB");
}

TEST(FormatBytes, PicksTheDecimalUnitAboveEachThreshold) {
    const UserLocaleScope locale(pointLocale);
    const struct {
        const char* name;
        std::int64_t bytes;
        const char* expected;
    } cases[] = {
        {"zero", 0, "0 B"},
        {"a thousand stays bytes", 1000, "1000 B"},
        {"just above a thousand", 1001, "1.00 KB"},
        {"kilobytes", 1500, "1.50 KB"},
        {"a million stays kilobytes", 1000000, "1000.00 KB"},
        {"just above a million", 1000001, "1.00 MB"},
        {"a thousand million stays megabytes", 1000000000, "1000.00 MB"},
        {"gigabytes", 1500000000, "1.50 GB"},
        {"terabytes stay gigabytes, scientific", 12345678000000, "1.235E04 GB"},
        {"largest count", std::numeric_limits<std::int64_t>::max(), "9.223E09 GB"},
        {"negative", -1, "-1 B"},
        {"large negative stays bytes", -5000000, "-5000000 B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatBytes(c.bytes).toStdString(), c.expected);
    }
}

TEST(GetStrSpeed, PicksTheDecimalUnitAndKeepsTwoDecimalsForBytes) {
    const UserLocaleScope locale(pointLocale);
    const struct {
        const char* name;
        double speed;
        const char* expected;
    } cases[] = {
        {"zero", 0, "0.00 B/s"},
        {"a fraction of a byte", 0.5, "0.50 B/s"},
        {"a thousand stays bytes", 1000, "1000.00 B/s"},
        {"just above a thousand", 1000.004, "1.00 KB/s"},
        {"megabytes", 2500000, "2.50 MB/s"},
        {"a thousand million stays megabytes", 1e9, "1000.00 MB/s"},
        {"gigabytes", 1.5e9, "1.50 GB/s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStats stats;
        stats.speed = c.speed;
        EXPECT_EQ(stats.getStrSpeed().toStdString(), c.expected);
    }
}

// Hours grow past two digits instead of rolling into days. 2147483647 seconds are 596523 hours
// (2147482800 s) and 847 s more, which is 14 minutes and 7 seconds.
TEST(FormatSeconds, WritesHoursMinutesAndSecondsWithoutWrapping) {
    const struct {
        const char* name;
        std::int32_t seconds;
        const char* expected;
    } cases[] = {
        {"zero", 0, "00:00:00"},
        {"one of each", 3725, "01:02:05"},
        {"last second of a day", 86399, "23:59:59"},
        {"hours past a day", 90000, "25:00:00"},
        {"three-digit hours", 360000, "100:00:00"},
        {"largest count", std::numeric_limits<std::int32_t>::max(), "596523:14:07"},
        // The C format with truncating division: every part carries the sign.
        {"negative", -3725, "-01:-02:-05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatSeconds(c.seconds).toStdString(), c.expected);
    }
}

// The row with 1e12 expects the text of the largest 32-bit count, so the value has to be limited
// before it is narrowed: converting an out-of-range double to an integer is undefined in C++.
TEST(GetStrElapsedTime, TruncatesTowardZero) {
    const struct {
        const char* name;
        double elapsed;
        const char* expected;
    } cases[] = {
        {"just below a minute", 59.99, "00:00:59"},
        {"fraction of an hour", 3725.9, "01:02:05"},
        {"negative fraction truncates to zero", -0.5, "00:00:00"},
        {"beyond the 32-bit range is held at its end", 1e12, "596523:14:07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStats stats;
        stats.elapsedTime = c.elapsed;
        EXPECT_EQ(stats.getStrElapsedTime().toStdString(), c.expected);
    }
}

TEST(TStatsGetters, ReadANewRecord) {
    const UserLocaleScope locale(pointLocale);
    const TStats stats;
    EXPECT_EQ(stats.getStrBytes().toStdString(), "0 B");
    EXPECT_EQ(stats.getStrSpeed().toStdString(), "0.00 B/s");
    EXPECT_EQ(stats.getStrElapsedTime().toStdString(), "00:00:00");
}

} // namespace
