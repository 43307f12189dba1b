#pragma once

// Which files of a verification have their bytes compared: all of them when the whole backup is
// small, otherwise files up to a bound in bytes, the most recently changed first, then at random.
#include <QDateTime>
#include <cstdint>
#include <vector>

// The bytes compared by a verification started from the window or the command line.
inline constexpr std::int64_t fullSampleBound = 100LL * 1024 * 1024;
// The smaller sample checked after a scheduled run, so that run stays short.
inline constexpr std::int64_t scheduledSampleBound = 10LL * 1024 * 1024;

struct SampleCandidate {
    std::int64_t size = 0;
    QDateTime modified;
};

// The indexes (ascending) of the files whose bytes are compared. When the sizes add up to at
// most `bound`, every file. Otherwise half the bound goes to the most recently changed files
// (newest first, each one that still fits), the rest to files drawn at random by `seed` from
// the others; a file that does not fit in what is left is passed over, so the sample never
// exceeds the bound.
std::vector<std::size_t> chooseSample(const std::vector<SampleCandidate>& files, std::int64_t bound,
                                      std::uint64_t seed);
