/*
 * Checks two functions that undo each other: splitCommandLine turns one string into arguments by
 * the Windows rules, and quoteArgument writes an argument so that the split reads it back
 * unchanged. Tables of literal cases first pin each direction on its own. A round trip then joins
 * the two, which catches a mismatch that neither table shows. Many cases are raw string literals,
 * where the backslashes are exactly the ones the functions see.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* name;
    QString commandLine;
    QStringList expected;
};

// The first word has its own rule: a backslash does not escape there, and a quoted program ends at
// the next quote, so "prog"next arg gives three words. In later words backslashes matter just
// before a quote. A run of 2n gives n and the quote opens or closes a group; a run of 2n+1 gives n
// and a literal quote, so three of them leave one backslash and a quote.
TEST(SplitCommandLine, FollowsTheWindowsRules) {
    const SplitCase cases[] = {
        {"empty", "", {}},
        {"only blanks", " \t ", {}},
        {"plain words", "prog a b", {"prog", "a", "b"}},
        {"runs of spaces and tabs separate once", "prog \t a  \tb\t", {"prog", "a", "b"}},
        {"leading blanks before the program", "  prog a", {"prog", "a"}},
        {"quoted program with a blank",
         R"("/opt/my app/rclone" rcd)",
         {"/opt/my app/rclone", "rcd"}},
        {"quoted program keeps a trailing backslash", R"("C:\dir\" x)", {R"(C:\dir\)", "x"}},
        {"quoted program ends at its closing quote", R"("prog"next arg)", {"prog", "next", "arg"}},
        {"unquoted program keeps quotes as they are", R"(pr"og a)", {R"(pr"og)", "a"}},
        {"unterminated quoted program takes the rest", R"("my prog a)", {"my prog a"}},
        {"quotes group blanks", R"(p "a b" c)", {"p", "a b", "c"}},
        {"quotes inside a word", R"(p a"b c"d)", {"p", "ab cd"}},
        {"empty quoted argument", R"(p "" x)", {"p", "", "x"}},
        {"backslashes not before a quote are literal",
         R"(p C:\dir\ a\\b)",
         {"p", R"(C:\dir\)", R"(a\\b)"}},
        {"one backslash escapes a quote", R"(p a\"b)", {"p", R"(a"b)"}},
        {"two backslashes and a quote: one backslash, quote groups",
         R"(p a\\"b c")",
         {"p", R"(a\b c)"}},
        {"three backslashes and a quote: one backslash and a quote",
         R"(p a\\\"b)",
         {"p", R"(a\"b)"}},
        {"four backslashes and a quote: two backslashes, quote groups",
         R"(p "a\\\\" b)",
         {"p", R"(a\\)", "b"}},
        {"escaped quote inside quotes", R"(p "a \"b\" c")", {"p", R"(a "b" c)"}},
        {"doubled quote inside quotes is a literal quote",
         R"(p "a""b c" d)",
         {"p", R"(a"b c)", "d"}},
        {"four quotes give one quote", R"(p """")", {"p", "\""}},
        {"doubled quote outside quotes is an empty group", R"(p a""b)", {"p", "ab"}},
        {"unterminated quote runs to the end", R"(p "a b)", {"p", "a b"}},
        {"pattern with braces and star",
         "rclone --exclude=*.{iso,exe}",
         {"rclone", "--exclude=*.{iso,exe}"}},
        {"non-ASCII text passes through", "p \"héllo wörld\" É", {"p", "héllo wörld", "É"}},
        {"newline is not a separator", "p a\nb", {"p", "a\nb"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitCommandLine(c.commandLine), c.expected);
    }
}

struct QuoteCase {
    const char* name;
    QString argument;
    QString quoted;
};

TEST(QuoteArgument, QuotesOnlyWhenNeeded) {
    const QuoteCase cases[] = {
        {"plain word", "rcd", "rcd"},
        {"pattern", "--exclude=*.{iso,exe}", "--exclude=*.{iso,exe}"},
        {"backslashes alone", R"(C:\dir\)", R"(C:\dir\)"},
        {"empty", "", R"("")"},
        {"blank", "a b", R"("a b")"},
        {"tab", "a\tb", "\"a\tb\""},
        {"quote", R"(a"b)", R"("a\"b")"},
        {"backslash before a quote", R"(a\"b)", R"("a\\\"b")"},
        {"trailing backslash with a blank", R"(C:\my dir\)", R"("C:\my dir\\")"},
    };
    for (const QuoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quoteArgument(c.argument), c.quoted);
    }
}

// Each argument is put between two neighbours, so an escape that leaks past the argument's
// end shows in the next one.
TEST(QuoteArgument, SplitGivesEveryArgumentBack) {
    const QString tricky[] = {
        "--exclude=*.{iso,exe}",
        R"(a "b" c)",
        R"(C:\dir\)",
        R"(C:\my dir\)",
        "",
        R"(\\")",
        R"(\)",
        R"(\\)",
        R"(")",
        R"("")",
        R"(a\\\"b)",
        "\t",
        " leading and trailing ",
        "--config=/home/é/Quorvane.conf",
    };
    for (const QString& argument : tricky) {
        SCOPED_TRACE(argument.toStdString());
        const QStringList expected{"prog", "before", argument, "after"};
        // For the argument \\" the quoted form holds five backslashes before the inner quote: two
        // doubled to four, and one for the quote itself. The split reads five as two backslashes
        // and a literal quote, which is the argument again.
        const QString commandLine = "prog before " + quoteArgument(argument) + " after";
        EXPECT_EQ(splitCommandLine(commandLine), expected) << commandLine.toStdString();
    }
}

} // namespace
