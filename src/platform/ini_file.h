#pragma once

#include "platform/atomic_file.h"

#include <QByteArray>
#include <QString>

// An INI file read and written one key at a time, the way the operating system's profile
// functions do it: a write changes that one key (or appends it to its section, or appends the
// section) and leaves every other line, comment and key as it was, byte for byte. Every write
// replaces the file atomically, so a crash never leaves it half-written. Sections and keys are
// matched ignoring the case of ASCII letters; the first section and the first key of a name
// count. Lines are `key=value` or `key = value`; lines starting with ';' or '#' are comments.
// The file is 8-bit text in the system code page (UTF-8 when it starts with a UTF-8 BOM, which
// it keeps); a written file keeps its line breaks, and a new one gets "\n".
class IniFile {
  public:
    // `access` says who may read the file once written: the settings, which hold the account's
    // password, are the owner's alone.
    explicit IniFile(const QString& path, FileAccess access = FileAccess::KeepOrDefault)
        : path(path), access(access) {}

    // The value, cut to 2047 characters; `defaultValue` when the file, section or key is
    // missing. Blanks around the value are dropped, and one pair of enclosing quotes.
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    // The value read as a decimal integer; `defaultValue` when missing or not an integer.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;

    // Writes `key=value`. Throws AppError "Unable to write to <path>" when the file cannot be
    // read or replaced, or when a text holds a line break; the old file then stays as it was.
    void writeString(const QString& section, const QString& key, const QString& value) const;

    const QString& filePath() const { return path; }

  private:
    QString path;
    FileAccess access;
};

// What IniFile::readString gives for a file holding `fileBytes`: the reading without the disk,
// so that any content can be checked in memory.
QString readIniValue(const QByteArray& fileBytes, const QString& section, const QString& key,
                     const QString& defaultValue);
