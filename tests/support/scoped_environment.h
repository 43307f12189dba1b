#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets (or, with no value, removes) an environment variable for the life of the object;
// children started meanwhile inherit it. The old state comes back at the end.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name(name), wasSet(qEnvironmentVariableIsSet(name)), old(qgetenv(name)) {
        qputenv(name, value);
    }
    explicit ScopedEnvironment(const char* name)
        : name(name), wasSet(qEnvironmentVariableIsSet(name)), old(qgetenv(name)) {
        qunsetenv(name);
    }
    ~ScopedEnvironment() { wasSet ? qputenv(name, old) : qunsetenv(name); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name;
    bool wasSet;
    QByteArray old;
};
