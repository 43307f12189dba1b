#include "update/http_transfer.h"

#include "common/errors.h"

#include <QFile>
#include <curl/curl.h>
#include <memory>

namespace {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

constexpr long connectTimeoutSeconds = 15;
constexpr long textTimeoutSeconds = 60;
// A download may be large and slow; it is abandoned only when it stalls this long.
constexpr long stallSeconds = 60;
constexpr long maxRedirects = 5;

// One request's handle with the settings both GETs share; `errorText` receives curl's detail.
CurlHandle openRequest(const QString& url, char (&errorText)[CURL_ERROR_SIZE]) {
    CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        throw AppError(QStringLiteral("Unable to start an HTTP request"));
    errorText[0] = '\0';
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    return curl;
}

long responseStatus(CURL* handle) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

bool isSuccess(long status) {
    return status >= 200 && status < 300;
}

size_t appendToBuffer(char* data, size_t size, size_t count, void* buffer) {
    static_cast<QByteArray*>(buffer)->append(data, qsizetype(size * count));
    return size * count;
}

// Keeps the status line of the last reply (after redirects) for the error message.
size_t keepStatusLine(char* data, size_t size, size_t count, void* statusLine) {
    const QByteArray line(data, qsizetype(size * count));
    if (line.startsWith("HTTP/"))
        *static_cast<QByteArray*>(statusLine) = line.trimmed();
    return size * count;
}

// A short write makes curl stop the transfer with a write error.
size_t appendToFile(char* data, size_t size, size_t count, void* file) {
    return size_t(static_cast<QFile*>(file)->write(data, qsizetype(size * count)));
}

} // namespace

QByteArray fetchText(const QString& url) {
    char errorText[CURL_ERROR_SIZE];
    CurlHandle curl = openRequest(url, errorText);
    QByteArray body;
    QByteArray statusLine;
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, textTimeoutSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, appendToBuffer);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, keepStatusLine);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &statusLine);

    const CURLcode result = curl_easy_perform(curl.get());
    if (result != CURLE_OK) {
        const QString detail = errorText[0] ? QString::fromUtf8(errorText)
                                            : QString::fromUtf8(curl_easy_strerror(result));
        throw AppError(url + QStringLiteral(": ") + detail);
    }
    if (!isSuccess(responseStatus(curl.get())))
        throw AppError(url + QStringLiteral(": ") + QString::fromLatin1(statusLine));
    return body;
}

bool downloadToFile(const QString& url, const QString& path) {
    QFile file(path);
    // NewOnly: never write through a file or link someone else placed at this path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;

    bool saved = false;
    try {
        char errorText[CURL_ERROR_SIZE];
        CurlHandle curl = openRequest(url, errorText);
        curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, stallSeconds);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, appendToFile);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &file);
        saved = curl_easy_perform(curl.get()) == CURLE_OK && isSuccess(responseStatus(curl.get()));
    } catch (const AppError&) {
        saved = false;
    }
    file.close();
    saved = saved && file.error() == QFileDevice::NoError;
    if (!saved)
        file.remove();
    return saved;
}
