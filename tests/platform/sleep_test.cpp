#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/scoped_sleep_replacement.h"
#include "platform/sleep.h"

namespace corvane::platform {
namespace {

TEST(Sleep, ReplacementsTakeEveryWaitAndScopesRestoreThePreviousOne) {
  std::vector<std::uint32_t> outer;
  std::vector<std::uint32_t> inner;
  {
    const ScopedSleepReplacement first([&](std::uint32_t ms) { outer.push_back(ms); });
    Sleep(1000);
    {
      const ScopedSleepReplacement second([&](std::uint32_t ms) { inner.push_back(ms); });
      Sleep(20);
    }
    Sleep(5000);
  }
  EXPECT_EQ(outer, (std::vector<std::uint32_t>{1000, 5000}));
  EXPECT_EQ(inner, (std::vector<std::uint32_t>{20}));

  // With every replacement gone the real sleep is back.
  const auto start = std::chrono::steady_clock::now();
  Sleep(3);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3));
}

TEST(Sleep, SwappingReplacementsWhileOtherThreadsSleepLosesNoWait) {
  std::atomic<long> received{0};
  const auto counting = [&received](std::uint32_t) {
    received.fetch_add(1);
    std::this_thread::yield();
  };
  const ScopedSleepReplacement base(counting);

  std::atomic<bool> stop{false};
  std::atomic<long> made{0};
  std::vector<std::thread> sleepers;
  for (int i = 0; i < 2; ++i) {
    sleepers.emplace_back([&] {
      while (!stop.load()) {
        Sleep(7);
        made.fetch_add(1);
      }
    });
  }
  // At least 500 swaps, and on until the sleepers have waited often: on a loaded machine they may
  // not have run at all during the first swaps.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int i = 0; i < 500 || (made.load() < 200 && std::chrono::steady_clock::now() < deadline); ++i) {
    const ScopedSleepReplacement swapped(counting);
    std::this_thread::yield();
  }
  stop.store(true);
  for (std::thread& t : sleepers) t.join();

  EXPECT_GT(made.load(), 0);
  EXPECT_EQ(received.load(), made.load());  // every wait reached a replacement, none the real sleep
}

}  // namespace
}  // namespace corvane::platform
