#pragma once

#include <csignal>
#include <sys/resource.h>

// While it lives, no file of this process can grow (RLIMIT_FSIZE 0, SIGXFSZ ignored, so a write
// fails with EFBIG): a full disk on cue, for root as for anyone.
class NoFileGrowth {
  public:
    NoFileGrowth() {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoFileGrowth() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    NoFileGrowth(const NoFileGrowth&) = delete;
    NoFileGrowth& operator=(const NoFileGrowth&) = delete;

  private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};
