#pragma once

#include <cstdint>
#include <functional>

// Every wait of the program goes through Sleep, so that tests can run the waiting logic without
// waiting: a replacement installed with ReplaceSleep serves every thread, including threads that
// are sleeping or about to sleep while it is swapped.
namespace corvane::platform {

using SleepFunction = std::function<void(std::uint32_t milliseconds)>;

void Sleep(std::uint32_t milliseconds);

// Installs a replacement (an empty function restores the real sleep) and returns the one it
// replaces. A call already inside the old function finishes there.
SleepFunction ReplaceSleep(SleepFunction replacement);

}  // namespace corvane::platform
