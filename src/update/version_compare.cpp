/*
 * Orders two dotted versions, the first differing part deciding. isNewerVersion walks the parts,
 * and compareParts sends each pair to the number or the text comparison. The comparisons return
 * -1, 0 or 1 for a smaller, equal or greater first argument.
 */
#include "update/version_compare.h"

#include <QStringList>
#include <algorithm>

namespace {

// Only a to z are folded: any other letter keeps its own code, so "É" and "é" differ.
char16_t asciiUpper(QChar c) {
    const char16_t code = c.unicode();
    return code >= u'a' && code <= u'z' ? char16_t(code - (u'a' - u'A')) : code;
}

bool isNumber(const QString& part) {
    // all_of is true for an empty range, so emptiness is ruled out separately.
    return !part.isEmpty() &&
           std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

int compareText(const QString& a, const QString& b) {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = asciiUpper(a[i]);
        const char16_t y = asciiUpper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Digits of any length: leading zeros dropped, then the longer is the greater.
int compareNumbers(QString a, QString b) {
    // The last digit is kept, so "000" becomes "0" and not an empty text.
    while (a.size() > 1 && a.startsWith(u'0'))
        a.remove(0, 1);
    while (b.size() > 1 && b.startsWith(u'0'))
        b.remove(0, 1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // With equal lengths, the order of the digits as text is their order as numbers; nothing is
    // converted, so no length can overflow.
    return compareText(a, b);
}

int compareParts(const QString& a, const QString& b) {
    // An empty part is a number only beside one: "" against "0" is equal, while "" against "beta"
    // compares as text and is smaller.
    const bool numberA = isNumber(a) || (a.isEmpty() && isNumber(b));
    const bool numberB = isNumber(b) || (b.isEmpty() && isNumber(a));
    if (numberA && numberB)
        return compareNumbers(a.isEmpty() ? QStringLiteral("0") : a,
                              b.isEmpty() ? QStringLiteral("0") : b);
    return compareText(a, b);
}

} // namespace

bool isNewerVersion(const QString& published, const QString& installed) {
    const QString newer = published.trimmed();
    const QString older = installed.trimmed();
    if (newer.isEmpty())
        return false;
    if (older.isEmpty())
        return true;
    const QStringList a = newer.split(u'.');
    const QStringList b = older.split(u'.');
    // value(i) gives an empty text past the end of the shorter list, which compareParts relies on.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (const int order = compareParts(a.value(i), b.value(i)))
            return order > 0;
    }
    return false;
}
