/*
 * Checks which fields of a TStats record change when a reply is parsed, both with captured daemon
 * replies and with small replies built here. The built replies start from a full set of members,
 * and each row changes or adds a few. Most of them are parsed into a record that already holds
 * values, and the expectation is that same record with only the fields the parse should have
 * reached altered. Comparing whole records as text therefore also catches a field that was written
 * when it should have been left alone.
 */
#include "stats/stats.h"
#include "stats_test_support.h"

#include <QStringList>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Every field in one text, so that a failed comparison shows the whole record.
std::string describe(const TStats& s) {
    // Each arg() fills the lowest-numbered marker still left, so the calls must keep the order of
    // the markers. Seventeen significant digits tell any two different doubles apart. The free
    // texts are added after the last arg(), where a percent sign in them can't be taken for a
    // marker, and the brackets make their trailing spaces visible.
    return QStringLiteral("speed=%1 bytes=%2 errors=%3 fatalError=%4 retryError=%5 checks=%6 "
                          "transfers=%7 deletes=%8 elapsedTime=%9 totalBytes=%10 totalChecks=%11 "
                          "eta=%12")
               .arg(s.speed, 0, 'g', 17)
               .arg(s.bytes)
               .arg(s.errors)
               .arg(s.fatalError)
               .arg(s.retryError)
               .arg(s.checks)
               .arg(s.transfers)
               .arg(s.deletes)
               .arg(s.elapsedTime, 0, 'g', 17)
               .arg(s.totalBytes)
               .arg(s.totalChecks)
               .arg(s.eta ? QString::number(*s.eta, 'g', 17) : QStringLiteral("null"))
               .toStdString() +
           " lastError=[" + s.lastError.toStdString() + "] transferring=[" +
           s.transferring.join(QStringLiteral("|")).toStdString() + "] checking=[" +
           s.checking.join(QStringLiteral("|")).toStdString() + "]";
}

// A record that already holds values, so that a test sees which fields a parse reached.
TStats filledRecord() {
    // The sevens, the raised flags and the texts differ from what statsReply() supplies for the
    // same fields, so an old value can't pass for a parsed one.
    TStats s;
    s.speed = 7.5;
    s.bytes = 7;
    s.errors = 7;
    s.fatalError = true;
    s.retryError = true;
    s.checks = 7;
    s.transfers = 7;
    s.deletes = 7;
    s.elapsedTime = 7.5;
    s.totalBytes = 7;
    s.totalChecks = 7;
    s.eta = 7.5;
    s.lastError = QStringLiteral("error previo");
    s.transferring = QStringList{QStringLiteral("línea previa")};
    return s;
}

using Member = std::pair<const char*, const char*>;

// A "core/stats" reply with every member the record reads. Each change replaces the member of
// that name (an empty value leaves it out) or is added at the end.
QString statsReply(std::initializer_list<Member> changes = {}) {
    // Values are raw JSON source, not C++ values: a JSON text has to bring its own quotes, and
    // wrong kinds such as null or 2.5 can be put in as they are.
    std::vector<Member> members = {
        {"bytes", "1500"},        {"checks", "2"},        {"deletes", "4"},
        {"elapsedTime", "59.99"}, {"errors", "1"},        {"fatalError", "false"},
        {"retryError", "false"},  {"speed", "2500000.5"}, {"transfers", "3"},
    };
    for (const Member& change : changes) {
        // qstrcmp compares the characters; == on two const char* would compare addresses.
        auto it = std::find_if(members.begin(), members.end(), [&](const Member& m) {
            return qstrcmp(m.first, change.first) == 0;
        });
        if (it != members.end())
            *it = change;
        else
            members.push_back(change);
    }
    QStringList texts;
    // The test on *value looks at the first character, which is the terminator in an empty value,
    // so that member is skipped. Both markers are filled by one arg() call, so text inserted for
    // the name is not searched again.
    for (const auto& [name, value] : members)
        if (*value)
            texts << QStringLiteral("\t\"%1\": %2").arg(name, value);
    // Commas are put only between the members that remain, so leaving one out still gives valid
    // JSON.
    return QStringLiteral("{\n") + texts.join(QStringLiteral(",\n")) + QStringLiteral("\n}\n");
}

// The record after a parse that read every number and flag of statsReply().
void setAllNumbers(TStats& s) {
    // lastError, transferring, the totals and eta are not touched here. Rows where the parse stops
    // early call this first and then put the unread fields back.
    s.bytes = 1500;
    s.errors = 1;
    s.checks = 2;
    s.transfers = 3;
    s.deletes = 4;
    s.speed = 2500000.5;
    s.retryError = false;
    s.fatalError = false;
    s.elapsedTime = 59.99;
}

// googletest builds a new fixture object for each test, so the locale is in place before the body
// runs and ends with it. The transfer lines need it because they contain formatted sizes with a
// decimal separator.
class StatsParse : public ::testing::Test {
    UserLocaleScope locale{QLocale::c()};
};

