#include "transport/aspi_provider.h"

#include <filesystem>
#include <utility>

#include "transport/aspi_constants.h"
#include "transport/provider_assertion_error.h"
#include "transport/provider_search_order.h"
#include "transport/spti_emulation.h"

namespace corvane {

namespace {
// E8h moved to bits 15-8 gives E800h, which leaves an adapter count of 0 in the low byte.
constexpr std::uint32_t kNoProviderSupport = std::uint32_t{aspi::kSupportNoAdapters} << 8;
}

AspiProvider::AspiProvider(SptiEmulation& emulation, SearchOrder searchOrder)
    : emulation_(emulation), searchOrder_(std::move(searchOrder)) {}

AspiProvider& AspiProvider::Instance() {
  static AspiProvider provider(SptiEmulation::Instance(), DefaultProviderSearchOrder);
  return provider;
}

// A ProviderAssertionError from the selection reaches the caller here, unlike in
// ReinitializeProvider.
bool AspiProvider::SelectProvider(bool preferEmulation) {
  const std::lock_guard lock(mutex_);
  // A drive plugged in since the last selection is found only by a new scan.
  TearDownLocked();
  return SelectLocked(preferEmulation);
}

void AspiProvider::TearDownLocked() {
  UnloadLocked();
  emulation_.CloseDrives();
  loaded_ = false;
  kind_ = Kind::kNone;
  name_.clear();
  supportInfo_ = nullptr;
  sendCommand_ = nullptr;
  claimDrive_ = nullptr;
  releaseDrive_ = nullptr;
}

bool AspiProvider::SelectLocked(bool preferEmulation) {
  // Remembered on every exit, the assertion's included.
  preferEmulation_ = preferEmulation;
  // With the preference set the order is emulation, library, then a second drive scan if no
  // library opened. Without it the order is library, then emulation.
  if (preferEmulation) InstallEmulationIfDrivesFound();
  if (!loaded_) LoadLibraryProvider();
  if (!loaded_) InstallEmulationIfDrivesFound();
  // The answer is dropped, but the call reaches the new provider's support entry before any
  // request does.
  if (loaded_) SupportInfoLocked();
  return loaded_;
}

bool AspiProvider::InstallEmulationIfDrivesFound() {
  if (emulation_.ScanDrives() == 0) return false;
  kind_ = Kind::kEmulation;
  supportInfo_ = nullptr;
  sendCommand_ = nullptr;
  claimDrive_ = nullptr;
  releaseDrive_ = nullptr;
  loaded_ = true;
  name_ = kEmulationName;
  return true;
}

void AspiProvider::LoadLibraryProvider() {
  libraryRefusals_.clear();
  for (const std::string& file : searchOrder_()) {
    std::string error;
    DynamicLibrary candidate = DynamicLibrary::Open(file, error);
    std::error_code ignored;
    const bool meant = IsNamedBySetting(file) || (file.find('/') != std::string::npos &&
                                                  std::filesystem::exists(file, ignored));
    if (!candidate.IsLoaded()) {
      if (meant) libraryRefusals_.push_back("CAN'T LOAD THE PROVIDER LIBRARY " + file + ": " + error);
      continue;
    }
    // A library with neither entry point is some other library: it must not stand in for the
    // system's drives.
    if (candidate.Symbol(aspi::kSupportInfoSymbol) == nullptr && candidate.Symbol(aspi::kSendCommandSymbol) == nullptr) {
      libraryRefusals_.push_back("NOT A PROVIDER LIBRARY: " + file + " EXPORTS NEITHER " +
                                 aspi::kSupportInfoSymbol + " NOR " + aspi::kSendCommandSymbol);
      continue;
    }

    library_ = std::move(candidate);
    kind_ = Kind::kLibrary;
    loaded_ = true;
    name_ = std::filesystem::path(file).filename().string();
    supportInfo_ = reinterpret_cast<GetASPI32SupportInfoProc*>(library_.Symbol(aspi::kSupportInfoSymbol));
    sendCommand_ = reinterpret_cast<SendASPI32CommandProc*>(library_.Symbol(aspi::kSendCommandSymbol));
    if (supportInfo_ == nullptr) throw ProviderAssertionError(kAssertionSource, kSupportInfoAssertionLine);
    if (sendCommand_ == nullptr) throw ProviderAssertionError(kAssertionSource, kSendCommandAssertionLine);
    claimDrive_ = reinterpret_cast<CorvaneClaimDriveProc*>(library_.Symbol(aspi::kClaimDriveSymbol));
    releaseDrive_ = reinterpret_cast<CorvaneReleaseDriveProc*>(library_.Symbol(aspi::kReleaseDriveSymbol));
    return;
  }
}

bool AspiProvider::UnloadProvider() {
  const std::lock_guard lock(mutex_);
  return UnloadLocked();
}

bool AspiProvider::UnloadLocked() {
  if (!loaded_ || !library_.IsLoaded()) return true;
  loaded_ = false;
  kind_ = Kind::kNone;
  supportInfo_ = nullptr;
  sendCommand_ = nullptr;
  claimDrive_ = nullptr;
  releaseDrive_ = nullptr;
  return library_.Close();
}

bool AspiProvider::ReinitializeProvider() {
  const std::lock_guard lock(mutex_);
  // Whatever the provider was: a scan that found nothing before may find a drive now.
  TearDownLocked();
  // This runs at the end of a burn or an erase, on its thread: nothing there could catch it.
  try {
    SelectLocked(preferEmulation_);
  } catch (const ProviderAssertionError&) {
    // False stands for a library without its entry points. Finding no provider at all still
    // returns true, so ask ProviderLoaded for that.
    return false;
  }
  return true;
}

bool AspiProvider::ProviderLoaded() const {
  const std::lock_guard lock(mutex_);
  return loaded_;
}

std::string AspiProvider::ProviderName() const {
  const std::lock_guard lock(mutex_);
  return name_;
}

std::string AspiProvider::ProviderDeviceName(std::uint8_t hostAdapter, std::uint8_t target,
                                             std::uint8_t lun) const {
  const std::lock_guard lock(mutex_);
  // Device names and failure texts come from the emulation alone; with a library the answer is an
  // empty string.
  return loaded_ && kind_ == Kind::kEmulation ? emulation_.DeviceName(hostAdapter, target, lun)
                                              : std::string();
}

std::string AspiProvider::TransportFailureText(const void* block) const {
  const std::lock_guard lock(mutex_);
  return loaded_ && kind_ == Kind::kEmulation ? emulation_.FailureText(block) : std::string();
}

std::string AspiProvider::ScanFailureText() const {
  const std::lock_guard lock(mutex_);
  // Not tied to the emulation being installed, since a scan that finds no drives leaves it
  // uninstalled.
  return emulation_.ScanFailureText();
}

TDriveClaimResult AspiProvider::ClaimDrive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) {
  const std::lock_guard lock(mutex_);
  if (!loaded_) return TDriveClaimResult::kNoSuchDrive;
  if (kind_ == Kind::kEmulation) return emulation_.ClaimDrive(hostAdapter, target, lun);
  if (claimDrive_ == nullptr) return TDriveClaimResult::kClaimed;
  const std::uint32_t result = claimDrive_(hostAdapter, target, lun);
  return result <= static_cast<std::uint32_t>(TDriveClaimResult::kFailed) ? static_cast<TDriveClaimResult>(result)
                                                                         : TDriveClaimResult::kFailed;
}

