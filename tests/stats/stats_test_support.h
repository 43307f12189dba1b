#pragma once

#include "platform/system_info.h"

#include <QFile>
#include <QLocale>
#include <QString>
#include <gtest/gtest.h>

// A reply captured from the real daemon, as received: tests/fixtures/stats/<name>.
inline QString capturedReply(const QString& name) {
    QFile file(QStringLiteral(QUORVANE_FIXTURES "/stats/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read the fixture " << name.toStdString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The user's locale for the life of the scope; the previous one comes back afterwards.
class UserLocaleScope {
  public:
    explicit UserLocaleScope(const QLocale& locale) : previous(userLocale()) {
        setUserLocale(locale);
    }
    ~UserLocaleScope() { setUserLocale(previous); }
    UserLocaleScope(const UserLocaleScope&) = delete;
    UserLocaleScope& operator=(const UserLocaleScope&) = delete;

  private:
    QLocale previous;
};