TEST_F(StatsParse, ReadsTheDaemonsReplyDuringACopy) {
    TStats stats;
    stats.parseJSON(capturedReply(QStringLiteral("core-stats-during-copy.json")));

    // Starts from a default record, so the fields not set below, such as errors and lastError, are
    // expected to keep their defaults.
    TStats expected;
    expected.bytes = 25317382;
    expected.transfers = 1;
    expected.speed = 6286894.678684015;
    expected.elapsedTime = 12.217539337;
    expected.totalBytes = 157286406;
    expected.eta = 20;
    expected.transferring = QStringList{
        QStringLiteral("big1.bin transferido 9.50 MB de 52.43 MB "),
        QStringLiteral("big2.bin transferido 7.99 MB de 52.43 MB "),
        QStringLiteral("big3.bin transferido 7.83 MB de 52.43 MB "),
    };
    EXPECT_EQ(describe(stats), describe(expected));
    // 25317382 / 1e6 is 25.317382, which four digits turn into 25.32; the elapsed 12.2 s lose
    // their fraction.
    EXPECT_EQ(stats.getStrBytes().toStdString(), "25.32 MB");
    EXPECT_EQ(stats.getStrSpeed().toStdString(), "6.29 MB/s");
    EXPECT_EQ(stats.getStrElapsedTime().toStdString(), "00:00:12");
}

// Debian's rclone writes "lastError" as plain text; it must not stop the transfer lines.
TEST_F(StatsParse, TakesATextLastErrorAsTheErrorAndStillReadsTheTransfers) {
    TStats stats;
    stats.parseJSON(capturedReply(QStringLiteral("core-stats-after-error.json")));

    TStats expected;
    expected.bytes = 36327430;
    expected.errors = 1;
    expected.retryError = true;
    expected.transfers = 1;
    expected.speed = 5939402.657729483;
    expected.elapsedTime = 14.318610065;
    expected.totalBytes = 157286406;
    expected.eta = 20;
    expected.lastError = QStringLiteral("directory not found");
    expected.transferring = QStringList{
        QStringLiteral("big1.bin transferido 13.17 MB de 52.43 MB "),
        QStringLiteral("big2.bin transferido 11.66 MB de 52.43 MB "),
        QStringLiteral("big3.bin transferido 11.50 MB de 52.43 MB "),
    };
    EXPECT_EQ(describe(stats), describe(expected));
}

TEST_F(StatsParse, ReadsTheReplyAfterTheCopyWithoutTransfers) {
    // Starting from a filled record shows that the old transfer line is removed and the old error
    // text replaced, which an empty record could not show.
    TStats stats = filledRecord();
    stats.parseJSON(capturedReply(QStringLiteral("core-stats-after-copy.json")));

    EXPECT_EQ(stats.bytes, 157286406);
    EXPECT_EQ(stats.transfers, 4);
    EXPECT_EQ(stats.lastError.toStdString(), "directory not found");
    EXPECT_TRUE(stats.transferring.isEmpty());
}