void AspiProvider::ReleaseDrive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) {
  const std::lock_guard lock(mutex_);
  if (!loaded_) return;
  if (kind_ == Kind::kEmulation) {
    emulation_.ReleaseDrive(hostAdapter, target, lun);
  } else if (releaseDrive_ != nullptr) {
    releaseDrive_(hostAdapter, target, lun);
  }
}

std::vector<std::string> AspiProvider::LibraryRefusals() const {
  const std::lock_guard lock(mutex_);
  return libraryRefusals_;
}

std::uint32_t AspiProvider::GetASPI32SupportInfo() const {
  const std::lock_guard lock(mutex_);
  return SupportInfoLocked();
}

std::uint32_t AspiProvider::SupportInfoLocked() const {
  if (!loaded_) return kNoProviderSupport;
  if (kind_ == Kind::kEmulation) return emulation_.SptiSupportInfo();
  if (kind_ == Kind::kLibrary && supportInfo_ != nullptr) return supportInfo_();
  return kNoProviderSupport;
}

// Byte 1 is the status in every block type, so a failure can be recorded without knowing which
// request this is. A null block gets only the return value.
std::uint32_t AspiProvider::SendASPI32Command(void* block) const {
  const std::lock_guard lock(mutex_);
  if (loaded_ && kind_ == Kind::kEmulation) return emulation_.SptiSendCommand(block);
  if (loaded_ && kind_ == Kind::kLibrary && sendCommand_ != nullptr) return sendCommand_(block);
  // No entry point to call (none installed, or a library that lacks it): the request fails.
  if (block != nullptr) static_cast<std::uint8_t*>(block)[1] = aspi::kStatusError;
  return aspi::kStatusError;
}

void AspiProvider::Reset() {
  const std::lock_guard lock(mutex_);
  emulation_.CloseDrives();
  library_.Close();
  loaded_ = false;
  name_.clear();
  preferEmulation_ = false;
  kind_ = Kind::kNone;
  supportInfo_ = nullptr;
  sendCommand_ = nullptr;
  claimDrive_ = nullptr;
  releaseDrive_ = nullptr;
}

// Takes effect at the next selection; a provider already loaded stays in place.
void AspiProvider::SetSearchOrder(SearchOrder searchOrder) {
  const std::lock_guard lock(mutex_);
  searchOrder_ = std::move(searchOrder);
}

bool SelectProvider(bool preferEmulation) {
  return AspiProvider::Instance().SelectProvider(preferEmulation);
}
bool UnloadProvider() {
  return AspiProvider::Instance().UnloadProvider();
}
bool ReinitializeProvider() {
  return AspiProvider::Instance().ReinitializeProvider();
}
bool ProviderLoaded() {
  return AspiProvider::Instance().ProviderLoaded();
}
std::string ProviderName() {
  return AspiProvider::Instance().ProviderName();
}
std::string ProviderDeviceName(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) {
  return AspiProvider::Instance().ProviderDeviceName(hostAdapter, target, lun);
}
std::string TransportFailureText(const void* block) {
  return AspiProvider::Instance().TransportFailureText(block);
}
std::string ScanFailureText() {
  return AspiProvider::Instance().ScanFailureText();
}
std::vector<std::string> LibraryRefusals() {
  return AspiProvider::Instance().LibraryRefusals();
}
TDriveClaimResult ClaimDrive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) {
  return AspiProvider::Instance().ClaimDrive(hostAdapter, target, lun);
}
void ReleaseDrive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) {
  AspiProvider::Instance().ReleaseDrive(hostAdapter, target, lun);
}
std::uint32_t GetASPI32SupportInfo() {
  return AspiProvider::Instance().GetASPI32SupportInfo();
}
std::uint32_t SendASPI32Command(void* block) {
  return AspiProvider::Instance().SendASPI32Command(block);
}

}  // namespace corvane
