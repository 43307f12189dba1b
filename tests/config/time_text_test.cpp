/*
 * Pins the conversion between a time of day, held as a fraction of a day, and the clock text saved
 * for it. Two tables check single cases under a chosen locale: formatting to text, and parsing
 * text or refusing it with nullopt. Two further tests chain both steps, writing under one locale
 * and reading under another, since the text does not say which locale wrote it. UserLocaleScope
 * sets the locale for a block, so its position decides which locale a call sees.
 */
#include "config/time_text.h"

#include "config_test_helpers.h"

#include <QLocale>
#include <QString>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double secondsPerDay = 86400;

// The sum is an int but secondsPerDay is a double, so the division keeps its fraction: 7:30 is
// 27000 / 86400 = 0.3125.
double at(int hour, int minute, int second = 0) {
    return (hour * 3600 + minute * 60 + second) / secondsPerDay;
}

struct FormatCase {
    const char* name;
    const char* locale;
    double dayFraction;
    const char* expected;
};

TEST(FormatTimeText, UsesTheLongTimeFormatOfTheUsersLocale) {
    // The last rows fix the numeric edges. 3.3125 loses its whole days and gives 07:30:00, and 0.6
    // s past 7:30 rounds up to 07:30:01. A time 0.2 s before midnight would round to 24:00:00, so
    // it is held at 23:59:59.
    const FormatCase cases[] = {
        {"24-hour with leading zero", "de_DE", at(7, 30), "07:30:00"},
        {"12-hour morning", "en_US", at(7, 30), "7:30:00 AM"},
        {"12-hour afternoon", "en_US", at(19, 5, 9), "7:05:09 PM"},
        {"12-hour midnight", "en_US", 0, "12:00:00 AM"},
        {"C locale", "C", at(7, 30), "07:30:00"},
        {"point as separator, no leading zero", "fi_FI", at(7, 30), "7.30.00"},
        {"time zone in parentheses dropped", "es_ES", at(7, 30), "7:30:00"},
        {"time zone before the time dropped", "zh_CN", at(7, 30), "07:30:00"},
        {"whole days ignored", "C", 3 + at(7, 30), "07:30:00"},
        {"rounded to whole seconds", "C", at(7, 30) + 0.6 / secondsPerDay, "07:30:01"},
        {"never reaches midnight of the next day", "C", 1 - 0.2 / secondsPerDay, "23:59:59"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be a named variable: a temporary would end at its semicolon, before
        // formatTimeText runs.
        UserLocaleScope locale{QLocale(QString::fromLatin1(c.locale))};
        EXPECT_EQ(formatTimeText(c.dayFraction).toStdString(), c.expected);
    }
}

struct ParseCase {
    const char* name;
    const char* locale;
    QString text;
    std::optional<double> expected;
};

TEST(ParseTimeText, ReadsTheLocalesFormatAndCommonClockForms) {
    // With a designator the hour must be 1 to 12: 12 AM is hour 0, 12:15 pm stays 12:15 and 7 PM
    // is 19, while 13:00 PM and 0:30 AM are refused. Minutes need two digits, so "7:3" is no time.
    const ParseCase cases[] = {
        {"locale's own 24-hour", "de_DE", "07:30:00", at(7, 30)},
        {"locale's own 12-hour", "en_US", "7:30:00 PM", at(19, 30)},
        {"12 AM is midnight", "en_US", "12:00:00 AM", at(0, 0)},
        {"12 PM is noon, lower case", "en_US", "12:15 pm", at(12, 15)},
        {"locale's designator", "es_ES", "7:30:00 p. m.", at(19, 30)},
        {"locale's digits and designator", "ar_SA", QString::fromUtf8("٧:٣٠:٠٠ ص"), at(7, 30)},
        {"en_US text under C", "C", "7:30:00 AM", at(7, 30)},
        {"en_US afternoon under C", "C", "7:05:09 PM", at(19, 5, 9)},
        {"de_DE text under C", "C", "07:30:00", at(7, 30)},
        {"fi_FI text under C", "C", "7.30.00", at(7, 30)},
        {"C text under en_US", "en_US", "19:30:00", at(19, 30)},
        {"C text under fi_FI", "fi_FI", "19:30:00", at(19, 30)},
        {"without seconds", "C", "7:30", at(7, 30)},
        {"designator first", "C", "PM 7:30:00", at(19, 30)},
        {"es_US afternoon under C", "C", QString::fromUtf8("7:30:00\u00a0p.\u00a0m."), at(19, 30)},
        {"dotted designator", "C", "7:30:00 a.m.", at(7, 30)},
        {"spaced and dotted upper case", "C", "7:30 P. M.", at(19, 30)},
        {"fr_CA text under C", "C", "19 h 30 min 00 s", at(19, 30)},
        {"ko_KR text under C", "C", QString::fromUtf8("오후 7:30:00"), at(19, 30)},
        {"ar_EG text under C", "C", QString::fromUtf8("٧:٣٠:٠٠ م"), at(19, 30)},
        {"unknown word as designator", "C", "7:30:00 xm", std::nullopt},
        {"designators on both sides", "C", "AM 7:30 PM", std::nullopt},
        {"surrounding blanks", "C", "  07:30:00\t", at(7, 30)},
        {"empty", "C", "", std::nullopt},
        {"words", "C", "half past seven", std::nullopt},
        {"hour 25", "C", "25:00:00", std::nullopt},
        {"minute 60", "C", "7:60", std::nullopt},
        {"second 61", "C", "7:30:61", std::nullopt},
        {"one-digit minutes", "C", "7:3", std::nullopt},
        {"four fields", "C", "7:30:00:00", std::nullopt},
        {"13 with a designator", "C", "13:00 PM", std::nullopt},
        {"0 with a designator", "C", "0:30 AM", std::nullopt},
        {"trailing garbage", "C", "07:30:00x", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        UserLocaleScope locale{QLocale(QString::fromLatin1(c.locale))};
        // The doubles are compared exactly, so the parser has to arrive at the same value as at(),
        // not merely a close one.
        EXPECT_EQ(parseTimeText(c.text), c.expected);
    }
}

// The scheduled run starts under the C locale and must read what the user's locale wrote.
TEST(ParseTimeText, ReadsUnderCWhatEachLocaleWrote) {
    const char* const locales[] = {"de_DE", "en_US", "en_GB", "fi_FI", "es_ES",
                                   "zh_CN", "it_IT", "hi_IN", "da_DK"};
    // Midnight and noon are the two times a 12-hour clock both writes as 12, so only the
    // designator separates them. 23:59:59 is the last second of the day.
    const double times[] = {at(0, 0), at(7, 30), at(12, 0), at(19, 5, 9), at(23, 59, 59)};
    for (const char* name : locales) {
        for (const double time : times) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(time));
            QString written;
            {
                // The inner block ends the writer's locale before the C locale is set, and written
                // is declared outside it to outlive it.
                UserLocaleScope locale{QLocale(QString::fromLatin1(name))};
                written = formatTimeText(time);
                EXPECT_EQ(parseTimeText(written), std::optional<double>(time));
            }
            UserLocaleScope c{QLocale::c()};
            EXPECT_EQ(parseTimeText(written), std::optional<double>(time)) << written.toStdString();
        }
    }
}

