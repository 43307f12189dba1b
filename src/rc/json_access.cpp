/*
 * Turns the daemon's reply text into a JsonValue tree and looks members up in it by name.
 * parseReply strips white space with compactJSON and hands the bytes to the nlohmann parser, whose
 * events TreeBuilder gathers into the tree. Unreadable text gives no tree, and a lookup without an
 * object throws MissingMemberError.
 */
#include "rc/json_access.h"

#include "common/errors.h"

#include <nlohmann/json.hpp>

namespace {

// Wider than JSON's own four blanks: it also takes vertical tab, form feed, U+0085, U+00A0 and the
// Unicode separators, which the strict parser would refuse between tokens.
bool isJsonWhiteSpace(QChar c) {
    const char16_t unit = c.unicode();
    if ((unit >= 0x09 && unit <= 0x0D) || unit == 0x20 || unit == 0x85 || unit == 0xA0)
        return true;
    if (unit <= 0xFF)
        return false;
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Builds our own tree from the strict parser's events: members in document order,
// duplicates kept, numbers as written.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
  public:
    // Stays empty until the outermost value is complete.
    std::optional<JsonValue> result;

    bool null() override { return add(JsonValue::make(JsonValue::Kind::Null)); }
    bool boolean(bool value) override {
        return add(JsonValue::make(value ? JsonValue::Kind::True : JsonValue::Kind::False));
    }
    bool number_integer(number_integer_t value) override {
        return addNumber(QString::number(value));
    }
    bool number_unsigned(number_unsigned_t value) override {
        return addNumber(QString::number(value));
    }
    bool number_float(number_float_t, const string_t& text) override {
        // The source text is kept instead of the double, so "1.10" keeps its last digit. Integers
        // too large for 64 bits arrive here too and lose nothing.
        return addNumber(QString::fromStdString(text));
    }
    bool string(string_t& value) override {
        return add(JsonValue::make(JsonValue::Kind::String, QString::fromStdString(value)));
    }
    // Binary values belong to the library's binary formats and do not occur in JSON text.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(JsonValue::Kind::Object); }
    bool key(string_t& name) override {
        pendingNames.back() = QString::fromStdString(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JsonValue::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    static constexpr std::size_t maxDepth = 512;
    // The containers still open, outermost first. pendingNames runs parallel to it with one slot
    // for each, arrays included, so both must grow and shrink together.
    std::vector<JsonValue> open_;
    std::vector<QString> pendingNames;

    bool addNumber(const QString& text) {
        return add(JsonValue::make(JsonValue::Kind::Number, text));
    }
    bool open(JsonValue::Kind kind) {
        // Deeper trees are refused: the recursive copy and release of a tree must not
        // exhaust the stack on a hostile reply; no daemon reply nests beyond a few levels.
        if (open_.size() >= maxDepth)
            return false;
        open_.push_back(JsonValue::make(kind));
        pendingNames.emplace_back();
        return true;
    }
    bool close() {
        // The finished container leaves the stack before add, so that it lands in its parent. In
        // {"a":[1]} the closed array finds the object on top with "a" pending; the closed object
        // finds the stack empty and becomes the result.
        JsonValue done = std::move(open_.back());
        open_.pop_back();
        pendingNames.pop_back();
        return add(std::move(done));
    }
    bool add(JsonValue value) {
        if (open_.empty()) {
            result = std::move(value);
        } else if (open_.back().isObject()) {
            open_.back().members.push_back(JsonPair{pendingNames.back(), std::move(value)});
        } else {
            open_.back().items.push_back(std::move(value));
        }
        return true;
    }
};

} // namespace

QString compactJSON(const QString& text) {
    QString result;
    result.reserve(text.size());
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            inString = !inString;
            result += c;
        } else if (inString && c == QLatin1Char('\\')) {
            result += c;
            // The character after a backslash is copied unseen, so an escaped quote does not end
            // the string.
            if (i + 1 < text.size())
                result += text.at(++i);
        } else if (inString || !isJsonWhiteSpace(c)) {
            result += c;
        }
    }
    return result;
}

std::optional<JsonValue> parseReply(const QString& replyText) {
    const QByteArray bytes = compactJSON(replyText).toUtf8();
    TreeBuilder builder;
    try {
        // The final true makes the parser refuse anything that follows the first complete value.
        if (!nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &builder,
                                       nlohmann::json::input_format_t::json, true))
            return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    // A member is not moved implicitly on return; without std::move the whole tree would be
    // copied.
    return std::move(builder.result);
}

const JsonPair* findJSONPair(const JsonValue* object, const QString& name) {
    if (!object || !object->isObject())
        throw MissingMemberError(
            QStringLiteral("La respuesta del servicio no es un objeto JSON (buscando \"%1\")")
                .arg(name));
    // With duplicate names the first in document order wins. The pointer refers into the object's
    // own tree and is valid only as long as that tree lives unchanged.
    for (const JsonPair& pair : object->members)
        if (pair.name == name)
            return &pair;
    return nullptr;
}

const JsonValue& memberValue(const JsonValue* object, const QString& name) {
    const JsonPair* pair = findJSONPair(object, name);
    if (!pair)
        throw MissingMemberError(
            QStringLiteral("Falta el dato \"%1\" en la respuesta del servicio").arg(name));
    // This is a reference into the tree, so callers that keep it must keep the tree too, as
    // isDaemonIdle does with its list.
    return pair->value;
}
