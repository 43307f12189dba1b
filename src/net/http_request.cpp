/*
 * Runs one blocking HTTP request through libcurl and turns a failure into an AppError with a
 * readable cause. The setters only store choices; perform() applies them to a new curl handle, and
 * a Transfer on its stack links it to the header and body callbacks. A callback stops the transfer
 * by returning a short count and leaves a flag in the Transfer, because curl itself reports just a
 * write error. After the transfer, failureCause() reads those flags, and the HTTP status is
 * checked separately.
 */
#include "net/http_request.h"

#include "common/errors.h"

#include <QFile>
#include <algorithm>
#include <curl/curl.h>
#include <memory>

namespace {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlHeaders = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

constexpr long maxRedirects = 5;

// What the transfer's callbacks share with perform().
struct Transfer {
    // Borrowed from perform(), so that callbacks can query the running transfer.
    CURL* handle = nullptr;
    QByteArray statusLine; // of the last reply, for the error message
    bool downgradeRefused = false;
    QByteArray body;
    QFile* bodyFile = nullptr;
    qint64 bodyLimit = -1;
    qint64 received = 0;
    bool tooLarge = false;
};

bool isSuccess(long status) {
    return status >= 200 && status < 300;
}

// Copied, because the text belongs to curl. An unknown scheme gives an empty array, which
// leavesHttps() does not take for https.
QByteArray currentScheme(const Transfer& transfer) {
    const char* scheme = nullptr;
    curl_easy_getinfo(transfer.handle, CURLINFO_SCHEME, &scheme);
    return scheme ? QByteArray(scheme) : QByteArray();
}

// curl calls this for each header line of every reply, redirects included, so the status line kept
// is that of the last one. The data has no terminating zero; its length is size * count.
size_t readHeader(char* data, size_t size, size_t count, void* userData) {
    auto& transfer = *static_cast<Transfer*>(userData);
    const QByteArray line(data, qsizetype(size * count));
    if (line.startsWith("HTTP/"))
        transfer.statusLine = line.trimmed();
    if (leavesHttps(currentScheme(transfer), line)) {
        transfer.downgradeRefused = true;
        return 0; // curl stops the transfer
    }
    return size * count;
}

// Only the final reply's body reaches here (curl drops those of the redirects it follows). A
// short write makes curl stop with a write error.
size_t readBody(char* data, size_t size, size_t count, void* userData) {
    auto& transfer = *static_cast<Transfer*>(userData);
    const auto bytes = qsizetype(size * count);
    transfer.received += bytes;
    // The count is checked before storing: with a limit of 100 and 60 bytes received, a block of
    // 50 makes 110 and none of it is kept. Exactly 100 passes.
    if (transfer.bodyLimit >= 0 && transfer.received > transfer.bodyLimit) {
        transfer.tooLarge = true;
        return 0;
    }
    if (!transfer.bodyFile) {
        transfer.body.append(data, bytes);
        return size * count;
    }
    // A failed write gives -1, which as a size_t cannot match the block's length, so curl stops
    // here too.
    return size_t(transfer.bodyFile->write(data, bytes));
}

// Three significant digits at most: 1500 ms reads "1.5" and 60000 ms reads "60".
QString seconds(std::chrono::milliseconds limit) {
    return QString::number(double(limit.count()) / 1000.0, 'g', 3);
}

// The cause of a failed transfer in the user's language; curl's own words for the rare rest.
QString failureCause(CURLcode result, const Transfer& transfer, const char* curlText,
                     const HttpLimits& limits) {
    // The flags come before curl's code: a refused redirect and an oversized body both end as
    // CURLE_WRITE_ERROR, which would otherwise read as a failure to save.
    if (transfer.downgradeRefused)
        return QStringLiteral("redirección de https a http rechazada");
    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        return QStringLiteral("la respuesta pasa de %1 bytes").arg(transfer.bodyLimit);
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("no se encuentra el servidor");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("el servidor rechaza la conexión");
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t connected = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_CONNECT_TIME_T, &connected);
        // A connect time of zero means no connection was completed, so the connect limit is the
        // one to name.
        return connected == 0
                   ? QStringLiteral("sin conexión tras %1 s").arg(seconds(limits.connect))
                   : QStringLiteral("sin respuesta completa tras %1 s").arg(seconds(limits.whole));
    }
    case CURLE_GOT_NOTHING:
        return QStringLiteral("el servidor cerró la conexión sin responder");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("demasiadas redirecciones");
    case CURLE_WRITE_ERROR:
        return QStringLiteral("no se pudo guardar lo recibido");
    default:
        // The error buffer can be empty, and then curl's general text for the code is used.
        return QString::fromUtf8(curlText[0] ? curlText : curl_easy_strerror(result));
    }
}

