#pragma once

#include <QString>
#include <algorithm>

// A line break or other control character, which would break a crontab line apart.
inline bool hasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}
