#pragma once

#include <QString>

// The remote folder of a local one: `destinoremoto`, then the folder with every ":" removed
// and every "\" turned into "/" (C:\Datos on PC01 gives Quorvane:PC01/C/Datos).
QString remoteDestination(const QString& destinoremoto, const QString& folder);

// The "sync/copy" request body, to be sent as it is:
// {"srcFs":..,"dstFs":..,"_async":true,"exclude":..,"_filter":{"ExcludeRule":[..]}}.
// Every value is a JSON string (a folder may hold quotes or control characters), with each
// "\" turned into "/" first, as every request to the daemon has it. The daemon ignores
// "exclude"; the per-call filter makes the pattern of this launch apply whatever the daemon
// was started with. An empty pattern excludes nothing.
QString copyRequestBody(const QString& folder, const QString& destination, const QString& exclude);

// The run report's lines written by a launch.
QString reportHeader(int folderCount);
QString jobLine(int ordinal, const QString& folder);
QString jobPlaceholder(const QString& jobId);
// The line after the job line of a folder whose copy the daemon did not start.
QString refusedJobLine(const QString& reason);
