#include "backup/notification.h"

#include "common/errors.h"

#include <QList>
#include <curl/curl.h>
#include <memory>

namespace {

bool standsAsItIs(char32_t c) {
    static constexpr QByteArrayView encodedPunctuation = "*#%<>[]&+=";
    return c >= 0x21 && c <= 0x7E && !encodedPunctuation.contains(static_cast<char>(c));
}

[[noreturn]] void failNotification(const QString& reason) {
    throw AppError(QStringLiteral("Error al enviar la notificación: ") + reason);
}

size_t dropBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Keeps the last status line, so an error names the status as the server gave it.
size_t keepStatusLine(char* data, size_t size, size_t count, void* statusLine) {
    const QByteArray line(data, static_cast<qsizetype>(size * count));
    if (line.startsWith("HTTP/"))
        *static_cast<QByteArray*>(statusLine) = line.trimmed();
    return size * count;
}

bool delivered(long status) {
    const bool redirect = status >= 300 && status <= 399 && status != 304;
    return (status >= 200 && status <= 299) || redirect;
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlHeaders = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

void appendHeader(CurlHeaders& headers, const char* line) {
    curl_slist* grown = curl_slist_append(headers.get(), line);
    if (!grown)
        failNotification(QStringLiteral("sin memoria para la petición"));
    (void)headers.release(); // `grown` is the same list, now one line longer
    headers.reset(grown);
}

} // namespace

QByteArray encodeFormValue(const QString& value) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    QByteArray out;
    // toUcs4 joins surrogate pairs into one character and turns a lone surrogate into U+FFFD,
    // which has a UTF-8 form; the lone half itself has none.
    for (char32_t c : value.toUcs4()) {
        if (standsAsItIs(c)) {
            out += static_cast<char>(c);
            continue;
        }
        for (const uchar byte : QString::fromUcs4(&c, 1).toUtf8()) {
            out += '%';
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0xF];
        }
    }
    return out;
}

QByteArray buildNotificationForm(const QString& usuario, const QString& report) {
    return "subject=" + encodeFormValue(QStringLiteral("Actividad Quorvane cuenta ") + usuario) +
           "&message=" + encodeFormValue(report) + "&Body=1";
}

void postNotificationForm(const QString& url, const QByteArray& form) {
    // The list must outlive the transfer, so it is declared first and released last.
    CurlHeaders headers(nullptr, curl_slist_free_all);
    appendHeader(headers, "Content-Type: application/x-www-form-urlencoded");
    appendHeader(headers, "Expect:"); // the whole form goes at once, no 100-continue wait
    CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        failNotification(QStringLiteral("no se pudo iniciar el cliente HTTP"));

    const QByteArray address = url.toUtf8();
    char errorText[CURL_ERROR_SIZE] = {};
    QByteArray statusLine;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_PROXY, ""); // straight to the endpoint, whatever the environment
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, form.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, dropBody);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, keepStatusLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &statusLine);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);

    // No time limits of our own: the post waits as long as the server takes to answer, as the
    // run's end step expects; only curl's built-in limit on connecting applies.
    const CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK)
        failNotification(QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result)));
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (!delivered(status))
        failNotification(statusLine.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                                              : QString::fromLatin1(statusLine));
}

void sendNotification(const QString& url, const QString& usuario, const QString& reportText) {
    postNotificationForm(url, buildNotificationForm(usuario, reportText));
}
