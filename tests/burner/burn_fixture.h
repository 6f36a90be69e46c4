#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "burner/cue_burner.h"
#include "platform/linux_device_access.h"
#include "platform/scoped_sleep_replacement.h"
#include "support/no_system_devices.h"
#include "support/temp_folder.h"

namespace corvane::test {

// One command as the virtual recorder's trace file shows it.
struct TracedCommand {
  std::vector<std::uint8_t> cdb;
  std::uint32_t dataLength = 0;
  std::string status;  // "00", "08" (busy), or "02 K/AA/QQ"

  std::uint8_t Opcode() const { return cdb.empty() ? 0 : cdb[0]; }
  // The address of a WRITE (10) and its block count.
  std::int32_t Lba() const;
  std::uint16_t Blocks() const;
};

// A burner over one virtual drive in a temporary folder, reached through the virtual recorder's
// provider library, loaded by the transport as a user's run loads it, or through the transport's
// own pass-through emulation, SG_IO and the recorder's SG device (/dev/sr0 of the preload library
// that the test process runs with). The program's longer waits pass twenty times faster (budgets
// still count the planned ones) unless a test asks for real ones.
class BurnFixture : public ::testing::Test {
 protected:
  enum class Path { kProviderLibrary, kSgDevice };

  BurnFixture();
  ~BurnFixture() override;

  // The path of this process: the SG device when it runs with the device preloaded.
  static Path DefaultPath();

  // Serves a fresh drive with these keys of its settings section, and selects it.
  void Load(const std::string& driveKeys = "");
  void Load(const std::string& driveKeys, Path path);
  // Releases the provider library and the SG device's drives; the trace file is then complete.
  void Unload();
  // Serves the same drive again, from what its folder holds, and selects it.
  void Reopen();
  void UseRealSleeps() { sleeps_.reset(); }

  // Starts a burn of what the burner holds and returns the text of its OnWriteDone. Fails the test
  // when BurnCD refuses or no OnWriteDone comes.
  std::string Burn();
  // Waits until OnWriteDone has been raised `count` times in all.
  bool WaitForWriteDone(std::size_t count);
  std::vector<std::string> WriteDoneErrors() const;
  // Waits until the erase's thread has ended (Erasing false) and returns every OnEraseDone.
  std::vector<bool> WaitForErase();
  std::vector<bool> EraseDoneResults() const;

  // The compilation of the main window: one audio track with a two-second pregap per WAV file.
  void AddWaveTracks(const std::vector<std::filesystem::path>& files);

  std::filesystem::path DriveFolder() const { return folder / "drive"; }
  std::vector<std::uint8_t> DiscImage() const;
  std::string LayoutText() const;
  // The commands the drive answered, in order; unloads the provider first.
  std::vector<TracedCommand> Trace();
  // The lines that begin with ">>> ", with their message types.
  std::vector<std::pair<std::string, std::uint8_t>> OwnLogLines() const;
  std::vector<std::string> LogLines() const;

  TempFolder folder;

 private:
  // Opens the transport on the drive the settings name, through the provider or the SG device.
  void Connect(Path path);

  NoSystemDevices noDevices_;
  LinuxDeviceAccess systemDevices_;
  std::optional<platform::ScopedSleepReplacement> sleeps_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> writeDone_;
  std::vector<bool> eraseDone_;
  std::vector<std::pair<std::string, std::uint8_t>> log_;

 protected:
  // Declared last: destroyed first, while what its threads reach still exists.
  std::unique_ptr<TCueBurner> burner;
};

std::vector<std::uint8_t> Bytes(const std::vector<std::byte>& bytes);
std::vector<std::uint8_t> Zeros(std::size_t count);
void Append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes);

}  // namespace corvane::test
