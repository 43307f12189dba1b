#pragma once

// Which bytes of a verification are compared: every file when the whole backup is small;
// otherwise, up to a bound in bytes, the most recently changed files, then the next part of the
// backup in a fixed order, going on where the previous verification stopped. So successive
// verifications go round the whole backup, a file larger than what is left being compared in
// part, and every byte that stays unchanged is compared once in every round.
#include "verify/coverage.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

// The bytes compared by a verification started from the window or the command line.
inline constexpr std::int64_t fullSampleBound = 100LL * 1024 * 1024;
// The smaller sample checked after a scheduled run, so that run stays short.
inline constexpr std::int64_t scheduledSampleBound = 10LL * 1024 * 1024;

// A file whose copy has its size: its place in the round's order, its size and last change.
struct SampleCandidate {
    QString folder;
    QString path;
    std::int64_t size = 0;
    QDateTime modified;
};

// Part of a file, compared on its own: `length` bytes from `offset`.
struct ComparedPart {
    std::size_t file = 0;
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

struct SamplePlan {
    std::vector<std::size_t> whole;  // the files compared whole, ascending
    std::vector<ComparedPart> parts; // the parts of larger files, at most one per file
    Coverage coverage;               // the round once this sample is compared
};

// The sample of `files` under `bound`, going on from `coverage` at `now`. When the sizes add up
// to at most `bound`, every file, and the round is complete. Otherwise half the bound goes to the
// most recently changed files (newest first, each one that still fits whole), the rest to the
// round: the files in the order of their folder and path from where it stopped, whole while they
// fit, then the part of the next one that fits; past the last file the round is complete and a
// new one begins from the first. A newest file the round passes over counts as compared by it.
SamplePlan chooseSample(const std::vector<SampleCandidate>& files, std::int64_t bound,
                        const Coverage& coverage, const QDateTime& now);
