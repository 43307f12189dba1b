/*
 * Opens a file once, sorts it by what the open descriptor turns out to be, and compares contents
 * through that descriptor. The constructor fixes the kind and the other methods go by it, so the
 * bytes of anything but a regular file are not read. The descriptor's position is shared state:
 * seek sets it, read moves it on, and sameBytes moves it in both files, so comparing again from
 * the start needs a seek first.
 */
#include "platform/compared_file.h"

#include "platform/file_status.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr std::int64_t chunkBytes = 1 << 20;

} // namespace

ComparedFile::ComparedFile(const QString& path) {
    descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        openError = errno;
        // ELOOP is how O_NOFOLLOW reports that the name itself is a link.
        openedKind = openError == ELOOP ? Kind::Link : Kind::Unreadable;
        return;
    }
    struct stat status {};
    // On failure the kind stays Unreadable with the reason kept; the destructor still closes the
    // descriptor.
    if (::fstat(descriptor, &status) != 0) {
        openError = errno;
        return;
    }
    mode = status.st_mode;
    openedKind = S_ISREG(mode) ? Kind::Regular : Kind::Special;
}

ComparedFile::~ComparedFile() {
    if (descriptor >= 0)
        ::close(descriptor);
}

QString ComparedFile::problem() const {
    switch (openedKind) {
    case Kind::Regular:
        return {};
    case Kind::Link:
        return QStringLiteral("es un enlace");
    case Kind::Special:
        return QStringLiteral("no es un archivo normal: ") + specialKindText(mode);
    case Kind::Unreadable:
        break;
    }
    return qt_error_string(openError);
}

std::int64_t ComparedFile::size() const {
    struct stat status {};
    return openedKind == Kind::Regular && ::fstat(descriptor, &status) == 0 ? status.st_size : 0;
}

QDateTime ComparedFile::modified() const {
    struct stat status {};
    return openedKind == Kind::Regular && ::fstat(descriptor, &status) == 0
               ? modificationTime(status)
               : QDateTime();
}

bool ComparedFile::seek(std::int64_t offset, QString* error) {
    if (openedKind == Kind::Regular && ::lseek(descriptor, offset, SEEK_SET) == offset)
        return true;
    if (error)
        *error = openedKind == Kind::Regular ? qt_error_string(errno) : problem();
    return false;
}

// Loops because one system read may return less than asked; only a read of 0 bytes means the
// file's end. Bytes gathered before an error are dropped, though the position has already moved
// past them.
std::optional<QByteArray> ComparedFile::read(std::int64_t limit, QString* error) {
    if (openedKind != Kind::Regular) {
        if (error)
            *error = problem();
        return std::nullopt;
    }
    // Gathered a chunk at a time: a large limit is a bound, not a size to set aside at once.
    QByteArray bytes;
    QByteArray chunk(static_cast<qsizetype>(std::min(limit, chunkBytes)), Qt::Uninitialized);
    while (bytes.size() < limit) {
        const std::int64_t wanted = std::min<std::int64_t>(limit - bytes.size(), chunk.size());
        const ssize_t got = ::read(descriptor, chunk.data(), static_cast<std::size_t>(wanted));
        // A signal interrupted the call before any byte came, so it is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            if (error)
                *error = qt_error_string(errno);
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.append(chunk.constData(), static_cast<qsizetype>(got));
    }
    return bytes;
}

std::optional<bool> sameBytes(ComparedFile& first, ComparedFile& second, std::int64_t size,
                              QString* error) {
    // One byte past the size tells a longer file from one of that size.
    for (std::int64_t left = size + 1; left > 0;) {
        const std::int64_t wanted = std::min(left, chunkBytes);
        const std::optional<QByteArray> a = first.read(wanted, error);
        if (!a)
            return std::nullopt;
        const std::optional<QByteArray> b = second.read(wanted, error);
        if (!b)
            return std::nullopt;
        if (*a != *b)
            return false;
        // The chunks are equal here, so both files are equally short. With `size` 10 the first
        // chunk asks for 11: 10 bytes give 11 - 11 + 10 = 10, the same; 7 bytes give 7, which is
        // not.
        if (a->size() < wanted) // both ended here
            return size + 1 - left + a->size() == size;
        left -= wanted;
    }
    return false; // both hold more than `size` bytes
}
