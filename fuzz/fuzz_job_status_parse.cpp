// "job/status" replies: TJobStatus::parseJSON reads them or raises an AppError, nothing else.
#include "fuzz_support.h"

#include "common/errors.h"
#include "stats/job_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TJobStatus status;
    try {
        status.parseJSON(utf8Text(data, size));
    } catch (const AppError&) {
    }
    return 0;
}
