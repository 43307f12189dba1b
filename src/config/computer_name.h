#pragma once

// This computer's name as its folder on the account ("Quorvane:<equipo>/"): the folder of its
// copies, beside the other computers' folders, with its own version area inside.
#include <QString>
#include <optional>

// Why `name` cannot be that folder, in the user's words: an empty name, a "/" or "\" (a name
// such as "x/.versiones/2026" would put this computer's copies inside another's version area),
// a leading "." (".versiones" and the like are no computer's), or a control character. Nothing
// for a name that can.
std::optional<QString> computerNameProblem(const QString& name);
