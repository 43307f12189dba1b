/*
 * Turns a JsonValue into text, and into the integers, doubles and booleans that readers of replies
 * ask for. Numbers are converted from the text they were written in, so the target type decides
 * how that text is read and large integers do not pass through a double first. The JSON text of
 * nested values comes from two functions that call each other: jsonText hands objects and arrays
 * to serialised, which recurses into them and hands simple values back. A failed conversion throws
 * ConversionError with the offending value in its message, so no default value stands in for it.
 */
#include "rc/json_value.h"

#include "common/errors.h"

#include <QLocale>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// JSON serialisation of a string for the text of an object or array.
QString escapedString(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

// Strings are escaped here, unlike in jsonText, because a bare quotation mark inside a container
// would end the string early. The default branch must stay limited to kinds that jsonText answers
// itself: an object or array sent there would come straight back and recurse without end.
QString serialised(const JsonValue& value) {
    switch (value.kind) {
    case JsonValue::Kind::String:
        return escapedString(value.text);
    case JsonValue::Kind::Object: {
        QStringList members;
        for (const JsonPair& pair : value.members)
            members << escapedString(pair.name) + QLatin1Char(':') + serialised(pair.value);
        return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    case JsonValue::Kind::Array: {
        QStringList items;
        for (const JsonValue& item : value.items)
            items << serialised(item);
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    default:
        return value.jsonText();
    }
}

// `ok` ends false both for a value of another kind and for a number that a double cannot hold,
// such as 1e400.
double numberValue(const JsonValue& value, bool* ok) {
    *ok = value.isNumber();
    return *ok ? value.text.toDouble(ok) : 0.0;
}

} // namespace

QString JsonValue::valueText() const {
    switch (kind) {
    case Kind::String:
        return text;
    case Kind::Number: {
        bool isInteger = false;
        const qlonglong integer = text.toLongLong(&isInteger);
        if (isInteger)
            return QString::number(integer);
        // Counters above the signed range keep every digit; a double would round them.
        const qulonglong unsignedInteger = text.toULongLong(&isInteger);
        if (isInteger)
            return QString::number(unsignedInteger);
        // Reached by fractions, exponents and integers beyond 64 bits: 1.50 gives 1.5 and 1e3
        // gives 1000.
        return QString::number(text.toDouble(), 'f', QLocale::FloatingPointShortest);
    }
    default:
        return {};
    }
}

QString JsonValue::jsonText() const {
    switch (kind) {
    case Kind::True:
        return QStringLiteral("true");
    case Kind::False:
        return QStringLiteral("false");
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Number:
        return text;
    case Kind::String:
        return quoted(text);
    default:
        return serialised(*this);
    }
}

std::int64_t jsonToInt64(const JsonValue& value) {
    bool ok = false;
    if (value.isNumber()) {
        const qlonglong integer = value.text.toLongLong(&ok);
        if (ok)
            return integer;
        // An integer may also be written as 5.0 or 1e3, which toLongLong refuses; the double
        // accepts it when nothing follows the point. So 1e3 gives 1000, while 2.5 truncates to 2,
        // differs and throws.
        const double number = numberValue(value, &ok);
        // 2^63 itself is out of range; every double below it converts exactly.
        if (ok && std::trunc(number) == number && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0)
            return static_cast<std::int64_t>(number);
    }
    throw ConversionError(
        QStringLiteral("'%1' is not a valid integer value").arg(value.jsonText()));
}

std::int32_t jsonToInt32(const JsonValue& value) {
    // Other kinds and fractions already throw here; what remains is the narrower range, where
    // 2147483648 is refused.
    const std::int64_t integer = jsonToInt64(value);
    if (integer < std::numeric_limits<std::int32_t>::min() ||
        integer > std::numeric_limits<std::int32_t>::max())
        throw ConversionError(
            QStringLiteral("'%1' is not a valid integer value").arg(value.jsonText()));
    return static_cast<std::int32_t>(integer);
}

double jsonToDouble(const JsonValue& value) {
    bool ok = false;
    const double number = numberValue(value, &ok);
    if (!ok)
        throw ConversionError(
            QStringLiteral("'%1' is not a valid floating point value").arg(value.valueText()));
    return number;
}

bool jsonToBool(const JsonValue& value) {
    // Nothing is coerced: the number 1 and the string "true" both throw.
    if (!value.isBoolean())
        throw ConversionError(
            QStringLiteral("'%1' is not a valid boolean value").arg(value.jsonText()));
    return value.kind == JsonValue::Kind::True;
}
