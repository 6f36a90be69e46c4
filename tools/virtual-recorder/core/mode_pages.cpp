// MODE SENSE (10), MODE SELECT (10) and SET CD SPEED: the read/write error recovery page 01h,
// the write parameters page 05h, the capabilities page 2Ah and the vendor page 30h.
#include <algorithm>

#include "disc_identity_codes.h"
#include "platform/byte_order.h"
#include "virtual_recorder.h"

namespace corvane::vr {

using byte_order::ReadBE16;
using byte_order::WriteBE16;

namespace {

constexpr std::uint8_t kErrorRecoveryPage = 0x01;
constexpr std::uint8_t kWriteParametersPage = 0x05;
constexpr std::uint8_t kCapabilitiesPage = 0x2A;
constexpr std::uint8_t kVendorPage = 0x30;
constexpr std::uint8_t kAllPages = 0x3F;

// What MODE SELECT may change of page 01h: the error recovery bits (not the reserved bit 3), the
// read retry count and the write retry count.
constexpr std::array<std::uint8_t, 12> kErrorRecoveryChangeable = {0, 0, 0xF7, 0xFF, 0, 0,
                                                                   0, 0, 0xFF, 0,    0, 0};

bool ValidBlockType(std::uint8_t type) {
  return type <= 3 || (type >= 8 && type <= 13);
}

}  // namespace

std::uint16_t VirtualRecorder::TrackAtOnceBlockTypes() {
  // Audio tracks take the raw types (0-3), data tracks the others; ValidateWriteParameters
  // holds each to its kind of track.
  std::uint16_t types = 0;
  for (std::uint8_t type = 0; type < 16; ++type) {
    if (ValidBlockType(type)) types = static_cast<std::uint16_t>(types | 1U << type);
  }
  return types;
}

std::array<std::uint8_t, 12> VirtualRecorder::DefaultErrorRecovery() {
  std::array<std::uint8_t, 12> page{};
  page[0] = kErrorRecoveryPage;
  page[1] = static_cast<std::uint8_t>(page.size() - 2);
  page[2] = 0x00;  // full recovery, no early report
  page[3] = 5;     // read retries
  page[8] = 5;     // write retries
  return page;
}

std::vector<std::uint8_t> VirtualRecorder::CapabilitiesPage(bool defaults) const {
  const std::uint16_t readSpeed = defaults ? config_.maxReadSpeed : currentReadSpeed_;
  const std::uint16_t writeSpeed = defaults ? config_.MaxWriteSpeed() : currentWriteSpeed_;
  const auto& speeds = config_.writeSpeeds;
  std::vector<std::uint8_t> page(32 + 4 * speeds.size(), 0);
  page[0] = kCapabilitiesPage;
  page[1] = static_cast<std::uint8_t>(page.size() - 2);
  page[2] = config_.readCapabilities;
  page[3] = config_.writeCapabilities;
  page[4] = static_cast<std::uint8_t>((config_.bufferUnderrunFree ? 0x80 : 0x00) |
                                      0x71);  // multi-session, mode 2, audio
  page[5] = 0x07;                             // CD-DA commands, accurate, P-W through READ CD
  page[6] = static_cast<std::uint8_t>(0x29 | (removalPrevented_ ? 0x02 : 0x00));  // tray, eject, lock
  WriteBE16(&page[8], config_.maxReadSpeed);
  WriteBE16(&page[10], 0x0100);
  WriteBE16(&page[12], config_.bufferSizeKb);
  WriteBE16(&page[14], readSpeed);
  WriteBE16(&page[18], config_.MaxWriteSpeed());
  WriteBE16(&page[20], writeSpeed);
  WriteBE16(&page[28], writeSpeed);
  WriteBE16(&page[30], static_cast<std::uint16_t>(speeds.size()));
  std::vector<std::uint16_t> descending(speeds);
  std::sort(descending.rbegin(), descending.rend());
  for (std::size_t i = 0; i < descending.size(); ++i) WriteBE16(&page[32 + 4 * i + 2], descending[i]);
  return page;
}

std::array<std::uint8_t, 52> VirtualRecorder::DefaultWriteParameters() const {
  std::array<std::uint8_t, 52> page{};
  page[0] = kWriteParametersPage;
  page[1] = static_cast<std::uint8_t>(page.size() - 2);
  page[2] = config_.acceptTrackAtOnce ? 0x01 : 0x02;
  page[3] = 0x04;   // data track
  page[4] = 0x08;   // mode 1
  page[15] = 0x96;  // audio pause length 150
  return page;
}

std::vector<std::uint8_t> VirtualRecorder::WriteParametersPage(bool defaults) const {
  const auto& page = defaults ? DefaultWriteParameters() : writeParameters_;
  return {page.begin(), page.end()};
}

std::vector<std::uint8_t> VirtualRecorder::VendorPage30() const {
  std::vector<std::uint8_t> page(16, 0);
  page[0] = kVendorPage;
  page[1] = static_cast<std::uint8_t>(page.size() - 2);
  page[2] = 0x01;  // underrun protection available
  return page;
}

VirtualRecorder::Reply VirtualRecorder::ModeSense(const Command& command) {
  const bool noBlockDescriptor = (command.Byte(1) & 0x08) != 0;
  const std::uint8_t control = command.Byte(2) >> 6;
  const std::uint8_t code = command.Byte(2) & 0x3F;
  if (control == 3) return Fail(sense::kSavingParametersNotSupported);
  if (command.Byte(3) != 0) return Fail(sense::kInvalidFieldInCdb);

  std::vector<std::vector<std::uint8_t>> pages;
  auto add = [&](std::uint8_t pageCode, std::vector<std::uint8_t> page) {
    if (code != kAllPages && code != pageCode) return;
    if (control == 1) {  // changeable values
      std::fill(page.begin() + 2, page.end(), std::uint8_t{0});
      if (pageCode == kWriteParametersPage) {
        page[2] = 0x7F;
        page[3] = 0xCF;
        page[4] = 0x0F;
        std::fill(page.begin() + 14, page.end(), std::uint8_t{0xFF});
      }
      if (pageCode == kErrorRecoveryPage) {
        std::copy(kErrorRecoveryChangeable.begin() + 2, kErrorRecoveryChangeable.end(), page.begin() + 2);
      }
    }
    pages.push_back(std::move(page));
  };
  const auto& recovery = control == 2 ? DefaultErrorRecovery() : errorRecovery_;
  add(kErrorRecoveryPage, {recovery.begin(), recovery.end()});
  add(kWriteParametersPage, WriteParametersPage(control == 2));
  add(kCapabilitiesPage, CapabilitiesPage(control == 2));
  if (config_.vendorPage30) add(kVendorPage, VendorPage30());
  if (pages.empty()) return Fail(sense::kInvalidFieldInCdb);

  const bool descriptor = config_.blockDescriptor && !noBlockDescriptor;
  std::vector<std::uint8_t> reply(descriptor ? 16 : 8, 0);
  if (descriptor) {
    WriteBE16(&reply[6], 8);
    byte_order::WriteBE24(&reply[13], 2048);
  }
  for (const auto& page : pages) reply.insert(reply.end(), page.begin(), page.end());
  WriteBE16(&reply[0], static_cast<std::uint16_t>(reply.size() - 2));
  return SendData(command, reply, ReadBE16(&command.cdb[7]));
}

std::optional<SenseData> VirtualRecorder::ValidateWriteParameters(std::span<const std::uint8_t> page) const {
  const std::uint8_t writeType = page[2] & 0x0F;
  const bool testWrite = (page[2] & 0x10) != 0;
  const bool bufe = (page[2] & 0x40) != 0;
  const bool dataTrack = (page[3] & 0x04) != 0;
  const std::uint8_t blockType = page[4] & 0x0F;
  const bool accepted = (writeType == 1 && config_.acceptTrackAtOnce) ||
                        (writeType == 2 && config_.acceptSessionAtOnce) ||
                        (writeType == 3 && config_.acceptRaw);
  if (!accepted) return sense::kInvalidFieldInParameterList;
  if (testWrite && (config_.writeCapabilities & 0x04) == 0) return sense::kInvalidFieldInParameterList;
  if (bufe && !config_.bufferUnderrunFree) return sense::kInvalidFieldInParameterList;
  if ((page[3] >> 6) == 2) return sense::kInvalidFieldInParameterList;
  if (!ValidBlockType(blockType)) return sense::kInvalidFieldInParameterList;
  if (writeType == 3 && (blockType < 1 || blockType > 3)) return sense::kInvalidFieldInParameterList;
  if (writeType == 1 && (dataTrack ? blockType < 8 : blockType > 3))
    return sense::kInvalidFieldInParameterList;
  // A valid bit set over characters that are no catalog number or ISRC.
  if (!PageCodes::Catalog(page) || !PageCodes::Isrc(page)) return sense::kInvalidFieldInParameterList;

  if (!state_.trayOpen && state_.medium.Present()) {
    const MediumType type = state_.medium.type;
    const bool dvdMinus = type == MediumType::kDvdR || type == MediumType::kDvdRwSequential ||
                          type == MediumType::kDvdRwRestrictedOverwrite;
    if (dvdMinus && writeType != 2) return sense::kInvalidFieldInParameterList;
    const bool canSimulate = state_.medium.Traits().isCd || dvdMinus;
    if (testWrite && !canSimulate) return sense::kInvalidFieldInParameterList;
  }
  return std::nullopt;
}

VirtualRecorder::Reply VirtualRecorder::ModeSelect(const Command& command) {
  if ((command.Byte(1) & 0x10) == 0 || (command.Byte(1) & 0x01) != 0) return Fail(sense::kInvalidFieldInCdb);
  const std::size_t length = ReadBE16(&command.cdb[7]);
  if (length == 0) return {};
  if (length > command.data.size() || command.direction != DataDirection::kOut) {
    return Fail(sense::kParameterListLengthError);
  }
  const std::span<const std::uint8_t> list = command.data.first(length);
  if (length < 8) return Fail(sense::kParameterListLengthError);
  std::size_t at = 8 + ReadBE16(&list[6]);
  if (at > length) return Fail(sense::kParameterListLengthError);

  auto parameters = writeParameters_;
  auto recovery = errorRecovery_;
  while (at < length) {
    if (at + 2 > length) return Fail(sense::kParameterListLengthError);
    const std::uint8_t code = list[at] & 0x3F;
    const std::size_t pageLength = list[at + 1];
    if (at + 2 + pageLength > length) return Fail(sense::kParameterListLengthError);
    const auto page = list.subspan(at, pageLength + 2);
    if (code == kWriteParametersPage) {
      if (pageLength < 14) return Fail(sense::kParameterListLengthError);
      std::copy_n(page.begin() + 2, std::min(pageLength, parameters.size() - 2), parameters.begin() + 2);
      if (auto invalid = ValidateWriteParameters(parameters)) return Fail(*invalid);
    } else if (code == kErrorRecoveryPage) {
      if (pageLength + 2 != recovery.size()) return Fail(sense::kParameterListLengthError);
      for (std::size_t i = 2; i < recovery.size(); ++i) {
        const std::uint8_t mask = kErrorRecoveryChangeable[i];
        if ((page[i] & ~mask) != (recovery[i] & ~mask)) return Fail(sense::kInvalidFieldInParameterList);
        recovery[i] = page[i];
      }
    } else if (code == kCapabilitiesPage) {
      // Nothing of page 2Ah is changeable: only its current values are accepted back.
      const auto current = CapabilitiesPage();
      if (pageLength + 2 > current.size() || !std::equal(page.begin() + 2, page.end(), current.begin() + 2)) {
        return Fail(sense::kInvalidFieldInParameterList);
      }
    } else if (code != kVendorPage || !config_.vendorPage30) {
      return Fail(sense::kInvalidFieldInParameterList);
    }
    at += pageLength + 2;
  }
  writeParameters_ = parameters;
  errorRecovery_ = recovery;
  return {};
}

VirtualRecorder::Reply VirtualRecorder::SetCdSpeed(const Command& command) {
  const std::uint16_t read = ReadBE16(&command.cdb[2]);
  const std::uint16_t write = ReadBE16(&command.cdb[4]);
  currentReadSpeed_ = std::clamp<std::uint16_t>(read, 176, config_.maxReadSpeed);
  if (!config_.writeSpeeds.empty()) {
    std::uint16_t chosen = config_.MinWriteSpeed();
    for (const auto speed : config_.writeSpeeds) {
      if (speed <= write && speed > chosen) chosen = speed;
    }
    currentWriteSpeed_ = write == 0xFFFF ? config_.MaxWriteSpeed() : chosen;
  }
  return {};
}

}  // namespace corvane::vr
