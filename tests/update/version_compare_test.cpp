#include "update/version_compare.h"

#include <gtest/gtest.h>

TEST(IsNewerVersion, ComparesTextUnitByUnitIgnoringAsciiCase) {
    struct Case {
        const char* name;
        QString published;
        QString installed;
        bool newer;
    };
    const Case cases[] = {
        {"next patch", "1.0.6", "1.0.5", true},
        {"older patch", "1.0.5", "1.0.6", false},
        {"equal", "1.0.5", "1.0.5", false},
        {"two digits compare as text", "1.0.10", "1.0.9", false},
        {"two digits the other way", "1.0.9", "1.0.10", true},
        {"case only differs", "1.0.5-BETA", "1.0.5-beta", false},
        {"case only differs, other way", "1.0.5-beta", "1.0.5-BETA", false},
        {"trailing line break is longer", "1.0.5\n", "1.0.5", true},
        {"installed longer", "1.0", "1.0.5", false},
        {"empty published", "", "1.0.5", false},
        {"both empty", "", "", false},
        {"empty installed", "0", "", true},
        // 'a' folds to 'A' (0x41), below '_' (0x5F): folding to lower case would say newer.
        {"letters fold to upper case", "1_", "1a", true},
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
