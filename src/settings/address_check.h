#pragma once

#include "config/configuracion.h"

#include <QString>
#include <optional>

// Whether `address` can be stored as the account's server or the notification endpoint: an
// http:// or https:// address naming a host, or the empty text (not set).
bool isStorableAddress(const QString& address);

// The message for the first address of `settings` that cannot be stored, or nothing.
std::optional<QString> addressProblem(const TConfiguracion& settings);
