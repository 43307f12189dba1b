#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The input as the program meets a reply or a file: bytes decoded as UTF-8, bad sequences
// becoming U+FFFD.
inline QString utf8Text(const std::uint8_t* data, std::size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The input taken as raw UTF-16 units: reaches what decoded UTF-8 never holds, such as lone
// surrogates.
inline QString utf16Text(const std::uint8_t* data, std::size_t size) {
    QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size / 2 * 2);
    return text;
}

// A property that must hold for every input; a broken one aborts, so the fuzzer keeps the input
// as a crash.
inline void check(bool holds, const char* property) {
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}
