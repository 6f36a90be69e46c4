#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace corvane::test {

struct CliRun {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// Runs corvane-cli with --virtual over virtual drives whose settings file lives in a temporary
// folder; standard output and error go to files there, so they are not a terminal.
inline constexpr std::size_t kSector = 2352;

class CliFixture : public ::testing::Test {
 protected:

  // Writes the settings file: one [drive] section per entry, each with its own folder.
  void SetDrives(const std::vector<std::string>& driveKeys);
  void SetDrive(const std::string& keys = "") { SetDrives({keys}); }

  // Runs the program to its end.
  CliRun Run(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment = {});
  // Starts the program and returns its process id; Finish waits for it. A program started with
  // a name of its own writes its output to files of that name, so that two can run at once.
  pid_t Start(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment = {},
              const std::string& name = "");
  CliRun Finish(pid_t process);
  // What the running program has written to its standard error so far.
  std::string ErrorSoFar() const;

  std::filesystem::path DriveFolder(int target = 0) const;
  std::vector<std::uint8_t> DiscImage(int target = 0) const;
  std::string LayoutText(int target = 0) const;
  // The command blocks the drives answered, one line each ("target 0 | 2A 00 ... | 63504 | 00").
  std::vector<std::string> TraceLines() const;

  TempFolder folder;
  // Whether the program is started with --virtual.
  bool onVirtualRecorder = true;

 private:
  std::filesystem::path OutputFile(pid_t process, const std::string& stream) const;

  std::map<pid_t, std::string> names_;
};

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path);
std::vector<std::string> Lines(const std::string& text);

}  // namespace corvane::test
