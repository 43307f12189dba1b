/*
 * Checks which names may be used for a local file, with one table of allowed and refused names.
 */
#include "platform/file_names.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalNames, TheFileSystemRefusesWhatItCannotHold) {
    // The limit counts UTF-8 bytes, not letters: 255 times 'a' fits, while 128 times 'ñ' is 256
    // bytes and does not. A backslash is an ordinary character here.
    const struct {
        const char* name;
        QString fileName;
        bool allowed;
    } cases[] = {
        {"plain", "informe.txt", true},
        {"blanks, accents and a backslash", "Año 2020 \\ copia", true},
        {"255 bytes", QString(255, u'a'), true},
        {"256 bytes", QString(256, u'a'), false},
        {"128 two-byte letters", QString(128, u'ñ'), false},
        {"empty", "", false},
        {"dot", ".", false},
        {"dot dot", "..", false},
        {"slash", "a/b", false},
        {"NUL", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isAllowedLocalName(c.fileName), c.allowed);
    }
}

} // namespace
