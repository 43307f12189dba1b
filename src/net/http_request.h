#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

class QFile;

// How long one request may take: to connect, and as a whole (redirects included).
struct HttpLimits {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds whole;
};

// `limits`, each at most QUORVANE_HTTP_LIMIT_MS milliseconds when that variable holds a positive
// number: an operations and test knob, so a test of a silent server need not wait a minute.
HttpLimits effectiveLimits(HttpLimits limits);

// Whether a reply header line is a Location that leaves https for http, for a request now on
// `scheme`; a relative one keeps the scheme, so it never does.
bool leavesHttps(const QByteArray& scheme, const QByteArray& headerLine);

// One HTTP request of the program (the report post, the update site's files), set up the same
// way for all: http and https only; up to a few redirects followed, never from https to http;
// straight to the server, whatever proxy the environment names (a scheduled run and a desktop
// run then behave alike, and loopback is never sent through a proxy); the limits above.
class HttpRequest {
  public:
    HttpRequest(const QString& url, HttpLimits limits);

    // Sends `form` as an URL-encoded POST body. A 301, 302 or 303 on the way keeps the POST and
    // its body, so the form arrives whole wherever the endpoint has moved.
    void setPostForm(const QByteArray& form);
    // Writes the final reply's body to `file` in place of keeping it.
    void setBodyFile(QFile* file);
    // Abandons the transfer when it moves less than a byte a second for this long.
    void setStallLimit(std::chrono::seconds limit);
    // Abandons the transfer when the final reply's body grows past `bytes`.
    void setBodyLimit(qint64 bytes);

    // Performs the request; the final reply's body (empty when written to a file). Throws
    // AppError with the cause in Spanish when no 2xx reply arrived: no connection, a time
    // limit, a refused redirect, or the reply's status line.
    QByteArray perform();

  private:
    QString url;
    HttpLimits limits;
    QByteArray form;
    bool post = false;
    QFile* bodyFile = nullptr;
    std::chrono::seconds stallLimit{0};
    qint64 bodyLimit = -1; // none
};
