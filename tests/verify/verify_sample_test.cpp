#include "verify/verify_sample.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

const QDateTime monday(QDate(2026, 12, 14), QTime(9, 0));

// A file of `size` bytes changed `daysAgo` days before Monday.
SampleCandidate file(std::int64_t size, int daysAgo) {
    return {size, monday.addDays(-daysAgo)};
}

std::int64_t bytesOf(const std::vector<SampleCandidate>& files,
                     const std::vector<std::size_t>& sample) {
    std::int64_t total = 0;
    for (const std::size_t index : sample)
        total += files[index].size;
    return total;
}

TEST(VerifySample, ChoosesByTheBoundAndTheNewestFirst) {
    const struct {
        const char* name;
        std::vector<SampleCandidate> files;
        std::int64_t bound;
        std::vector<std::size_t> expected;
    } cases[] = {
        {"a small backup is compared whole",
         {file(40, 3), file(50, 1), file(0, 9)},
         100,
         {0, 1, 2}},
        {"exactly the bound is still small", {file(60, 3), file(40, 1)}, 100, {0, 1}},
        {"no files", {}, 100, {}},
        // Half of 100 to the newest: 30 (1 day) and 20 (2 days); the other 50 at random from
        // 60, 55 and 70, none of which fits.
        {"the newest fill half, the rest is passed over when nothing else fits",
         {file(60, 5), file(30, 1), file(55, 6), file(20, 2), file(70, 4)},
         100,
         {1, 3}},
        // The newest (80) does not fit in the newest half: the next newest that fits is taken.
        {"a newest file too large for the half is passed over",
         {file(80, 0), file(45, 1), file(45, 2), file(500, 3)},
         100,
         {1, 2}},
        {"a file larger than the whole bound is never downloaded",
         {file(1000, 0), file(2000, 1)},
         100,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseSample(c.files, c.bound, 7), c.expected);
    }
}

TEST(VerifySample, TheRandomPartStaysUnderTheBoundAndChangesWithTheSeed) {
    // 200 files of 1 to 200 bytes, older the larger: 20100 bytes for a bound of 2000.
    std::vector<SampleCandidate> files;
    for (int i = 1; i <= 200; ++i)
        files.push_back(file(i, i));
    std::set<std::vector<std::size_t>> samples;
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<std::size_t> sample = chooseSample(files, 2000, seed);
        EXPECT_LE(bytesOf(files, sample), 2000);
        EXPECT_GT(bytesOf(files, sample), 1900) << "the bound is used, not left half empty";
        // The newest files up to half the bound: 1 + 2 + ... + 44 = 990 bytes.
        for (std::size_t newest = 0; newest < 44; ++newest)
            EXPECT_TRUE(std::binary_search(sample.begin(), sample.end(), newest)) << newest;
        EXPECT_TRUE(std::is_sorted(sample.begin(), sample.end()));
        EXPECT_EQ(sample, chooseSample(files, 2000, seed)) << "a seed gives one sample";
        samples.insert(sample);
    }
    EXPECT_GT(samples.size(), 1u) << "the rest is drawn at random";
}

} // namespace
