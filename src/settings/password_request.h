#pragma once

#include <QString>

// The body of the "config/password" request that hands the account password to rclone for
// the remote "Quorvane": {"name":"Quorvane","parameters":{"pass":"..."}}, without white space,
// the password as a JSON string (quotation mark, backslash and control characters escaped,
// every other character as typed).
QString buildPasswordRequest(const QString& password);
