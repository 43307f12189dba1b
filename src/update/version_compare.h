#pragma once

#include <QString>

// Whether the published version text is greater than the installed one. The texts are compared
// as they are, UTF-16 unit by unit by code value with only the ASCII letters a to z folded to
// upper case; when one is the beginning of the other the longer is greater. So "1.0.10" is not
// newer than "1.0.9", and a published text with a trailing line break is always newer.
bool isNewerVersion(const QString& published, const QString& installed);
