#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

// The activity notification: the run report posted as a URL-encoded form to the notification
// endpoint once a backup run has ended.

// One form value: "!" to "~" stand as they are except * # % < > [ ] & + =; every other
// character is written as %XX per byte of its UTF-8 form, uppercase hex.
QByteArray encodeFormValue(const QString& value);

// "subject=Actividad Quorvane cuenta <usuario>&message=<report>&Body=1", values encoded.
QByteArray buildNotificationForm(const QString& usuario, const QString& report);

// POSTs an encoded form to `url` (net/http_request.h: redirects followed keeping the POST and
// its form, no proxy, time limits). Throws AppError "Error al enviar la notificación: <cause>"
// when the server can't be reached, a limit expires, or the final status is outside 2xx. The
// post ends within `limit` (connecting within 15 s of it).
void postNotificationForm(const QString& url, const QByteArray& form,
                          std::chrono::milliseconds limit = std::chrono::seconds(60));

// Posts the run report with the subject naming the account user.
void sendNotification(const QString& url, const QString& usuario, const QString& reportText);