// Whatever locale the user had when the settings were saved, a scheduled run (locale C) and
// a start under another locale read the same time back.
TEST(ParseTimeText, EveryLocalesTextReadsUnderCAndOtherLocales) {
    // The three wildcards together match every locale Qt has data for.
    const QList<QLocale> writers =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // Without this check an empty list would let the loops below pass without testing anything.
    ASSERT_GT(writers.size(), 300) << "Qt should know hundreds of locales";
    const QLocale readers[] = {QLocale::c(), QLocale(QStringLiteral("en_US")),
                               QLocale(QStringLiteral("es_CO")), QLocale(QStringLiteral("ko_KR"))};
    const double times[] = {at(0, 0), at(7, 30), at(12, 0), at(19, 5, 9), at(23, 59, 59)};
    // Misses are gathered instead of reported one at a time, so a failure shows the full list of
    // writer, text and reader. More than 300 writers with 5 times and 4 readers make over 6000
    // reads.
    std::vector<std::string> unread;
    for (const QLocale& writer : writers) {
        for (const double time : times) {
            QString written;
            {
                UserLocaleScope locale{writer};
                written = formatTimeText(time);
            }
            for (const QLocale& reader : readers) {
                UserLocaleScope locale{reader};
                const std::optional<double> read = parseTimeText(written);
                // A refused text is caught first, which also keeps *read from being used when
                // empty. The rest is compared in whole seconds, the finest step the text holds.
                if (!read ||
                    std::lround(*read * secondsPerDay) != std::lround(time * secondsPerDay))
                    unread.push_back(writer.name().toStdString() + " \"" + written.toStdString() +
                                     "\" under " + reader.name().toStdString());
            }
        }
    }
    EXPECT_EQ(unread, std::vector<std::string>{});
}

} // namespace
