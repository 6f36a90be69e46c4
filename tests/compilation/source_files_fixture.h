#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "compilation/disc_units.h"
#include "support/temp_folder.h"
#include "support/wave_file_writer.h"

namespace corvane::test {

// A temporary folder with the source files a compilation is made of.
class SourceFilesFixture : public ::testing::Test {
 protected:
  // A BINARY image of silence.
  std::filesystem::path Binary(const std::string& name, std::int64_t sectors) const {
    return folder.WriteZeroFile(name, static_cast<std::uintmax_t>(sectors * kSectorSize));
  }
  std::filesystem::path Wave(const std::string& name, std::size_t sampleBytes,
                             const WaveLayout& layout = {}) const {
    return WriteSilentWave(folder, name, sampleBytes, layout);
  }

  TempFolder folder;
};

}  // namespace corvane::test
