#include "update/version_compare.h"

#include <algorithm>

namespace {

// Only a to z are folded: any other letter keeps its own code, so "É" and "é" differ.
char16_t asciiUpper(QChar c) {
    const char16_t code = c.unicode();
    return code >= u'a' && code <= u'z' ? char16_t(code - (u'a' - u'A')) : code;
}

} // namespace

bool isNewerVersion(const QString& published, const QString& installed) {
    const qsizetype common = std::min(published.size(), installed.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t a = asciiUpper(published[i]);
        const char16_t b = asciiUpper(installed[i]);
        if (a != b)
            return a > b;
    }
    return published.size() > installed.size();
}
