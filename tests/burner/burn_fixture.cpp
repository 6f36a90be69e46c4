/*
 * Runs whole burns against a virtual recorder and gathers what a test needs to judge them. Load
 * writes the drive's settings, points an environment variable at them and connects the burner,
 * through a provider library or through a preloaded SG device. The burner's events fill
 * mutex-guarded lists, and Burn and WaitForWriteDone wait for a result to arrive there. What
 * reached the disc is read afterwards from files in the drive's folder. Trace disconnects the
 * drive first, so another burn after it needs Reopen or Load.
 */
#include "burn_fixture.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <sstream>
#include <thread>

#include "compilation/compilation_store.h"
#include "drive/disc_type.h"
#include "platform/byte_order.h"
#include "transport/aspi_provider.h"
#include "transport/provider_search_order.h"

namespace corvane::test {
namespace {

// A bound for a burner that hangs, not an expected duration: a wait ends as soon as its event is
// there.
constexpr auto kEventLimit = std::chrono::seconds(180);
// The program's longer waits pass this many times faster than planned; the drive's own times do not.
constexpr std::uint32_t kTimeScale = 20;

// A file that is missing gives an empty result, not a failure, so a test sees an unwritten disc as
// no bytes.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return {};
  std::vector<std::uint8_t> bytes(size);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // gcount is what was really read; without the cut a short read would leave zeros at the end that
  // look like silence.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// The preload library's entry point that forgets its drives; null when the library is not loaded.
using SgDeviceResetFunction = int();
SgDeviceResetFunction* SgDeviceReset() {
  return reinterpret_cast<SgDeviceResetFunction*>(::dlsym(RTLD_DEFAULT, "corvane_virtual_sg_reset"));
}

// Turns a line such as "0 | 2A 00 00 00 01 F4 00 00 1A 00 | 61152 | 02 3/0C/00" into its parts. A
// line with fewer than four fields gives a command with no bytes. The status loses its leading
// blanks only, so tests compare it together with the sense data.
TracedCommand ParseTraceLine(const std::string& line) {
  // target N | CDB bytes | data length | status [K/AA/QQ]
  TracedCommand command;
  std::vector<std::string> parts;
  std::istringstream fields(line);
  std::string part;
  while (std::getline(fields, part, '|')) parts.push_back(part);
  if (parts.size() < 4) return command;
  std::istringstream cdb(parts[1]);
  unsigned byte = 0;
  while (cdb >> std::hex >> byte) command.cdb.push_back(static_cast<std::uint8_t>(byte));
  command.dataLength = static_cast<std::uint32_t>(std::stoul(parts[2]));
  const auto first = parts[3].find_first_not_of(' ');
  command.status = first == std::string::npos ? std::string() : parts[3].substr(first);
  return command;
}

}  // namespace

std::int32_t TracedCommand::Lba() const {
  // Big-endian bytes 2 to 5, read as signed since addresses before the program area are negative:
  // FF FF FF 6A is -150. A command of fewer than 6 bytes gives 0.
  return cdb.size() >= 6 ? static_cast<std::int32_t>(byte_order::ReadBE32(&cdb[2])) : 0;
}

std::uint16_t TracedCommand::Blocks() const {
  return cdb.size() >= 9 ? byte_order::ReadBE16(&cdb[7]) : 0;
}

BurnFixture::BurnFixture() {
  sleeps_.emplace([](std::uint32_t milliseconds) {
    // Waits up to 20 ms stay as they are and longer ones are divided by 20: 100 ms pass in 5.
    const std::uint32_t scaled = milliseconds <= kTimeScale ? milliseconds : milliseconds / kTimeScale;
    std::this_thread::sleep_for(std::chrono::milliseconds(scaled));
  });
  burner = std::make_unique<TCueBurner>();
  burner->UseDeviceAccess(noDevices_);
  burner->SetWriteMethod(wmSAO);
  burner->SetCacheSize(4194304);
  burner->OnWriteDone = [this](TCueBurner&, const std::string& error) {
    const std::lock_guard lock(mutex_);
    writeDone_.push_back(error);
    changed_.notify_all();
  };
  burner->OnEraseDone = [this](TSCSIDevice&, bool withError) {
    const std::lock_guard lock(mutex_);
    eraseDone_.push_back(withError);
    changed_.notify_all();
  };
  burner->OnDebugMessage = [this](TSCSIDevice&, const std::string& message, std::uint8_t type) {
    const std::lock_guard lock(mutex_);
    log_.emplace_back(message, type);
  };
}

BurnFixture::~BurnFixture() {
  // First of all, as the burner's handlers use this object's lists. The rest puts back what
  // outlives the fixture, so the next test in the process starts afresh.
  burner.reset();
  Unload();
  AspiProvider::Instance().SetSearchOrder(DefaultProviderSearchOrder);
  unsetenv("CORVANE_VIRTUAL_RECORDER");
  TCompilationStore::Shared().Clear();
  SetDiscType(kDiscUnknown);
}

BurnFixture::Path BurnFixture::DefaultPath() {
  // The same tests serve both paths: a process run with the SG device preloaded burns through it.
  static const bool preloaded = SgDeviceReset() != nullptr;
  return preloaded ? Path::kSgDevice : Path::kProviderLibrary;
}

void BurnFixture::Load(const std::string& driveKeys) {
  Load(driveKeys, DefaultPath());
}

void BurnFixture::Load(const std::string& driveKeys, Path path) {
#ifdef CORVANE_VIRTUAL_RECORDER_LIBRARY
  // Disconnect before the folder and trace go, and set the variable before Connect opens the
  // recorder that it configures.
  Unload();
  // A fresh drive: the folder would keep the last medium, the trace the last commands.
  std::filesystem::remove_all(DriveFolder());
  std::filesystem::remove(folder / "trace.txt");
  // The caller's keys come last, so they fall under [drive].
  const std::string settings = "async = yes\ntrace_file = " + (folder / "trace.txt").string() +
                               "\n[drive]\nfolder = " + DriveFolder().string() + "\n" + driveKeys;
  const auto file = folder.WriteFile("drives.conf", settings);
  ASSERT_EQ(setenv("CORVANE_VIRTUAL_RECORDER", file.c_str(), 1), 0);
  Connect(path);
#else
  GTEST_SKIP() << "the virtual recorder is not built";
#endif
}

// Keeps the folder and the settings, so the burner meets the disc as the last burn left it.
void BurnFixture::Reopen() {
  Unload();
  Connect(DefaultPath());
}

void BurnFixture::Connect([[maybe_unused]] Path path) {
#ifdef CORVANE_VIRTUAL_RECORDER_LIBRARY
  if (path == Path::kSgDevice) {
    ASSERT_NE(SgDeviceReset(), nullptr) << "the SG device's preload library is not loaded (LD_PRELOAD)";
    // No provider library: the transport's emulation scans the system's devices.
    burner->UseDeviceAccess(systemDevices_);
    AspiProvider::Instance().SetSearchOrder([] { return std::vector<std::string>{}; });
    ASSERT_TRUE(burner->InitializeASPI(false));
    // A machine's own drives may follow the virtual one, whose node is the first.
    const auto drive = std::find_if(burner->DriveList().begin(), burner->DriveList().end(),
                                    [](const std::string& entry) { return entry.find(",/dev/sr0 ") != std::string::npos; });
    ASSERT_NE(drive, burner->DriveList().end()) << testing::PrintToString(burner->DriveList());
    burner->SelectDevice(*drive);
  } else {
    burner->UseDeviceAccess(noDevices_);
    AspiProvider::Instance().SetSearchOrder([] { return std::vector<std::string>{CORVANE_VIRTUAL_RECORDER_LIBRARY}; });
    ASSERT_TRUE(burner->InitializeASPI(false));
    ASSERT_EQ(burner->DriveList().size(), 1u);
    burner->SelectDevice(burner->DriveList().front());
  }
  ASSERT_EQ(burner->Target(), 0);
#else
  GTEST_SKIP() << "the virtual recorder is not built";
#endif
}

void BurnFixture::Unload() {
  AspiProvider::Instance().Reset();
  // The emulation has closed its handles: the SG device may now let its drives go.
  if (const auto reset = SgDeviceReset()) {
    EXPECT_EQ(reset(), 0) << "a virtual drive's node is still open";
  }
}

std::string BurnFixture::Burn() {
  // Results of earlier burns stay in the list. With one there already, before is 1: this waits for
  // two and returns entry 1, its own.
  const std::size_t before = WriteDoneErrors().size();
  EXPECT_TRUE(burner->BurnCD()) << testing::PrintToString(OwnLogLines());
  if (!WaitForWriteDone(before + 1)) {
    ADD_FAILURE() << "no OnWriteDone";
    return "(none)";
  }
  return WriteDoneErrors()[before];
}

bool BurnFixture::WaitForWriteDone(std::size_t count) {
  std::unique_lock lock(mutex_);
  // The condition looks at the count, so a result that came before the wait began is not missed.
  return changed_.wait_for(lock, kEventLimit, [&] { return writeDone_.size() >= count; });
}

std::vector<std::string> BurnFixture::WriteDoneErrors() const {
  const std::lock_guard lock(mutex_);
  return writeDone_;
}

std::vector<bool> BurnFixture::WaitForErase() {
  const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
  // Follows the burner's state and not OnEraseDone, so that the erase is over for the burner too
  // when this returns.
  while (burner->Erasing() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(burner->Erasing());
  return EraseDoneResults();
}

std::vector<bool> BurnFixture::EraseDoneResults() const {
  const std::lock_guard lock(mutex_);
  return eraseDone_;
}

void BurnFixture::AddWaveTracks(const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> paths;
  for (const auto& file : files) paths.push_back(file.string());
  ASSERT_TRUE(burner->LoadWaveFiles(paths));
}

std::vector<std::uint8_t> BurnFixture::DiscImage() const {
  return ReadWholeFile(DriveFolder() / "disc.img");
}

std::string BurnFixture::LayoutText() const {
  const auto bytes = ReadWholeFile(DriveFolder() / "layout.txt");
  return {bytes.begin(), bytes.end()};
}

std::vector<TracedCommand> BurnFixture::Trace() {
  // Disconnecting ends the recorder's work, so the trace is read whole.
  Unload();
  std::ifstream in(folder / "trace.txt");
  std::vector<TracedCommand> commands;
  std::string line;
  while (std::getline(in, line)) commands.push_back(ParseTraceLine(line));
  return commands;
}

std::vector<std::pair<std::string, std::uint8_t>> BurnFixture::OwnLogLines() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, std::uint8_t>> lines;
  // Drops the messages without this mark, so a test can rely on back() being the last marked line.
  std::copy_if(log_.begin(), log_.end(), std::back_inserter(lines),
               [](const auto& line) { return line.first.starts_with(">>> "); });
  return lines;
}

std::vector<std::string> BurnFixture::LogLines() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  for (const auto& line : log_) lines.push_back(line.first);
  return lines;
}

std::vector<std::uint8_t> Bytes(const std::vector<std::byte>& bytes) {
  std::vector<std::uint8_t> result(bytes.size());
  std::transform(bytes.begin(), bytes.end(), result.begin(), [](std::byte b) { return static_cast<std::uint8_t>(b); });
  return result;
}

std::vector<std::uint8_t> Zeros(std::size_t count) {
  return std::vector<std::uint8_t>(count, 0);
}

void Append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

}  // namespace corvane::test
