#pragma once

// A port on 127.0.0.1 that nothing listens on right now (bound, read and released again), for
// the daemons and servers that tests, benchmarks and tools start. Throws std::runtime_error
// when none can be had.
int freeLoopbackPort();
