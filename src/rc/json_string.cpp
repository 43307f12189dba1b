#include "rc/json_string.h"

#include <nlohmann/json.hpp>

QString jsonString(const QString& text) {
    // A compact dump escapes exactly what JSON requires and keeps other characters as UTF-8.
    const nlohmann::json value = text.toStdString();
    return QString::fromStdString(
        value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
