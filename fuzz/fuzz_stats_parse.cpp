// "core/stats" replies: TStats::parseJSON never throws, and every field it fills formats.
#include "fuzz_support.h"

#include "stats/stats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TStats stats;
    stats.parseJSON(utf8Text(data, size));
    stats.getStrBytes();
    stats.getStrSpeed();
    stats.getStrElapsedTime();
    return 0;
}
