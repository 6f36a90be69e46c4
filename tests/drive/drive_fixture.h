#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drive/scsi_device.h"
#include "recording_provider.h"

namespace corvane::test {

// A drive object addressed at 1:0:0 behind the recording provider, with its log lines collected.
class DriveFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The one command the provider received; fails the test when there was not exactly one.
  RecordedCommand OnlyCommand() const;

  RecordingProvider& provider = RecordingProvider::Instance();
  TSCSIDevice device;
  std::vector<std::string> lines;
  std::vector<std::uint8_t> lineTypes;
};

}  // namespace corvane::test