// When the append fails the old list is untouched and still owned by `headers`, which frees it as
// the exception passes.
void appendHeader(CurlHeaders& headers, const char* line) {
    curl_slist* grown = curl_slist_append(headers.get(), line);
    if (!grown)
        throw AppError(QStringLiteral("sin memoria para la petición"));
    (void)headers.release(); // `grown` is the same list, now one line longer
    headers.reset(grown);
}

} // namespace

bool leavesHttps(const QByteArray& scheme, const QByteArray& headerLine) {
    if (!headerLine.toLower().startsWith("location:") || scheme.toLower() != "https")
        return false;
    const QByteArray target = headerLine.mid(qsizetype(sizeof("location:") - 1)).trimmed();
    return target.toLower().startsWith("http:");
}

// With a cap of 2000, limits of 500 and 60000 ms become 500 and 2000. A value that is not a
// number, or is zero or less, changes nothing.
HttpLimits effectiveLimits(HttpLimits limits) {
    bool valid = false;
    const qlonglong cap = qEnvironmentVariableIntValue("QUORVANE_HTTP_LIMIT_MS", &valid);
    if (!valid || cap <= 0)
        return limits;
    const std::chrono::milliseconds most{cap};
    return {std::min(limits.connect, most), std::min(limits.whole, most)};
}

HttpRequest::HttpRequest(const QString& requestUrl, HttpLimits requestLimits)
    : url(requestUrl), limits(effectiveLimits(requestLimits)) {}

// The separate flag lets an empty form still go out as a POST.
void HttpRequest::setPostForm(const QByteArray& postForm) {
    form = postForm;
    post = true;
}

// The file is not owned: the caller keeps it open for writing until perform() returns.
void HttpRequest::setBodyFile(QFile* file) {
    bodyFile = file;
}

void HttpRequest::setStallLimit(std::chrono::seconds limit) {
    stallLimit = limit;
}

// A negative value means no limit, while zero refuses any reply with a body.
void HttpRequest::setBodyLimit(qint64 bytes) {
    bodyLimit = bytes;
}

// An error reply's body is written to the file as well, since the status is checked afterwards;
// the file's content counts only if this returns without throwing.
QByteArray HttpRequest::perform() {
    // The list must outlive the transfer, so it is declared before the handle.
    CurlHeaders headers(nullptr, curl_slist_free_all);
    CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        throw AppError(QStringLiteral("no se pudo iniciar el cliente HTTP"));
    CURL* h = curl.get();
    Transfer transfer;
    transfer.handle = h;
    transfer.bodyFile = bodyFile;
    transfer.bodyLimit = bodyLimit;
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();

    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connect.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(limits.whole.count()));
    // A declared length past the limit ends the transfer before its body comes.
    if (bodyLimit >= 0)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(bodyLimit));
    if (stallLimit.count() > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(stallLimit.count()));
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, readBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    if (post) {
        appendHeader(headers, "Content-Type: application/x-www-form-urlencoded");
        appendHeader(headers, "Expect:"); // the whole form goes at once, no 100-continue wait
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // curl keeps just the pointer, so `form` must not change during the transfer. The explicit
        // size below lets the data hold zero bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, form.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(form.size()));
        // By default curl turns a redirected POST into a GET on 301, 302 and 303.
        curl_easy_setopt(h, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    }

    const CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK)
        throw AppError(failureCause(result, transfer, errorText, limits));
    // CURLE_OK only says that a reply arrived whole; a 404 gets this far too.
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (!isSuccess(status))
        throw AppError(transfer.statusLine.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                                                     : QString::fromLatin1(transfer.statusLine));
    return transfer.body;
}
