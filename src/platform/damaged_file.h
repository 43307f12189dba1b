#pragma once

#include <QString>

// A file of the program's that no longer reads as what it should hold is renamed beside itself,
// "<path>.danado-<yyyyMMdd-HHmmss>" (a number added when that name is taken), never written over
// nor removed: what it held may still matter to the user. The name it has now; an empty text,
// with the reason in `errorText`, when it could not be renamed.
QString setDamagedFileAside(const QString& path, QString* errorText);
