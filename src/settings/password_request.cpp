#include "settings/password_request.h"

#include <nlohmann/json.hpp>

QString buildPasswordRequest(const QString& password) {
    // ordered_json keeps "name" before "parameters"; a compact dump has no white space and
    // escapes exactly what JSON requires, leaving other characters as UTF-8.
    const nlohmann::ordered_json body = {{"name", "Quorvane"},
                                         {"parameters", {{"pass", password.toStdString()}}}};
    return QString::fromStdString(
        body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
