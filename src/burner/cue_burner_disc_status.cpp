#include "burner/cue_burner.h"
#include "drive/disc_information_bits.h"

namespace corvane {

bool TCueBurner::IsDiscWritable() {
  return UpdateDiscInformation() && (DiscInformation()[2] & kDiscStatusComplete) == 0;
}

}  // namespace corvane
