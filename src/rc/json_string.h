#pragma once

#include <QString>

// `text` as a JSON string: enclosed in double quotes, with the quotation mark, the backslash
// and every control character escaped as JSON requires; every other character as it is.
QString jsonString(const QString& text);
