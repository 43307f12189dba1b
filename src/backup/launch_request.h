#pragma once

#include <QString>

// The remote folder of a local one: `destinoremoto`, then the folder with every ":" removed
// and every "\" turned into "/" (C:\Datos on PC01 gives Quorvane:PC01/C/Datos).
QString remoteDestination(const QString& destinoremoto, const QString& folder);

// Whether a value would break the copy request's JSON text: a double quote or a control
// character below U+0020.
bool breaksCopyRequest(const QString& value);

// The "sync/copy" request body, values put in as they are.
QString copyRequestBody(const QString& folder, const QString& destination, const QString& exclude);

// The run report's lines written by a launch.
QString reportHeader(int folderCount);
QString jobLine(int ordinal, const QString& folder);
QString jobPlaceholder(const QString& jobId);
