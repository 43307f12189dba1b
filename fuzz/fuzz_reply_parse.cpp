// Daemon replies: compactJSON, parseReply, and every reading of the resulting tree.
#include "fuzz_support.h"

#include "common/errors.h"
#include "rc/json_access.h"

namespace {

void readEveryNode(const JsonValue& value) {
    value.valueText();
    value.jsonText();
    const auto ignoringConversionErrors = [](auto convert) {
        try {
            convert();
        } catch (const ConversionError&) {
        }
    };
    ignoringConversionErrors([&] { jsonToInt64(value); });
    ignoringConversionErrors([&] { jsonToInt32(value); });
    ignoringConversionErrors([&] { jsonToDouble(value); });
    ignoringConversionErrors([&] { jsonToBool(value); });
    for (const JsonPair& pair : value.members)
        readEveryNode(pair.value);
    for (const JsonValue& item : value.items)
        readEveryNode(item);
}

void checkReply(const QString& reply) {
    const QString compact = compactJSON(reply);
    check(compactJSON(compact) == compact, "compactJSON of a compact text changes nothing");

    const std::optional<JsonValue> value = parseReply(reply);
    try {
        memberValue(value, QStringLiteral("jobid"));
    } catch (const MissingMemberError&) {
    }
    if (!value)
        return;
    readEveryNode(*value);
    // An object or array serialises to JSON that reads back as the same tree (a top-level
    // string's text is quoted without escapes, so it is left out).
    if (value->isObject() || value->isArray()) {
        const std::optional<JsonValue> again = parseReply(value->jsonText());
        check(again && again->jsonText() == value->jsonText(),
              "the JSON text of an object or array reads back as the same tree");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkReply(utf8Text(data, size));
    checkReply(utf16Text(data, size));
    return 0;
}
