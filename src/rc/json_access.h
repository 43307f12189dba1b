#pragma once

#include "rc/json_value.h"

#include <QString>
#include <optional>

// The text without white space outside JSON strings.
QString compactJSON(const QString& text);

// The reply as one JSON value, or nothing when it is not exactly one valid JSON value.
std::optional<JsonValue> parseReply(const QString& replyText);

// The first member named exactly `name`, or nullptr. Throws MissingMemberError when `object`
// is missing (a reply that did not parse) or is not an object.
const JsonPair* findJSONPair(const JsonValue* object, const QString& name);
inline const JsonPair* findJSONPair(const std::optional<JsonValue>& object, const QString& name) {
    return findJSONPair(object ? &*object : nullptr, name);
}

// The value of a member that must be there: throws MissingMemberError when it is not.
const JsonValue& memberValue(const JsonValue* object, const QString& name);
inline const JsonValue& memberValue(const std::optional<JsonValue>& object, const QString& name) {
    return memberValue(object ? &*object : nullptr, name);
}
