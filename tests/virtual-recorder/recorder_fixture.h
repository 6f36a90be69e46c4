#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "manual_clock.h"
#include "support/temp_folder.h"
#include "virtual_recorder.h"

namespace corvane::vr::test {

struct Exchange {
  CommandResult result;
  std::vector<std::uint8_t> data;
};

// One virtual drive in a temporary folder, driven by a manual clock, with helpers that build
// the command blocks a burner sends.
class RecorderFixture : public ::testing::Test {
 protected:
  void Make(DriveConfig config = {}, MediumType medium = MediumType::kCdR);
  // A new recorder object on the same folder, as after a restart.
  void Reload();

  Exchange In(std::vector<std::uint8_t> cdb, std::size_t length);
  CommandResult Out(std::vector<std::uint8_t> cdb, std::vector<std::uint8_t> data);
  CommandResult None(std::vector<std::uint8_t> cdb);

  CommandResult SelectWriteParameters(std::uint8_t byte2, std::uint8_t byte3, std::uint8_t byte4);
  // Next writable address of the invisible track; fails the test when the command fails.
  std::int32_t NextWritableAddress();
  CommandResult WriteBlocks(std::int32_t lba, std::uint16_t blocks, std::size_t blockSize, std::uint8_t fill);
  CommandResult SendCueSheet(const std::vector<std::uint8_t>& sheet);
  CommandResult SynchronizeCache();
  CommandResult CloseSession(bool immediate = false);

  static std::vector<std::uint8_t> CueEntry(std::uint8_t ctlAdr, std::uint8_t track, std::uint8_t index,
                                            std::uint8_t form, std::int32_t address);
  // The cue sheet of two audio tracks of `first` and `second` sectors, each after a 2-second pregap.
  static std::vector<std::uint8_t> TwoTrackCueSheet(std::int32_t first, std::int32_t second);

  corvane::test::TempFolder folder_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  DriveConfig config_;
  std::unique_ptr<VirtualRecorder> recorder_;
};

void ExpectGood(const CommandResult& result);
void ExpectSense(const CommandResult& result, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);

}  // namespace corvane::vr::test
