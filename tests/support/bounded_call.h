#pragma once

// A call that would block for ever if the code under test went wrong (an open or a read of a
// named pipe that has no writer), run on a thread of its own so that its test fails instead of
// hanging the suite.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

// Runs `work` and waits at most `limit` for its end. Past that, `release` is called (it must let
// the blocked call return, for example by opening the pipe's other end), the thread is waited
// for, and the result is a failure. What `work` throws is thrown again here.
inline ::testing::AssertionResult endsWithin(std::chrono::seconds limit,
                                             const std::function<void()>& work,
                                             const std::function<void()>& release) {
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(limit) == std::future_status::ready) {
        done.get();
        return ::testing::AssertionSuccess();
    }
    release();
    done.wait();
    return ::testing::AssertionFailure() << "still running after " << limit.count() << " s";
}
