#pragma once

#include <QString>

// An exclusive lock on a file (made when missing), held for the object's life. It waits for
// any other holder, in this program or another; the system drops the lock of a program that
// dies, so a killed holder never blocks the next one. Throws AppError when the file cannot be
// opened.
class ExclusiveFileLock {
  public:
    explicit ExclusiveFileLock(const QString& path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  private:
    int descriptor = -1;
};
