/*
 * Checks that compactJSON drops white space between tokens and copies the rest. Two tables of
 * single UTF-16 units drive the first three tests: white space goes outside strings and stays
 * inside them, while units that merely resemble it stay even outside. The last table covers what
 * decides whether a string is open: quotes, escapes and text that ends early. Broken JSON is not
 * refused there, only compacted as far as it goes.
 */
#include "rc/json_access.h"

#include <gtest/gtest.h>

namespace {

// Takes one UTF-16 unit, not a whole character, which is what lets the table hold a lone
// surrogate.
QString unit(char16_t code) {
    return QString(QChar(code));
}

struct SpaceCase {
    const char* name;
    char16_t unit;
};

// Every kind of white space that the daemon's replies may carry between tokens.
const SpaceCase whiteSpace[] = {
    {"tab U+0009", 0x0009},
    {"line feed U+000A", 0x000A},
    {"vertical tab U+000B", 0x000B},
    {"form feed U+000C", 0x000C},
    {"carriage return U+000D", 0x000D},
    {"space U+0020", 0x0020},
    {"next line U+0085", 0x0085},
    {"no-break space U+00A0", 0x00A0},
    {"ogham space mark U+1680 (Zs)", 0x1680},
    {"en quad U+2000 (Zs)", 0x2000},
    {"narrow no-break space U+202F (Zs)", 0x202F},
    {"ideographic space U+3000 (Zs)", 0x3000},
    {"line separator U+2028 (Zl)", 0x2028},
    {"paragraph separator U+2029 (Zp)", 0x2029},
};

// Units that look blank or sit next to the list but are not white space: they stay.
const SpaceCase notWhiteSpace[] = {
    {"backspace U+0008", 0x0008},
    {"shift out U+000E", 0x000E},
    {"unit separator U+001F", 0x001F},
    {"control U+0084", 0x0084},
    {"zero width space U+200B (Cf)", 0x200B},
    {"byte order mark U+FEFF (Cf)", 0xFEFF},
    {"lone high surrogate U+D800", 0xD800},
};

TEST(CompactJSON, RemovesEveryWhiteSpaceKindOutsideStrings) {
    for (const SpaceCase& c : whiteSpace) {
        SCOPED_TRACE(c.name);
        const QString s = unit(c.unit);
        // The unit fills all six gaps, including those before the first token and after the last.
        EXPECT_EQ(compactJSON(s + "{" + s + "\"a\"" + s + ":" + s + "1" + s + "}" + s),
                  QStringLiteral("{\"a\":1}"));
    }
}

TEST(CompactJSON, KeepsEveryWhiteSpaceKindInsideStrings) {
    for (const SpaceCase& c : whiteSpace) {
        SCOPED_TRACE(c.name);
        const QString s = unit(c.unit);
        // The unit also stands right after the opening quote and right before the closing one,
        // where a string state that changes one unit late or early would show.
        const QString text = "{\"a" + s + "b\":\"" + s + "x" + s + "\"}";
        EXPECT_EQ(compactJSON(text), text);
    }
}

TEST(CompactJSON, KeepsUnitsThatAreNotWhiteSpace) {
    for (const SpaceCase& c : notWhiteSpace) {
        SCOPED_TRACE(c.name);
        const QString text = "[1," + unit(c.unit) + "2]";
        EXPECT_EQ(compactJSON(text), text);
    }
}

struct CompactCase {
    const char* name;
    QString input;
    QString expected;
};

TEST(CompactJSON, Table) {
    // Escapes pair up from the left. In `"a\\"` the first backslash takes the second, so the quote
    // closes the string and the spaces after it go. In `"\\\" x"` the third backslash takes the
    // quote, so the string is still open and its space stays.
    const CompactCase cases[] = {
        {"empty text", "", ""},
        {"spaced object with line breaks",
         "{ \"name\" : \"My Docs\" ,\r\n  \"list\" : [ 1 , 2 ] ,\n\t\"o\" : { } \n}",
         R"({"name":"My Docs","list":[1,2],"o":{}})"},
        {"escaped quote followed by a space stays inside the string",
         R"({"a" : "say \" hi" , "b" : 1 })", R"({"a":"say \" hi","b":1})"},
        {"escaped backslash before the closing quote ends the string", R"(["a\\" , "b c" ])",
         R"(["a\\","b c"])"},
        {"escaped backslash then escaped quote", R"([ "\\\" x" ])", R"(["\\\" x"])"},
        {"backslash outside a string is copied", R"(\ [ 1 ])", R"(\[1])"},
        {"trailing backslash inside an open string", R"(  "abc \)", R"("abc \)"},
        {"trailing backslash outside strings", "{ } \\", "{}\\"},
        {"unterminated string keeps its spaces", "[ \"a b", "[\"a b"},
        {"surrogate pair outside strings stays", QString::fromUtf8("[ \xF0\x9F\x98\x80 ]"),
         QString::fromUtf8("[\xF0\x9F\x98\x80]")},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compactJSON(c.input), c.expected);
    }
}

} // namespace
