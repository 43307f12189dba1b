#include "verify/verify_sample.h"

#include <gtest/gtest.h>

#include <map>

namespace {

const QDateTime monday(QDate(2026, 12, 14), QTime(9, 0));

// A file of `size` bytes changed `daysAgo` days before Monday, named `path` in /datos.
SampleCandidate file(const char* path, std::int64_t size, int daysAgo) {
    return {QStringLiteral("/datos"), QString::fromLatin1(path), size, monday.addDays(-daysAgo)};
}

struct PartSeen {
    std::size_t file;
    std::int64_t offset;
    std::int64_t length;
    friend bool operator==(const PartSeen&, const PartSeen&) = default;
};

std::vector<PartSeen> partsOf(const SamplePlan& plan) {
    std::vector<PartSeen> parts;
    for (const ComparedPart& part : plan.parts)
        parts.push_back({part.file, part.offset, part.length});
    return parts;
}

std::int64_t bytesOf(const std::vector<SampleCandidate>& files, const SamplePlan& plan) {
    std::int64_t total = 0;
    for (const std::size_t index : plan.whole)
        total += files[index].size;
    for (const ComparedPart& part : plan.parts)
        total += part.length;
    return total;
}

TEST(VerifySample, ChoosesTheNewestFirstThenGoesOnWithTheRound) {
    const struct {
        const char* name;
        std::vector<SampleCandidate> files;
        std::int64_t bound;
        std::vector<std::size_t> whole;
        std::vector<PartSeen> parts;
    } cases[] = {
        {"a small backup is compared whole",
         {file("a", 40, 3), file("b", 50, 1), file("c", 0, 9)},
         100,
         {0, 1, 2},
         {}},
        {"exactly the bound is still small", {file("a", 60, 3), file("b", 40, 1)}, 100, {0, 1}, {}},
        {"no files", {}, 100, {}, {}},
        // Half of 100 to the newest: b (30, 1 day) and d (20, 2 days). The round then begins at
        // a, which is larger than the 50 left: its first 50 bytes.
        {"the newest fill half, the round the rest, in part when a file is larger",
         {file("a", 60, 5), file("b", 30, 1), file("c", 55, 6), file("d", 20, 2), file("e", 70, 4)},
         100,
         {1, 3},
         {{0, 0, 50}}},
        // The newest (80) does not fit in the newest half: the next newest that fits is taken.
        // The round begins at a, the newest file, and goes on past b, compared already.
        {"a newest file too large for the half is compared by the round",
         {file("a", 80, 0), file("b", 45, 1), file("c", 45, 2), file("d", 500, 3)},
         100,
         {1},
         {{0, 0, 55}}},
        {"a file larger than the whole bound is compared in part",
         {file("a", 1000, 0), file("b", 2000, 1)},
         100,
         {},
         {{0, 0, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SamplePlan plan = chooseSample(c.files, c.bound, Coverage{}, monday);
        EXPECT_EQ(plan.whole, c.whole);
        EXPECT_EQ(partsOf(plan), c.parts);
        EXPECT_LE(bytesOf(c.files, plan), c.bound);
    }
}

// Verification after verification, the round goes over every byte of every file, a large one in
// parts, within the number of verifications its share of the bound gives; then it begins again.
TEST(VerifySample, SuccessiveVerificationsCompareEveryByteWithinOneRound) {
    // 2 MB in 40 files, one of them ten times the bound; all changed long ago but one.
    std::vector<SampleCandidate> files;
    std::map<QString, std::size_t> byPath;
    for (int i = 0; i < 40; ++i) {
        const QString path = QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
        files.push_back({QStringLiteral("/datos"), path, i == 7 ? 1'000'000 : 1000 + 997 * i,
                         monday.addDays(-30)});
        byPath[path] = files.size() - 1;
    }
    files[3].modified = monday;
    std::int64_t total = 0;
    for (const SampleCandidate& f : files)
        total += f.size;
    constexpr std::int64_t bound = 100'000;
    const int verifications = static_cast<int>((total + bound / 2 - 1) / (bound / 2));

    std::vector<std::vector<bool>> seen(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        seen[i].assign(static_cast<std::size_t>(files[i].size), false);
    Coverage coverage;
    QDateTime now = monday;
    for (int v = 0; v < verifications; ++v) {
        SCOPED_TRACE(v);
        now = now.addDays(1);
        const SamplePlan plan = chooseSample(files, bound, coverage, now);
        ASSERT_LE(bytesOf(files, plan), bound);
        for (const std::size_t index : plan.whole)
            std::fill(seen[index].begin(), seen[index].end(), true);
        for (const ComparedPart& part : plan.parts)
            std::fill_n(seen[part.file].begin() + part.offset, part.length, true);
        coverage = plan.coverage;
        if (coverage.lastRoundCompleted.isValid())
            break;
    }
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(std::count(seen[i].begin(), seen[i].end(), false), 0)
            << files[i].path.toStdString();
    ASSERT_TRUE(coverage.lastRoundCompleted.isValid())
        << "the round is not complete after " << verifications << " verifications";

    // The next verification goes on with the new round.
    const SamplePlan next = chooseSample(files, bound, coverage, now.addDays(1));
    EXPECT_GT(next.coverage.roundBytes, coverage.roundBytes);
    EXPECT_EQ(next.coverage.roundStarted, coverage.lastRoundCompleted);
}

TEST(VerifySample, TheRoundGoesOnWhereItStopped) {
    // Every file is as old and none fits in the newest half: the whole bound goes to the round.
    const std::vector<SampleCandidate> files{file("a", 500, 9), file("b", 500, 9),
                                             file("c", 500, 9)};
    Coverage coverage;
    coverage.roundStarted = monday.addDays(-3);
    coverage.roundBytes = 700;
    const struct {
        const char* name;
        QString path;
        std::int64_t offset;
        std::vector<std::size_t> whole;
        std::vector<PartSeen> parts;
        std::int64_t roundBytes;
        bool completed;
    } cases[] = {
        {"inside a file: from the next byte; past the last file the round is complete",
         "b",
         200,
         {2},
         {{1, 200, 300}},
         0,
         true},
        {"a file gone: from the next one", "aa", 0, {1}, {{2, 0, 300}}, 1500, false},
        {"past the last file: a new round from the first", "c", 500, {0}, {{1, 0, 300}}, 800, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        coverage.folder = QStringLiteral("/datos");
        coverage.path = c.path;
        coverage.offset = c.offset;
        const SamplePlan plan = chooseSample(files, 800, coverage, monday);
        EXPECT_EQ(plan.whole, c.whole);
        EXPECT_EQ(partsOf(plan), c.parts);
        EXPECT_EQ(plan.coverage.roundBytes, c.roundBytes);
        EXPECT_EQ(plan.coverage.lastRoundCompleted.isValid(), c.completed);
    }
}

} // namespace
