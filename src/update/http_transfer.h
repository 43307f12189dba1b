#pragma once

#include <QByteArray>
#include <QString>

// HTTP GETs of the update site, with the program's request rules (net/http_request.h): a few
// redirects followed but never from https to http, no proxy, a connect and a whole-request
// limit. Nothing fetched is trusted for where it came from: the installer is started only
// after its signature checks out.

// The body of a 2xx reply of at most `maxBytes`. Throws AppError naming the URL and the cause
// (no connection, unknown host, a time limit, a larger body, or the reply's status line when it
// is not 2xx).
QByteArray fetchText(const QString& url, qint64 maxBytes);

// Saves the body of a 2xx reply of at most `maxBytes` as a new file at `path`, readable by its
// owner only. False when the request fails, the status is not 2xx, the body is larger, the file
// exists already or cannot be written; a file this call created is then removed, so nothing
// half-written is left.
bool downloadToFile(const QString& url, const QString& path, qint64 maxBytes);
