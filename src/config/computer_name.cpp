/*
 * Tests a name against four rules in a fixed order and wraps the first one it breaks in a full
 * sentence for the user; a name that breaks none gives nothing.
 */
#include "config/computer_name.h"

#include "common/control_characters.h"

namespace {

std::optional<QString> unfitReason(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("está vacío");
    if (name.contains(u'/') || name.contains(u'\\'))
        return QStringLiteral("contiene «/» o «\\»");
    if (name.startsWith(u'.'))
        return QStringLiteral("empieza por un punto");
    if (hasControlCharacter(name))
        return QStringLiteral("contiene caracteres de control");
    return std::nullopt;
}

} // namespace

std::optional<QString> computerNameProblem(const QString& name) {
    const std::optional<QString> reason = unfitReason(name);
    if (!reason)
        return std::nullopt;
    // Both texts go into one arg call, which fills %1 and %2 in a single pass: a name that itself
    // holds "%2" is shown as it stands.
    return QStringLiteral("El nombre de este equipo («%1») no sirve como carpeta de sus copias en "
                          "la cuenta: %2. No se hará ninguna copia hasta que el equipo tenga otro "
                          "nombre")
        .arg(name, *reason);
}
