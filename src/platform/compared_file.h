#pragma once

// A file opened to compare its bytes with a copy. The folders the program reads may be shared
// with other local users, who can put a named pipe or a link (to /dev/zero, say) in place of a
// file between the listing that named it and its reading: it is opened without following a
// link and without waiting for a pipe's writer, its bytes are read only when what was opened is
// a regular file, and a comparison reads chunk by chunk, never more than one byte past the size
// the file should have. So no comparison waits for ever or fills the memory.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

class ComparedFile {
  public:
    enum class Kind {
        Regular,
        Link,       // the name is a symbolic link, which is never followed
        Special,    // a pipe, socket, device or folder
        Unreadable, // missing, or refused by the system
    };

    // Opens `path` for reading (O_NOFOLLOW, O_NONBLOCK) and looks at what was opened.
    explicit ComparedFile(const QString& path);
    ~ComparedFile();
    ComparedFile(const ComparedFile&) = delete;
    ComparedFile& operator=(const ComparedFile&) = delete;

    Kind kind() const { return openedKind; }
    // Why its bytes cannot be compared, in the user's words: "es un enlace", "no es un archivo
    // normal: tubería", or the system's reason; empty for a regular file.
    QString problem() const;
    // A regular file's size and last change as they are now (of the file opened, whatever its
    // name points to since).
    std::int64_t size() const;
    QDateTime modified() const;

    // Moves a regular file to `offset`, where the next read begins; false (`error` says why)
    // when it cannot.
    bool seek(std::int64_t offset, QString* error = nullptr);

    // At most `limit` bytes from where the last read ended, fewer only at the file's end;
    // nothing when reading failed (`error` says why) or the file is no regular one.
    std::optional<QByteArray> read(std::int64_t limit, QString* error = nullptr);

  private:
    int descriptor = -1;
    Kind openedKind = Kind::Unreadable;
    unsigned mode = 0;
    int openError = 0;
};

// Whether two regular files hold the same `size` bytes, each read from where it stands, side
// by side in bounded chunks and never past `size` + 1 bytes: a file that is longer or shorter
// is not the same. Nothing when one could not be read (`error` says why).
std::optional<bool> sameBytes(ComparedFile& first, ComparedFile& second, std::int64_t size,
                              QString* error = nullptr);
