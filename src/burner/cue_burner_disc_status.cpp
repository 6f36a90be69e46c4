#include "burner/cue_burner.h"
#include "drive/disc_information_bits.h"
#include "drive/disc_type.h"
#include "drive/profile_name.h"

namespace corvane {
namespace {

constexpr std::uint16_t kProfileCdR = 0x0009;
constexpr std::uint16_t kProfileCdRw = 0x000A;

}  // namespace

bool TCueBurner::IsDiscWritable() {
  return UpdateDiscInformation() && (DiscInformation()[2] & kDiscStatusComplete) == 0;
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

}  // namespace corvane
