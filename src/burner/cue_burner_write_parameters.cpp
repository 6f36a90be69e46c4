#include "burner/cue_burner.h"

namespace corvane {

bool TCueBurner::SetWriteParameters(bool underrun, bool leaveOpen, bool rawAudio) {
  TBurnPageSettings settings;
  settings.method = WriteMethod();
  settings.testWrite = TestWrite();
  settings.underrunFree = underrun && (CapabilityFlags() & kCapabilityUnderrunProtection) != 0;
  settings.leaveOpen = leaveOpen;
  settings.rawAudio = rawAudio;
  return RewriteWriteParameters(writeParametersPage_, false,
                                [&settings](TWriteParametersPage& page) { EditPageForBurn(page, settings); });
}

}  // namespace corvane
