/*
 * Runs isNewerVersion over pairs of a published and an installed version and checks whether the
 * first counts as strictly newer. Many pairs also appear swapped, so an implementation that only
 * noticed a difference, or that answered true for equal versions, would fail one of the two.
 */
#include "update/version_compare.h"

#include <gtest/gtest.h>

TEST(IsNewerVersion, ComparesDotSeparatedPartsAsNumbersAndOnlyStrictlyNewerIs) {
    struct Case {
        const char* name;
        QString published;
        QString installed;
        bool newer;
    };
    // In "1.0.10" against "1.0.9" the first two parts tie and 10 > 9 decides, where plain text
    // order would put "10" before "9". The 21-digit part does not fit in 64 bits, so parts cannot
    // simply be converted to an integer. "0" is newer than an empty installed version, so empty is
    // not read as version zero, although a missing part after a number is.
    const Case cases[] = {
        {"next patch", "1.0.6", "1.0.5", true},
        {"older patch", "1.0.5", "1.0.6", false},
        {"equal", "1.0.5", "1.0.5", false},
        {"two digits are a larger number", "1.0.10", "1.0.9", true},
        {"a one-digit part is older than two digits", "1.0.9", "1.0.10", false},
        {"major versions as numbers", "10.0", "2.0", true},
        {"major versions as numbers, other way", "2.0", "10.0", false},
        {"leading zeros do not count", "1.0.010", "1.0.9", true},
        {"a number longer than any integer", "1.0.123456789012345678901", "1.0.9", true},
        {"equal with a line break", "1.0.5\n", "1.0.5", false},
        {"equal with CR LF and blanks", " 1.0.5\r\n", "1.0.5 ", false},
        {"newer with a line break", "1.0.6\n", "1.0.5", true},
        {"a missing part is zero", "1.0", "1.0.0", false},
        {"a missing part is zero, other way", "1.0.0", "1.0", false},
        {"one more part", "1.0.1", "1.0", true},
        {"installed longer", "1.0", "1.0.5", false},
        {"empty published", "", "1.0.5", false},
        {"blank published", " \n", "1.0.5", false},
        {"both empty", "", "", false},
        {"empty installed", "0", "", true},
        {"text parts ignore ASCII case", "1.0.5-BETA", "1.0.5-beta", false},
        {"text parts ignore ASCII case, other way", "1.0.5-beta", "1.0.5-BETA", false},
        {"text parts by code", "1.0.rc2", "1.0.rc1", true},
        // 'a' folds to 'A' (0x41), below '_' (0x5F): folding to lower case would say older.
        {"letters fold to upper case", "1._", "1.a", true},
        {"non-ASCII case is a difference", QString::fromUtf8("1.0-\u00E9"),
         QString::fromUtf8("1.0-\u00C9"), true},
        {"non-ASCII case, other way", QString::fromUtf8("1.0-\u00C9"),
         QString::fromUtf8("1.0-\u00E9"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isNewerVersion(c.published, c.installed), c.newer);
    }
}
