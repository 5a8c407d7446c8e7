// Waiting in tests for what other threads or processes do: poll a condition until it holds,
// bounded, so a fault shows as a failed expectation and never as a hung test.
#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

// Polls every stepMs until condition() holds or timeoutMs have passed; the last look is
// taken after the deadline, so a slow machine never loses an answer that came in time.
template <typename Condition>
bool Eventually(Condition condition, int timeoutMs = 5000, int stepMs = 10) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return condition();
}

}  // namespace testing_support
