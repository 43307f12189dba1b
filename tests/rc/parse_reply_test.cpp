#include "common/errors.h"
#include "rc/json_access.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

namespace {

struct ParseCase {
    const char* name;
    QString reply;
    std::optional<QString> expectedJson; // the parsed value's JSON text; nullopt: none
};

TEST(ParseReply, Table) {
    const ParseCase cases[] = {
        {"empty reply", "", std::nullopt},
        {"only white space", " \r\n\t", std::nullopt},
        {"characters after the closing brace", R"({"a":1}x)", std::nullopt},
        {"a second brace after the object", R"({"a":1}})", std::nullopt},
        {"two values", R"({"a":1} {"b":2})", std::nullopt},
        {"truncated object", R"({"jobids":[1,2)", std::nullopt},
        {"truncated string", R"({"error":"job not fo)", std::nullopt},
        {"truncated literal", "tru", std::nullopt},
        {"single quotes", "{'a':1}", std::nullopt},
        {"trailing comma", R"({"a":1,})", std::nullopt},
        {"NaN is no JSON number", "NaN", std::nullopt},
        {"leading zero", "012", std::nullopt},
        {"number beyond the range of a double", "[1e400]", std::nullopt},
        {"plain text error page", "404 page not found\n", std::nullopt},
        {"escaped lone surrogate", R"(["\ud800"])", std::nullopt},
        {"empty object", "{}", "{}"},
        {"bare number", "12", "12"},
        {"bare string", R"("Unauthorized")", R"("Unauthorized")"},
        {"bare null", "null", "null"},
        {"pretty printed reply of the daemon", "{\n\t\"jobids\": [\n\t\t1,\n\t\t2\n\t]\n}\n",
         R"({"jobids":[1,2]})"},
        {"members keep document order and duplicates", R"({"b":1,"a":2,"b":3})",
         R"({"b":1,"a":2,"b":3})"},
        {"escaped surrogate pair", R"(["\ud83d\ude00"])",
         QString::fromUtf8("[\"\xF0\x9F\x98\x80\"]")},
        {"unicode white space between tokens",
         QString::fromUtf8("{\"a\":\xE3\x80\x80"
                           "1}"),
         R"({"a":1})"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<JsonValue> value = parseReply(c.reply);
        ASSERT_EQ(value.has_value(), c.expectedJson.has_value());
        if (value) {
            EXPECT_EQ(value->jsonText(), *c.expectedJson);
        }
    }
}

TEST(ParseReply, EmptyObjectFindsNothing) {
    const std::optional<JsonValue> value = parseReply("{}");
    ASSERT_TRUE(value);
    ASSERT_TRUE(value->isObject());
    for (const char* name : {"", "jobids", "bytes", "jobid"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(findJSONPair(value, name), nullptr);
        EXPECT_THROW(memberValue(value, name), MissingMemberError);
    }
}

// A QString cannot carry invalid UTF-8, but it can carry a lone surrogate.
TEST(ParseReply, LoneSurrogateGivesAStringOrNothing) {
    const QString high(QChar(0xD800));
    const QString low(QChar(0xDC00));
    const struct {
        const char* name;
        QString reply;
    } cases[] = {
        {"low surrogate inside a string", "[\"a" + low + "b\"]"},
        {"high surrogate closing a string", "[\"" + high + "\"]"},
        {"high surrogate outside strings", "[" + high + "]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<JsonValue> value;
        ASSERT_NO_THROW(value = parseReply(c.reply));
        if (value) {
            ASSERT_TRUE(value->isArray());
            ASSERT_EQ(value->items.size(), 1u);
            EXPECT_EQ(value->items[0].kind, JsonValue::Kind::String);
        }
    }
}

TEST(ParseReply, ModerateNestingIsRead) {
    const int depth = 64;
    const QString reply = QString("[").repeated(depth) + "7" + QString("]").repeated(depth);
    const std::optional<JsonValue> value = parseReply(reply);
    ASSERT_TRUE(value);
    const JsonValue* inner = &*value;
    for (int level = 0; level < depth; ++level) {
        ASSERT_TRUE(inner->isArray());
        ASSERT_EQ(inner->items.size(), 1u);
        inner = &inner->items[0];
    }
    EXPECT_EQ(inner->valueText(), "7");
}

// A hostile reply nested far deeper than any daemon reply must not exhaust the stack.
TEST(ParseReply, NestingBeyondTheLimitGivesNothing) {
    const int depth = 200000;
    for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{"{\"a\":", "}"}}) {
        SCOPED_TRACE(open);
        const QString reply = QString(open).repeated(depth) + "1" + QString(close).repeated(depth);
        EXPECT_FALSE(parseReply(reply));
    }
}

struct LookupCase {
    const char* name;
    QString reply;
    QString wanted;
    std::optional<QString> expectedValue; // JSON text of the found member; nullopt: none
};

TEST(FindJSONPair, Table) {
    const LookupCase cases[] = {
        {"exact name", R"({"bytes":5})", "bytes", "5"},
        {"letter case differs", R"({"bytes":5})", "Bytes", std::nullopt},
        {"no trimming of the wanted name", R"({"bytes":5})", "bytes ", std::nullopt},
        {"no trimming of the member name", R"({" bytes":5})", "bytes", std::nullopt},
        {"two members with the name yield the first", R"({"jobid":1,"x":0,"jobid":2})", "jobid",
         "1"},
        {"member names have their escapes decoded", R"({"a\u00f1o":"x"})",
         QString::fromUtf8("a\xC3\xB1o"), R"("x")"},
        {"empty name", R"({"":3})", "", "3"},
        {"members of nested objects are not searched", R"({"lastError":{"URL":"u"}})", "URL",
         std::nullopt},
        {"a later member", R"({"a":1,"b":[true]})", "b", "[true]"},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<JsonValue> object = parseReply(c.reply);
        ASSERT_TRUE(object);
        const JsonPair* pair = findJSONPair(object, c.wanted);
        ASSERT_EQ(pair != nullptr, c.expectedValue.has_value());
        if (pair) {
            EXPECT_EQ(pair->name, c.wanted);
            EXPECT_EQ(pair->value.jsonText(), *c.expectedValue);
        }
    }
}

TEST(FindJSONPair, NoneOrAValueOfAnotherKindRaises) {
    const struct {
        const char* name;
        QString reply;
    } cases[] = {
        {"reply that did not parse", "{"},
        {"array", R"([{"jobid":1}])"},
        {"string", R"("jobid")"},
        {"number", "1"},
        {"null", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<JsonValue> value = parseReply(c.reply);
        EXPECT_THROW(findJSONPair(value, "jobid"), MissingMemberError);
        EXPECT_THROW(memberValue(value, "jobid"), MissingMemberError);
    }
}

TEST(MemberValue, ReturnsTheFoundValueAndRaisesForAMissingOne) {
    const std::optional<JsonValue> object = parseReply(R"({"jobid":7})");
    EXPECT_EQ(memberValue(object, "jobid").valueText(), "7");
    EXPECT_THAT([&] { memberValue(object, "jobids"); },
                ThrowsMessage<MissingMemberError>(HasSubstr("\"jobids\"")));
}

} // namespace
