#include "platform/file_names.h"

namespace {

// NAME_MAX of the common Linux file systems, counted in bytes of the encoded name.
constexpr qsizetype longestNameBytes = 255;

} // namespace

bool isAllowedLocalName(const QString& name) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(u'\0')))
        return false;
    return name.toUtf8().size() <= longestNameBytes;
}
