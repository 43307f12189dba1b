#include "common/errors.h"
#include "rc/json_access.h"
#include "rc/json_value.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

// The value of the member "v" of a reply, as the readers of replies meet it.
JsonValue memberOf(const QString& json) {
    const std::optional<JsonValue> reply = parseReply("{\"v\":" + json + "}");
    if (!reply) {
        ADD_FAILURE() << "does not parse: " << json.toStdString();
        return {};
    }
    return memberValue(reply, "v");
}

struct TextCase {
    const char* name;
    QString json;
    QString valueText;
    QString jsonText;
};

TEST(JsonValueText, Table) {
    const TextCase cases[] = {
        {"integer", "12", "12", "12"},
        {"integral number with a decimal point", "12.0", "12", "12.0"},
        {"fraction", "0.319", "0.319", "0.319"},
        {"trailing zero of a fraction", "1.50", "1.5", "1.50"},
        {"exponent", "1e3", "1000", "1e3"},
        {"capital exponent", "1E3", "1000", "1E3"},
        {"negative exponent", "2.5e-7", "0.00000025", "2.5e-7"},
        {"negative integer", "-5", "-5", "-5"},
        {"largest 64-bit integer", "9223372036854775807", "9223372036854775807",
         "9223372036854775807"},
        {"largest unsigned 64-bit integer", "18446744073709551615", "18446744073709551615",
         "18446744073709551615"},
        {"string with escapes", R"("a\"b\\c\/d\n\u00f1")", QString::fromUtf8("a\"b\\c/d\n\xC3\xB1"),
         QString::fromUtf8("\"a\"b\\c/d\n\xC3\xB1\"")},
        {"empty string", R"("")", "", R"("")"},
        {"string holding a number", R"("7")", "7", R"("7")"},
        {"true", "true", "", "true"},
        {"false", "false", "", "false"},
        {"null", "null", "", "null"},
        {"empty object", "{ }", "", "{}"},
        {"nested object", R"({ "Op" : "Get", "URL" : "u", "Err" : { }, "n" : [ 1.50, null ] })", "",
         R"({"Op":"Get","URL":"u","Err":{},"n":[1.50,null]})"},
        {"strings inside an object are escaped again", R"({"s":"q\"b\\","t":"\t"})", "",
         R"({"s":"q\"b\\","t":"\t"})"},
        {"array", R"([1, "a", true, false, {}, []])", "", R"([1,"a",true,false,{},[]])"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const JsonValue value = memberOf(c.json);
        EXPECT_EQ(value.valueText(), c.valueText);
        EXPECT_EQ(value.jsonText(), c.jsonText);
    }
}

// The serialised text of an object is valid JSON that reads back as the same tree.
TEST(JsonValueText, SerialisedObjectReadsBack) {
    const JsonValue value =
        memberOf(R"({"a":"x\"y\\z\u0001","b":[1E3,{"c":null}],"a":false,"d\n":""})");
    const std::optional<JsonValue> again = parseReply(value.jsonText());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->jsonText(), value.jsonText());
    ASSERT_EQ(again->members.size(), 4u);
    EXPECT_EQ(again->members[0].value.valueText(), QString::fromUtf8("x\"y\\z\x01"));
    EXPECT_EQ(again->members[3].name, "d\n");
}

struct IntegerCase {
    const char* name;
    QString json;
    std::optional<std::int64_t> asInt64; // nullopt: the conversion fails
    std::optional<std::int32_t> asInt32;
};

