#include "verify/verify_sample.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace {

// Takes every file of `order` that still fits under `limit`, counting into `taken`.
void takeWhatFits(const std::vector<SampleCandidate>& files, const std::vector<std::size_t>& order,
                  std::int64_t limit, std::int64_t& taken, std::vector<bool>& chosen) {
    for (const std::size_t index : order) {
        if (chosen[index] || files[index].size > limit - taken)
            continue;
        chosen[index] = true;
        taken += files[index].size;
    }
}

} // namespace

std::vector<std::size_t> chooseSample(const std::vector<SampleCandidate>& files, std::int64_t bound,
                                      std::uint64_t seed) {
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::int64_t total = 0;
    for (const SampleCandidate& file : files)
        total += std::max<std::int64_t>(file.size, 0);
    if (total <= bound)
        return order;

    std::vector<bool> chosen(files.size(), false);
    std::int64_t taken = 0;
    std::stable_sort(order.begin(), order.end(), [&files](std::size_t a, std::size_t b) {
        return files[a].modified > files[b].modified;
    });
    takeWhatFits(files, order, bound / 2, taken, chosen);
    std::mt19937_64 random(seed);
    std::shuffle(order.begin(), order.end(), random);
    takeWhatFits(files, order, bound, taken, chosen);

    std::vector<std::size_t> sample;
    for (std::size_t index = 0; index < files.size(); ++index)
        if (chosen[index])
            sample.push_back(index);
    return sample;
}
