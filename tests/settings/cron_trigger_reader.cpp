/*
 * Expands each cron line into the starts it stands for, one per combination of minute, hour and
 * weekday, so tests can compare sets of times whatever way the lines are grouped.
 */
#include "cron_trigger_reader.h"

#include <gtest/gtest.h>

std::set<Trigger> triggersOfCronLines(const QList<QByteArray>& lines) {
    std::set<Trigger> triggers;
    for (const QByteArray& line : lines) {
        if (line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        // value() gives an empty array for a missing field, so a short line fails here without
        // reading out of range.
        EXPECT_GE(fields.size(), 5) << line.constData();
        EXPECT_EQ(fields.value(2), "*") << line.constData();
        EXPECT_EQ(fields.value(3), "*") << line.constData();
        // Cron counts from Sunday as 0, Trigger from Monday as 0: cron's 1 gives (1 + 6) % 7 = 0,
        // and its 0 gives 6.
        for (const QByteArray& minute : fields.value(0).split(','))
            for (const QByteArray& hour : fields.value(1).split(','))
                for (const QByteArray& cronDay : fields.value(4).split(','))
                    triggers.insert({(cronDay.toInt() + 6) % 7, hour.toInt(), minute.toInt()});
    }
    return triggers;
}