// A number converts when its value is whole and within range, however it is written.
TEST(JsonToInteger, Table) {
    const IntegerCase cases[] = {
        {"integer", "12", 12, 12},
        {"negative integer", "-5", -5, -5},
        {"whole value with a decimal point", "2.0", 2, 2},
        {"whole value with an exponent", "1e3", 1000, 1000},
        {"fraction", "2.5", std::nullopt, std::nullopt},
        {"small fraction", "0.319", std::nullopt, std::nullopt},
        {"largest 32-bit integer", "2147483647", 2147483647, 2147483647},
        {"above the 32-bit range", "2147483648", 2147483648LL, std::nullopt},
        {"below the 32-bit range", "-2147483649", -2147483649LL, std::nullopt},
        {"smallest 32-bit integer", "-2147483648", -2147483648LL,
         std::numeric_limits<std::int32_t>::min()},
        {"largest 64-bit integer", "9223372036854775807", std::numeric_limits<std::int64_t>::max(),
         std::nullopt},
        {"smallest 64-bit integer", "-9223372036854775808",
         std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {"above the 64-bit range", "9223372036854775808", std::nullopt, std::nullopt},
        {"far above the 64-bit range", "1e19", std::nullopt, std::nullopt},
        {"string holding digits", R"("12")", std::nullopt, std::nullopt},
        {"null", "null", std::nullopt, std::nullopt},
        {"true", "true", std::nullopt, std::nullopt},
        {"object", "{}", std::nullopt, std::nullopt},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const JsonValue value = memberOf(c.json);
        if (c.asInt64)
            EXPECT_EQ(jsonToInt64(value), *c.asInt64);
        else
            EXPECT_THROW(jsonToInt64(value), ConversionError);
        if (c.asInt32)
            EXPECT_EQ(jsonToInt32(value), *c.asInt32);
        else
            EXPECT_THROW(jsonToInt32(value), ConversionError);
    }
}

struct DoubleCase {
    const char* name;
    QString json;
    std::optional<double> expected; // nullopt: the conversion fails
};

TEST(JsonToDouble, Table) {
    const DoubleCase cases[] = {
        {"fraction", "0.319", 0.319},
        {"integer", "12", 12.0},
        {"capital exponent", "1E3", 1000.0},
        {"negative", "-5.5", -5.5},
        {"string holding a number", R"("0.3")", std::nullopt},
        {"null", "null", std::nullopt},
        {"array", "[1]", std::nullopt},
    };
    for (const DoubleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const JsonValue value = memberOf(c.json);
        if (c.expected)
            EXPECT_DOUBLE_EQ(jsonToDouble(value), *c.expected);
        else
            EXPECT_THROW(jsonToDouble(value), ConversionError);
    }
}

TEST(JsonToBool, TrueAndFalse) {
    EXPECT_TRUE(jsonToBool(memberOf("true")));
    EXPECT_FALSE(jsonToBool(memberOf("false")));
}

// The messages name the offending value: a boolean and an integer by its JSON text, a
// floating point value by its value text.
TEST(JsonConversionMessages, Table) {
    const struct {
        const char* name;
        QString json;
        QString (*convert)(const JsonValue&);
        QString message;
    } cases[] = {
        {"null as boolean", "null",
         [](const JsonValue& v) { return QString::number(jsonToBool(v)); },
         "'null' is not a valid boolean value"},
        {"number as boolean", "1",
         [](const JsonValue& v) { return QString::number(jsonToBool(v)); },
         "'1' is not a valid boolean value"},
        {"string as boolean", R"("true")",
         [](const JsonValue& v) { return QString::number(jsonToBool(v)); },
         "'\"true\"' is not a valid boolean value"},
        {"fraction as integer", "2.5",
         [](const JsonValue& v) { return QString::number(jsonToInt64(v)); },
         "'2.5' is not a valid integer value"},
        {"out of 32-bit range", "2147483648",
         [](const JsonValue& v) { return QString::number(jsonToInt32(v)); },
         "'2147483648' is not a valid integer value"},
        {"null as floating point", "null",
         [](const JsonValue& v) { return QString::number(jsonToDouble(v)); },
         "'' is not a valid floating point value"},
        {"string as floating point", R"("0.3")",
         [](const JsonValue& v) { return QString::number(jsonToDouble(v)); },
         "'0.3' is not a valid floating point value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT([&] { c.convert(memberOf(c.json)); },
                    ThrowsMessage<ConversionError>(StrEq(c.message.toStdString())));
    }
}

} // namespace
