// The tray, the lock and erasing: START STOP UNIT, PREVENT/ALLOW MEDIUM REMOVAL, BLANK, FORMAT UNIT.
#include "platform/byte_order.h"
#include "virtual_recorder.h"

namespace corvane::vr {

using byte_order::ReadBE16;
using byte_order::ReadBE24;
using byte_order::ReadBE32;

// Bit 1 of byte 4 moves the tray and bit 0 gives the direction: 2 ejects, 3 loads, 1 merely checks
// that the medium is ready, and 0 does nothing.
VirtualRecorder::Reply VirtualRecorder::StartStopUnit(const Command& command) {
  const std::uint8_t byte4 = command.Byte(4);
  if ((byte4 & 0xF0) != 0) return {};  // power conditions: nothing to simulate
  const bool loadEject = (byte4 & 0x02) != 0;
  const bool start = (byte4 & 0x01) != 0;
  if (loadEject && !start) {
    // Checked before anything changes, so a refused eject leaves medium and tray as they were.
    if (removalPrevented_) return Fail(sense::kMediumRemovalPrevented);
    SpoilMedium();
    state_.trayOpen = true;
    SaveState();
  } else if (loadEject) {
    state_.trayOpen = false;
    SaveState();
  } else if (start) {
    if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  }
  return {};
}

VirtualRecorder::Reply VirtualRecorder::PreventAllowRemoval(const Command& command) {
  // Either of the two low bits sets the lock.
  removalPrevented_ = (command.Byte(4) & 0x03) != 0;
  return {};
}

// Unlike an eject by command, this does not look at removalPrevented_, so the medium goes even
// while locked in.
void VirtualRecorder::TakeOutMedium() {
  SpoilMedium();
  state_.trayOpen = true;
  SaveState();
}

VirtualRecorder::Reply VirtualRecorder::Blank(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  if (!state_.medium.Traits().blankable) return Fail(sense::kCannotWriteIncompatibleFormat);
  const bool immediate = (command.Byte(1) & 0x10) != 0;
  const std::uint8_t type = command.Byte(1) & 0x07;
  if (type > 1) return Fail(sense::kInvalidFieldInCdb);  // only full and minimal blanking
  MediumType mediumType = state_.medium.type;
  // Blanking takes a DVD-RW out of restricted overwrite; keeping that type would make
  // Medium::Blank return it formatted.
  if (mediumType == MediumType::kDvdRwRestrictedOverwrite) mediumType = MediumType::kDvdRwSequential;
  // Kept aside because Medium::Blank sets the default capacity of the type, which may differ from
  // this disc's.
  const std::int32_t capacity = state_.medium.capacity;
  EndJob();
  cueSheet_.reset();
  buffer_.Stop();
  image_.Erase();
  state_.medium = Medium::Blank(mediumType);
  state_.medium.capacity = capacity;
  headPosition_ = 0;
  SaveState();
  const std::uint32_t duration = type == 0 ? config_.timing.fullBlankMs : config_.timing.minimalBlankMs;
  // The blank state is already saved when the duration starts to count.
  TakeTime(sense::kOperationInProgress, duration, immediate);
  return {};
}

VirtualRecorder::Reply VirtualRecorder::FormatUnit(const Command& command) {
  if (auto notReady = MediumAccessCheck()) return Fail(*notReady);
  if (!state_.medium.Traits().formattable) return Fail(sense::kCannotFormatIncompatibleMedium);
  const bool formatData = (command.Byte(1) & 0x10) != 0;
  bool immediate = false;
  if (formatData) {
    if ((command.Byte(1) & 0x07) != 1) return Fail(sense::kInvalidFieldInCdb);
    // Four bytes must be there before the header can be read.
    if (command.direction != DataDirection::kOut || command.data.size() < 4) {
      return Fail(sense::kParameterListLengthError);
    }
    const auto list = command.data;
    immediate = (list[1] & 0x02) != 0;
    // The list is a 4-byte header and one 8-byte descriptor, hence at least 12 bytes.
    if (ReadBE16(&list[2]) != 8 || list.size() < 12) return Fail(sense::kParameterListLengthError);
    const std::uint32_t blocks = ReadBE32(&list[4]);
    // The type sits in the upper six bits: a byte of 0x98 gives 0x26.
    const std::uint8_t formatType = list[8] >> 2;
    const std::uint32_t parameter = ReadBE24(&list[9]);
    const bool ram = state_.medium.type == MediumType::kDvdRam;
    const bool typeFits = ram ? formatType == 0x00 && parameter == 2048 : formatType == 0x26;
    // The block count is just held against the capacity; MarkFormatted spans the whole disc.
    if (!typeFits || blocks > static_cast<std::uint32_t>(state_.medium.capacity)) {
      return Fail(sense::kInvalidFieldInParameterList);
    }
  } else if ((command.Byte(1) & 0x07) != 0) {
    return Fail(sense::kInvalidFieldInCdb);
  }
  EndJob();
  image_.Erase();
  state_.medium.MarkFormatted();
  SaveState();
  TakeTime(sense::kFormatInProgress, config_.timing.formatMs, immediate);
  Reply reply;
  // The whole parameter list counts as taken, even bytes past the twelfth.
  reply.transferred = static_cast<std::uint32_t>(command.data.size());
  return reply;
}

}  // namespace corvane::vr
