#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct JsonPair;

// One JSON value as the reply held it: members keep document order and duplicates, and a
// number keeps its text as written.
struct JsonValue {
    enum class Kind { Object, Array, String, Number, True, False, Null };

    Kind kind = Kind::Null;
    QString text;                  // string content (escapes decoded) or number text as written
    std::vector<JsonPair> members; // Object
    std::vector<JsonValue> items;  // Array

    static JsonValue make(Kind kind, const QString& text = {});

    bool isObject() const { return kind == Kind::Object; }
    bool isArray() const { return kind == Kind::Array; }
    bool isNumber() const { return kind == Kind::Number; }
    bool isBoolean() const { return kind == Kind::True || kind == Kind::False; }

    // The value text: string content, a number in plain decimal form, empty for the rest.
    QString valueText() const;
    // The JSON text: literals as words, numbers as written, strings quoted (not re-escaped),
    // objects and arrays serialised.
    QString jsonText() const;
};

struct JsonPair {
    QString name;
    JsonValue value;
};

// Defined once JsonPair is complete: making a JsonValue destroys a std::vector<JsonPair>,
// which clang refuses for an incomplete element type.
inline JsonValue JsonValue::make(Kind kind, const QString& text) {
    JsonValue value;
    value.kind = kind;
    value.text = text;
    return value;
}

// Conversions used by the readers of replies; each throws ConversionError when the value is
// not of the wanted kind or range.
std::int64_t jsonToInt64(const JsonValue& value);
std::int32_t jsonToInt32(const JsonValue& value);
double jsonToDouble(const JsonValue& value);
bool jsonToBool(const JsonValue& value);
