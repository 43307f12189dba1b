#pragma once

#include <QString>

// Whether the local file system takes `name` as the name of one file or folder. On Linux a
// name is refused when it is empty, "." or "..", holds a "/" or a NUL character, or is longer
// than 255 bytes in UTF-8.
bool isAllowedLocalName(const QString& name);
