#pragma once

#include "platform/system_info.h"

#include <QLocale>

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
