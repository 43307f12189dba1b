/*
 * Encodes a run report as a form and posts it. Building and posting are separate steps, so a form
 * can be stored and posted later without its report; sendNotification does both at once. An
 * AppError from the request comes out as a new one with a Spanish prefix.
 */
#include "backup/notification.h"

#include "common/errors.h"
#include "net/http_request.h"

#include <QList>
#include <algorithm>

namespace {

bool standsAsItIs(char32_t c) {
    static constexpr QByteArrayView encodedPunctuation = "*#%<>[]&+=";
    // The range test must come first: the cast would cut a character beyond ASCII to one byte,
    // which could look like plain punctuation.
    return c >= 0x21 && c <= 0x7E && !encodedPunctuation.contains(static_cast<char>(c));
}

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds connectLimit = 15s;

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
        // Unsigned bytes matter here, as a negative one would index before hexDigits. "é" is C3 A9
        // in UTF-8 and becomes "%C3%A9".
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

void postNotificationForm(const QString& url, const QByteArray& form,
                          std::chrono::milliseconds limit) {
    try {
        // A limit of 5 s also cuts the connection's share to 5 s.
        HttpRequest request(url, {std::min(connectLimit, limit), limit});
        request.setPostForm(form);
        request.perform();
    } catch (const AppError& error) {
        throw AppError(QStringLiteral("Error al enviar la notificación: ") + error.message());
    }
}

void sendNotification(const QString& url, const QString& usuario, const QString& reportText) {
    postNotificationForm(url, buildNotificationForm(usuario, reportText));
}
