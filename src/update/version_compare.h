#pragma once

#include <QString>

// Whether the published version is strictly newer than the installed one. Blanks and line
// breaks around either text are not part of the version. The texts are compared part by part,
// split at dots: two parts made of digits compare as numbers (so 1.0.10 is newer than 1.0.9);
// any other pair compares as text, unit by unit by code value with only the ASCII letters a to
// z folded to upper case, a part that begins the other being the smaller. A missing part counts
// as 0 against a number (1.0 equals 1.0.0) and as empty text otherwise. An equal or older
// version is never newer; an empty published text never is, an empty installed one (no
// version file) is older than any other.
bool isNewerVersion(const QString& published, const QString& installed);
