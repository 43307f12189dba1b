#pragma once

#include <QString>
#include <chrono>
#include <memory>

// An exclusive lock on a file (made when missing, readable by its owner only), held for the
// object's life. The system drops the lock of a program that dies, so a killed holder never
// blocks the next one. The file must be a plain file of this user: a link, or a file someone
// else placed there, is refused (AppError) rather than trusted.
class ExclusiveFileLock {
  public:
    // Waits for any other holder, in this program or another.
    explicit ExclusiveFileLock(const QString& path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    // The lock when it can be had within `wait`; nothing while another holds it then.
    static std::unique_ptr<ExclusiveFileLock> tryFor(const QString& path,
                                                     std::chrono::milliseconds wait);

  private:
    explicit ExclusiveFileLock(int openDescriptor) : descriptor(openDescriptor) {}
    int descriptor = -1;
};
