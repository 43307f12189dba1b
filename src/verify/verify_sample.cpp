/*
 * Picks the files and byte ranges to compare and moves the round's position on by what was picked.
 * chooseSample takes everything when it fits; otherwise takeWhatFits marks recent files in
 * `chosen`, and goOnWithRound spends what is left of the bound in folder and path order. Both
 * passes share `chosen`, so the recent files must be marked first or the round would spend its
 * budget on them again. No file is read here, and the new position goes back to the caller inside
 * the plan.
 */
#include "verify/verify_sample.h"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace {

// Takes every file of `order` that still fits whole under `limit`, counting into `taken`.
void takeWhatFits(const std::vector<SampleCandidate>& files, const std::vector<std::size_t>& order,
                  std::int64_t limit, std::int64_t& taken, std::vector<bool>& chosen) {
    for (const std::size_t index : order) {
        // A file too large is skipped and the search goes on: with 10 bytes left, sizes 12, 7 and
        // 3 give the last two. Subtracting from the limit avoids a sum that could overflow.
        if (chosen[index] || files[index].size > limit - taken)
            continue;
        chosen[index] = true;
        taken += files[index].size;
    }
}

bool beforeInRound(const SampleCandidate& a, const QString& folder, const QString& path) {
    return std::tie(a.folder, a.path) < std::tie(folder, path);
}

void completeRound(Coverage& coverage, const QDateTime& now) {
    coverage.lastRoundCompleted = now;
    coverage.roundStarted = now;
    coverage.roundBytes = 0;
    coverage.folder.clear();
    coverage.path.clear();
    coverage.offset = 0;
}

std::vector<std::size_t> chosenIndexes(const std::vector<bool>& chosen) {
    std::vector<std::size_t> indexes;
    for (std::size_t index = 0; index < chosen.size(); ++index)
        if (chosen[index])
            indexes.push_back(index);
    return indexes;
}

// The round's share of the sample: `budget` bytes from where `plan.coverage` stopped.
void goOnWithRound(const std::vector<SampleCandidate>& files, std::int64_t budget,
                   std::vector<bool>& chosen, SamplePlan& plan, const QDateTime& now) {
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&files](std::size_t a, std::size_t b) {
        return beforeInRound(files[a], files[b].folder, files[b].path);
    });
    Coverage& coverage = plan.coverage;
    // Needs the sorted order above. If the file of the key is gone, the search lands on the next
    // one in order, which then starts at its first byte.
    const auto resume = std::partition_point(order.begin(), order.end(), [&](std::size_t index) {
        return beforeInRound(files[index], coverage.folder, coverage.path);
    });
    // Past the last file: the round has gone over everything and begins again.
    const bool pastTheLast = resume == order.end();
    // With a bound of zero or more, chooseSample has already returned for an empty list, so the
    // divisor is not zero.
    const std::size_t first = static_cast<std::size_t>(resume - order.begin()) % order.size();
    const SampleCandidate& firstFile = files[order[first]];
    const bool resumesInFile =
        firstFile.folder == coverage.folder && firstFile.path == coverage.path;
    for (std::size_t step = 0; step < order.size(); ++step) {
        const std::size_t place = (first + step) % order.size();
        // Step 0 is itself the wrap when the old key lay after the last file; in later steps,
        // coming back to place 0 is.
        if (step == 0 ? pastTheLast : place == 0)
            completeRound(coverage, now);
        const std::size_t index = order[place];
        const SampleCandidate& file = files[index];
        // The file may have shrunk since: an offset of 80 in a file now of 50 becomes 50, which
        // leaves nothing to compare.
        const std::int64_t from = step == 0 && resumesInFile
                                      ? std::clamp<std::int64_t>(coverage.offset, 0, file.size)
                                      : 0;
        const std::int64_t left = file.size - from;
        if (chosen[index]) { // compared whole as one of the newest
            coverage.roundBytes += left;
            continue;
        }
        const std::int64_t compared = std::min(left, budget);
        // An empty file counts as whole even with no budget left. The rest of a file begun earlier
        // is a part, though it reaches the end.
        if (compared == left && from == 0)
            chosen[index] = true;
        else if (compared > 0)
            plan.parts.push_back({index, from, compared});
        budget -= compared;
        coverage.roundBytes += compared;
        // With a budget of 40, a file of 100 taken from byte 0 gives a part of 40 bytes, and the
        // next verification resumes at offset 40.
        if (compared < left) {
            coverage.folder = file.folder;
            coverage.path = file.path;
            coverage.offset = from + compared;
            return;
        }
        // The next byte is the next file's first: told by its key once it is known.
        coverage.folder = file.folder;
        coverage.path = file.path;
        coverage.offset = file.size;
    }
}

} // namespace

SamplePlan chooseSample(const std::vector<SampleCandidate>& files, std::int64_t bound,
                        const Coverage& coverage, const QDateTime& now) {
    SamplePlan plan;
    plan.coverage = coverage;
    if (!plan.coverage.roundStarted.isValid())
        plan.coverage.roundStarted = now;
    std::int64_t total = 0;
    for (const SampleCandidate& file : files)
        total += std::max<std::int64_t>(file.size, 0);
    if (total <= bound) {
        plan.whole.resize(files.size());
        std::iota(plan.whole.begin(), plan.whole.end(), std::size_t{0});
        completeRound(plan.coverage, now);
        return plan;
    }

    std::vector<bool> chosen(files.size(), false);
    std::int64_t taken = 0;
    std::vector<std::size_t> newestFirst(files.size());
    std::iota(newestFirst.begin(), newestFirst.end(), std::size_t{0});
    std::stable_sort(
        newestFirst.begin(), newestFirst.end(),
        [&files](std::size_t a, std::size_t b) { return files[a].modified > files[b].modified; });
    // What the recent files leave unused goes to the round: with a bound of 100 and 30 taken here
    // out of 50, it gets 70.
    takeWhatFits(files, newestFirst, bound / 2, taken, chosen);
    goOnWithRound(files, bound - taken, chosen, plan, now);
    plan.whole = chosenIndexes(chosen);
    return plan;
}
