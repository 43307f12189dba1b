#pragma once

#include <QByteArray>
#include <QString>

// The activity notification: the run report posted as a URL-encoded form to the notification
// endpoint once a backup run has ended.

// One form value: "!" to "~" stand as they are except * # % < > [ ] & + =; every other
// character is written as %XX per byte of its UTF-8 form, uppercase hex.
QByteArray encodeFormValue(const QString& value);

// "subject=Actividad Quorvane cuenta <usuario>&message=<report>&Body=1", values encoded.
QByteArray buildNotificationForm(const QString& usuario, const QString& report);

// POSTs an encoded form to `url` (net/http_request.h: redirects followed keeping the POST and
// its form, no proxy, time limits). Throws AppError "Error al enviar la notificación: <cause>"
// when the server can't be reached, a limit expires, or the final status is outside 2xx.
void postNotificationForm(const QString& url, const QByteArray& form);

// Posts the run report with the subject naming the account user.
void sendNotification(const QString& url, const QString& usuario, const QString& reportText);
