#pragma once

// Part of a file on the account compared with the same bytes here, without downloading the
// file: the daemon runs `rclone cat` with an offset and streams the part back, compared as it
// comes.
#include "platform/compared_file.h"
#include "rc/rclone_rc.h"

#include <QString>
#include <cstdint>
#include <optional>

// Whether `length` bytes of `accountFile` ("Quorvane:PC01/home/ana/a.bin") from `offset` are
// the same as `local`'s from there (a copy that ends before them is not). Nothing, with the
// reason in `problem`, when a side could not be read. Throws what the client throws when the
// daemon cannot be asked.
struct AccountReader {
    const TRcloneRC& rclone;
    QString daemonConfig; // the daemon's configuration, which the command reads the account from
    QString rate;         // the bandwidth rate that holds now ("512k"); empty or "off": none
};
std::optional<bool> samePartOnAccount(const AccountReader& reader, const QString& accountFile,
                                      ComparedFile& local, std::int64_t offset, std::int64_t length,
                                      QString* problem);
