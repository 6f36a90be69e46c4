#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "transport/aspi_entry_points.h"
#include "transport/drive_claim_entry_points.h"

namespace corvane {

class SptiEmulation;

// The installed ASPI provider: a provider library, or the built-in pass-through emulation.
// Provider changes and requests are serialised, so a request never meets a half-changed provider.
class AspiProvider {
 public:
  static constexpr char kEmulationName[] = "QXASPI32";
  // Where the missing entry points are reported.
  static constexpr char kAssertionSource[] = "znASPI";
  static constexpr int kSupportInfoAssertionLine = 477;
  static constexpr int kSendCommandAssertionLine = 478;

  using SearchOrder = std::function<std::vector<std::string>()>;

  explicit AspiProvider(SptiEmulation& emulation, SearchOrder searchOrder);
  ~AspiProvider() = default;
  AspiProvider(const AspiProvider&) = delete;
  AspiProvider& operator=(const AspiProvider&) = delete;

  // The process-wide provider over the process-wide emulation and the default library search.
  static AspiProvider& Instance();

  // Releases the current provider, the emulation's drives included, installs a provider anew
  // (scanning the system's devices again) and returns ProviderLoaded(). Throws
  // ProviderAssertionError when the library found lacks an entry point; the library then stays
  // held and ProviderLoaded() true.
  bool SelectProvider(bool preferEmulation);
  // Releases a library provider; false when the system refused.
  bool UnloadProvider();
  // Tears the provider down and selects again with the last preference; false only when the
  // new selection raised the assertion.
  bool ReinitializeProvider();

  bool ProviderLoaded() const;
  std::string ProviderName() const;

  // What only the built-in emulation knows; empty with a provider library or none.
  // The device of a drive's address ("/dev/sr1").
  std::string ProviderDeviceName(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) const;
  // Why the system failed the request last executed with this block.
  std::string TransportFailureText(const void* block) const;
  // Why the last selection's scan found no drive among the system's devices.
  std::string ScanFailureText() const;
  // Why the last selection passed over provider libraries the user meant (named by the setting,
  // or present where they are looked for), one line each: the file and the loader's reason.
  std::vector<std::string> LibraryRefusals() const;

  // Keeps a drive to this process for a burn or an erase, against other programs: the
  // emulation opens its device exclusively (O_EXCL), a library claims it through its optional
  // entry points. kClaimed where a library offers no claim.
  TDriveClaimResult ClaimDrive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun);
  void ReleaseDrive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun);

  // The installed provider's entry points. Without one: E800h, and Status 04h in the block.
  std::uint32_t GetASPI32SupportInfo() const;
  std::uint32_t SendASPI32Command(void* block) const;

  // Back to the state of program start, releasing a held library and the emulation's drives;
  // for tests of the process-wide provider.
  void Reset();
  void SetSearchOrder(SearchOrder searchOrder);

 private:
  enum class Kind { kNone, kLibrary, kEmulation };

  bool SelectLocked(bool preferEmulation);
  bool UnloadLocked();
  void TearDownLocked();
  bool InstallEmulationIfDrivesFound();
  void LoadLibraryProvider();
  std::uint32_t SupportInfoLocked() const;

  mutable std::mutex mutex_;
  SptiEmulation& emulation_;
  SearchOrder searchOrder_;
  std::vector<std::string> libraryRefusals_;
  bool loaded_ = false;
  std::string name_;
  bool preferEmulation_ = false;
  Kind kind_ = Kind::kNone;
  DynamicLibrary library_;
  GetASPI32SupportInfoProc* supportInfo_ = nullptr;
  SendASPI32CommandProc* sendCommand_ = nullptr;
  CorvaneClaimDriveProc* claimDrive_ = nullptr;
  CorvaneReleaseDriveProc* releaseDrive_ = nullptr;
};

// The process-wide provider's operations.
bool SelectProvider(bool preferEmulation);
bool UnloadProvider();
bool ReinitializeProvider();
bool ProviderLoaded();
std::string ProviderName();
std::string ProviderDeviceName(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun);
std::string TransportFailureText(const void* block);
std::string ScanFailureText();
std::vector<std::string> LibraryRefusals();
TDriveClaimResult ClaimDrive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun);
void ReleaseDrive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun);
std::uint32_t GetASPI32SupportInfo();
std::uint32_t SendASPI32Command(void* block);

}  // namespace corvane
