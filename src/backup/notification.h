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

// POSTs an encoded form to `url`. Throws AppError when the server can't be reached, the
// connection breaks, or the status is outside 2xx; a redirect (3xx but 304) is not followed and
// counts as delivered. The reply body is dropped.
void postNotificationForm(const QString& url, const QByteArray& form);

// Posts the run report with the subject naming the account user.
void sendNotification(const QString& url, const QString& usuario, const QString& reportText);
