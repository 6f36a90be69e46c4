#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "burner/cue_burner.h"
#include "drive/scsi_device.h"
#include "recording_provider.h"

namespace corvane::test {

// A burner addressed at 1:0:0 behind the recording provider, with its log lines collected. Most
// tests use it as the drive object it is.
class DriveFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The one command the provider received; fails the test when there was not exactly one.
  RecordedCommand OnlyCommand() const;

  // "2A 00 FF ..": the request's CDB, CdbLength bytes.
  static std::string CdbText(const TScsiRequest& request);
  static std::string HexText(const std::uint8_t* bytes, std::size_t count);

  RecordingProvider& provider = RecordingProvider::Instance();
  TCueBurner burner;
  TSCSIDevice& device = burner;
  std::vector<std::string> lines;
  std::vector<std::uint8_t> lineTypes;
  std::vector<std::int32_t> timeOuts;  // as each wrapper asked, in order
};

}  // namespace corvane::test
