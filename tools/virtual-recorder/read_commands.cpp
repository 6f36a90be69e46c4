// Reading back what was recorded: READ (10) for data sectors, READ CD for any CD sector.
#include <algorithm>
#include <array>

#include "cd_sector.h"
#include "platform/byte_order.h"
#include "virtual_recorder.h"

namespace corvane::vr {

using byte_order::ReadBE16;
using byte_order::ReadBE24;
using byte_order::ReadBE32;

VirtualRecorder::Reply VirtualRecorder::Read10(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  const auto lba = static_cast<std::int32_t>(ReadBE32(&command.cdb[2]));
  const std::uint32_t blocks = ReadBE16(&command.cdb[7]);
  if (command.data.size() < std::size_t{blocks} * kUserDataSize) return Fail(sense::kInvalidFieldInCdb);
  const Medium& medium = state_.medium;
  for (std::uint32_t i = 0; i < blocks; ++i) {
    const std::int32_t address = lba + static_cast<std::int32_t>(i);
    const RecordedTrack* track = medium.TrackAt(address);
    if (!track) return Fail(sense::kLbaOutOfRange);
    if (!track->IsData()) return Fail(sense::kIllegalModeForTrack);
    if (faults_.HasMediumError(address, 1)) return Fail(sense::kUnrecoveredReadError);
    auto destination = command.data.subspan(i * kUserDataSize, kUserDataSize);
    if (medium.Traits().isCd) {
      std::array<std::uint8_t, kCdSectorSize> sector{};
      image_.Read(address, kCdSectorSize, sector);
      std::copy_n(sector.begin() + static_cast<std::ptrdiff_t>(UserDataOffset(track->mode)), kUserDataSize,
                  destination.begin());
    } else {
      image_.Read(address, kUserDataSize, destination);
    }
  }
  Reply reply;
  reply.transferred = blocks * static_cast<std::uint32_t>(kUserDataSize);
  return reply;
}

VirtualRecorder::Reply VirtualRecorder::ReadCd(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  const Medium& medium = state_.medium;
  if (!medium.Traits().isCd) return Fail(sense::kCannotReadIncompatibleFormat);
  const std::uint8_t expected = (command.Byte(1) >> 2) & 0x07;
  const auto lba = static_cast<std::int32_t>(ReadBE32(&command.cdb[2]));
  const std::uint32_t blocks = ReadBE24(&command.cdb[6]);
  const std::uint8_t fields = command.Byte(9);
  if (command.Byte(10) != 0 || (fields != 0x00 && fields != 0x10 && fields != 0xF8)) {
    return Fail(sense::kInvalidFieldInCdb);  // sub-channel and partial headers are not simulated
  }
  std::size_t written = 0;
  for (std::uint32_t i = 0; i < blocks; ++i) {
    const std::int32_t address = lba + static_cast<std::int32_t>(i);
    const RecordedTrack* track = medium.TrackAt(address);
    if (!track) return Fail(sense::kLbaOutOfRange);
    const bool fits = expected == 0 || (expected == 1 && track->mode == TrackMode::kAudio) ||
                      (expected == 2 && track->mode == TrackMode::kMode1) ||
                      (expected >= 3 && track->mode == TrackMode::kMode2);
    if (!fits) return Fail(sense::kIllegalModeForTrack);
    if (faults_.HasMediumError(address, 1)) return Fail(sense::kUnrecoveredReadError);
    if (fields == 0) continue;
    std::array<std::uint8_t, kCdSectorSize> sector{};
    image_.Read(address, kCdSectorSize, sector);
    std::span<const std::uint8_t> part(sector);
    if (track->IsData() && fields == 0x10) {
      part =
          part.subspan(UserDataOffset(track->mode), track->mode == TrackMode::kMode2 ? 2324 : kUserDataSize);
    }
    if (written + part.size() > command.data.size()) return Fail(sense::kInvalidFieldInCdb);
    std::copy(part.begin(), part.end(), command.data.begin() + static_cast<std::ptrdiff_t>(written));
    written += part.size();
  }
  Reply reply;
  reply.transferred = static_cast<std::uint32_t>(written);
  return reply;
}

}  // namespace corvane::vr
