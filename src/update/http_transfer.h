#pragma once

#include <QByteArray>
#include <QString>

// HTTP GETs of the update site. Both follow up to a few redirects (http and https only): the
// site may move to https or behind a mirror, and nothing fetched is trusted for that reason
// alone, since the installer is started only after its signature checks out.

// The body of a 2xx reply. Throws AppError naming the URL and what went wrong (no connection,
// unknown host, time limit, or the reply's status line when it is not 2xx).
QByteArray fetchText(const QString& url);

// Saves the body of a 2xx reply as a new file at `path`, readable by its owner only. False when
// the request fails, the status is not 2xx, the file exists already or cannot be written; a
// file this call created is then removed, so nothing half-written is left.
bool downloadToFile(const QString& url, const QString& path);
