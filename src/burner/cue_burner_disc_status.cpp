#include "burner/cue_burner.h"
#include "compilation/compilation_store.h"
#include "compilation/disc_limits.h"
#include "compilation/msf_time.h"
#include "drive/disc_information_bits.h"
#include "drive/disc_type.h"
#include "drive/profile_name.h"

namespace corvane {
namespace {

constexpr std::uint16_t kProfileCdR = 0x0009;
constexpr std::uint16_t kProfileCdRw = 0x000A;
constexpr std::uint8_t kInvisibleTrack = 0xFF;
// Bytes 21 to 23 of the disc information: the last address a lead-out can start at, as minutes,
// seconds and frames; 0xFF where the disc cannot be written.
constexpr std::size_t kLastLeadOutMinutes = 21;

}  // namespace

bool TCueBurner::IsDiscWritable() {
  discInformationRead_ = UpdateDiscInformation();
  return discInformationRead_ && (DiscInformation()[2] & kDiscStatusComplete) == 0;
}

void TCueBurner::LogWhyNotWritable() {
  if (!discInformationRead_) {
    // Sense key 2, ASC 3Ah: medium not present.
    const bool noDisc = LastSense()[2] == 0x02 && LastSense()[12] == 0x3A;
    discRefusal_.Why = noDisc ? TDiscRefusal::Reason::NoDisc : TDiscRefusal::Reason::Unreadable;
    DebugMessage(noDisc ? ">>> NO DISC IN THE DRIVE: INSERT A BLANK CD-R OR CD-RW"
                        : ">>> THE DRIVE CANNOT TELL WHAT THE DISC HOLDS: " + LastCommandError(),
                 kLogFailure);
  } else if ((DiscInformation()[2] & kDiscErasable) != 0) {
    discRefusal_.Why = TDiscRefusal::Reason::NotBlank;
    DebugMessage(">>> BUT DISC IS ERASABLE, ERASE IT FIRST", kLogFailure);
  } else {
    discRefusal_.Why = TDiscRefusal::Reason::Closed;
    DebugMessage(">>> THE DISC IS CLOSED: NOTHING CAN BE ADDED TO IT; INSERT A BLANK CD-R", kLogFailure);
  }
}

bool TCueBurner::IsAudioMedium() {
  // The profile names what the classification cannot (a DVD+R would pass for a CD-R).
  const std::uint16_t profile = CurrentProfile();
  const std::uint16_t type = profile != 0 ? kDiscUnknown : DetectDiscType();
  // Without a medium the disc's own check says what is wrong.
  if (profile == 0 && type == kDiscUnknown) return true;
  if (profile != 0 ? profile == kProfileCdR || profile == kProfileCdRw
                   : type == kDiscCdR || type == kDiscCdRw)
    return true;
  std::string name(profile != 0 ? ProfileName(profile) : DiscTypeName(type));
  if (name.empty()) name = "AN UNKNOWN MEDIUM";
  discRefusal_ = {TDiscRefusal::Reason::NotRecordable, name};
  DebugMessage(">>> CAN'T BURN AN AUDIO CD ON " + name + ": INSERT A CD-R OR CD-RW", kLogFailure);
  return false;
}

bool TCueBurner::CanStartSession() {
  // Session at once starts its lead-in where a blank disc has it, not after a session.
  if (WriteMethod() == wmSAO && (DiscInformation()[2] & kDiscStatusMask) == kDiscStatusAppendable) {
    DebugMessage(">>> CAN'T BURN SESSION AT ONCE: THE DISC ALREADY HOLDS A SESSION", kLogFailure);
    DebugMessage(">>> USE TRACK AT ONCE TO ADD A SESSION, OR A BLANK DISC", kLogFailure);
    return false;
  }
  return true;
}

bool TCueBurner::FitsOnDisc() {
  const TLayoutTables& layout = TCompilationStore::Shared().Layout;
  std::int64_t needed = 0;
  std::int64_t available = 0;
  if (WriteMethod() == wmTAO) {
    // The free blocks of the track to come count from where its data starts, past its pregap.
    if (!ReadTrackInformation(kInvisibleTrack)) return true;  // the drive's own checks remain
    needed = layout.TrackAtOnceSectors;
    available = TrackInformation().FreeBlocks;
  } else {
    const auto& info = DiscInformation();
    if (info[kLastLeadOutMinutes] == 0xFF) return true;
    needed = layout.LeadOut;
    available = MSFToSectors(info[kLastLeadOutMinutes], info[kLastLeadOutMinutes + 1],
                             info[kLastLeadOutMinutes + 2]);
  }
  const std::string refusal = CapacityRefusal(needed, available);
  if (refusal.empty()) return true;
  DebugMessage(">>> " + refusal, kLogFailure);
  return false;
}

}  // namespace corvane