// The rows together fix the order of the parse. The old transfer lines go first, even for text
// that is not JSON; then come bytes, errors and the other numbers and flags, then lastError,
// transferring, the totals and eta. The first member of a wrong kind ends the parse: what was read
// before it stays, and what follows keeps its previous value. An absent lastError, transferring or
// total does not end it.
TEST_F(StatsParse, KeepsWhatWasReadBeforeAMalformedMember) {
    const struct {
        const char* name;
        QString reply;
        std::function<void(TStats&)> change; // applied to filledRecord() for the expectation
    } cases[] = {
        {"empty text", QString(), [](TStats& s) { s.transferring.clear(); }},
        {"not JSON", QStringLiteral("{\"bytes\": 1"), [](TStats& s) { s.transferring.clear(); }},
        {"not an object", QStringLiteral("[1]"), [](TStats& s) { s.transferring.clear(); }},
        {"errors with a fraction sets bytes and stops", statsReply({{"errors", "2.5"}}),
         [](TStats& s) {
             s.transferring.clear();
             // bytes is read before errors, so it is the only number that changes.
             s.bytes = 1500;
         }},
        {"errors beyond 32 bits sets bytes and stops", statsReply({{"errors", "2147483648"}}),
         [](TStats& s) {
             // 2147483648 is one more than the largest 32-bit signed value, so it is refused
             // instead of wrapping to a negative count.
             s.transferring.clear();
             s.bytes = 1500;
         }},
        {"a flag that is null stops before it", statsReply({{"fatalError", "null"}}),
         [](TStats& s) {
             setAllNumbers(s);
             s.transferring.clear();
             // Back to the values of filledRecord(): the null flag leaves the old one standing,
             // and elapsedTime comes after it in the parse.
             s.fatalError = true;
             s.elapsedTime = 7.5;
         }},
        {"no lastError and no transferring", statsReply(),
         [](TStats& s) {
             setAllNumbers(s);
             // lastError is not set here, so the earlier error text has to survive a reply that
             // has none.
             s.transferring.clear();
         }},
        {"lastError object with URL",
         statsReply({{"lastError", R"({"Op":"Get","URL":"https://h/a b","Err":{}})"},
                     {"transferring", R"([{"name":"a.txt","bytes":1500,"size":3000}])"}}),
         [](TStats& s) {
             setAllNumbers(s);
             s.lastError = QStringLiteral("https://h/a b");
             s.transferring = QStringList{QStringLiteral("a.txt transferido 1.50 KB de 3.00 KB ")};
         }},
        {"lastError object without URL ends the parse",
         statsReply({{"lastError", R"({"Op":"Get"})"},
                     {"transferring", R"([{"name":"a.txt","bytes":1500,"size":3000}])"}}),
         [](TStats& s) {
             setAllNumbers(s);
             // The transfer in this reply is well formed but comes after lastError, so it is never
             // read and the list stays empty.
             s.transferring.clear();
         }},
        {"lastError number ends the parse",
         statsReply({{"lastError", "5"},
                     {"transferring", R"([{"name":"a.txt","bytes":1500,"size":3000}])"}}),
         [](TStats& s) {
             setAllNumbers(s);
             s.transferring.clear();
         }},
        {"lastError text with escapes", statsReply({{"lastError", R"("no \"x\"")"}}),
         [](TStats& s) {
             setAllNumbers(s);
             s.transferring.clear();
             s.lastError = QStringLiteral("no \"x\"");
         }},
        {"transferring not a list", statsReply({{"transferring", R"({"name":"a.txt"})"}}),
         [](TStats& s) {
             setAllNumbers(s);
             s.transferring.clear();
         }},
        {"second element without size keeps the first line",
         statsReply(
             {{"transferring",
               R"([{"name":"a.txt","bytes":1500,"size":3000},{"name":"b.txt","bytes":1},{"name":"c.txt","bytes":1,"size":2}])"}}),
         [](TStats& s) {
             setAllNumbers(s);
             // The third element is complete, yet it gives no line because the list ends at the
             // second one.
             s.transferring = QStringList{QStringLiteral("a.txt transferido 1.50 KB de 3.00 KB ")};
         }},
        {"element bytes with a fraction ends the parse",
         statsReply({{"transferring", R"([{"name":"a.txt","bytes":1.5,"size":3000}])"}}),
         [](TStats& s) {
             setAllNumbers(s);
             s.transferring.clear();
         }},
        {"elements that are not objects show as JSON",
         statsReply({{"transferring", R"(["x",null,7,[1,"y"]])"}}),
         [](TStats& s) {
             setAllNumbers(s);
             // Such elements become compact JSON, so a text keeps its quotes and the nested list
             // has no spaces.
             s.transferring = QStringList{QStringLiteral("\"x\""), QStringLiteral("null"),
                                          QStringLiteral("7"), QStringLiteral("[1,\"y\"]")};
         }},
        {"totals and time left after everything else",
         statsReply({{"totalBytes", "3000"}, {"totalChecks", "12"}, {"eta", "42.5"}}),
         [](TStats& s) {
             setAllNumbers(s);
             s.transferring.clear();
             s.totalBytes = 3000;
             s.totalChecks = 12;
             s.eta = 42.5;
         }},
        {"a null time left is none",
         statsReply({{"totalBytes", "0"}, {"totalChecks", "0"}, {"eta", "null"}}),
         [](TStats& s) {
             setAllNumbers(s);
             s.transferring.clear();
             s.totalBytes = 0;
             s.totalChecks = 0;
             // A null eta clears the old 7.5, whereas an absent one, as in the rows without it,
             // leaves 7.5 in place.
             s.eta.reset();
         }},
        {"a total of the wrong kind stops before the rest",
         statsReply({{"totalBytes", "\"x\""}, {"totalChecks", "12"}, {"eta", "1"}}),
         [](TStats& s) {
             setAllNumbers(s);
             // The two totals stay at 7 and eta at 7.5, although totalChecks and eta are valid in
             // this reply, because totalBytes is read before them.
             s.transferring.clear();
         }},
        {"unknown size",
         statsReply({{"transferring", R"([{"name":"a.txt","bytes":0,"size":-1}])"}}),
         [](TStats& s) {
             setAllNumbers(s);
             // A size of -1 is formatted like any other count and gets no special wording.
             s.transferring = QStringList{QStringLiteral("a.txt transferido 0 B de -1 B ")};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both records are filled anew for each row, so no row sees what an earlier one parsed.
        TStats stats = filledRecord();
        stats.parseJSON(c.reply);
        TStats expected = filledRecord();
        c.change(expected);
        EXPECT_EQ(describe(stats), describe(expected));
    }
}

} // namespace
