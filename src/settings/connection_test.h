#pragma once

#include "common/errors.h"

#include <QString>

// What "Probar Conexión" reads from the daemon.

// Whether the "operations/list" reply of the account's top level holds a folder named exactly
// `name` (letter case included): a file of that name does not count, nor a name that only
// contains it, nor any other text of the reply. An empty name never matches. Throws
// MissingMemberError when the reply is not a listing.
bool listingHoldsFolder(const QString& listingReply, const QString& name);

// Why the test failed, as the daemon says it (its reply's own error, not only its status
// line); the account refusing the user or the password is said in plain words.
QString connectionFailureText(const AppError& error);
