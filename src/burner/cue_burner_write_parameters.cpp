/*
 * Gathers the burner's settings and one track's form into TBurnPageSettings and has
 * EditPageForBurn apply them to the drive's write parameters page.
 */
#include "burner/cue_burner.h"
#include "compilation/disc_identity_codes.h"

namespace corvane {

bool TCueBurner::SetWriteParameters(bool underrun, bool leaveOpen, bool rawAudio) {
  TTrackWriteForm form;
  form.audio = rawAudio;
  form.dataBlockType = 0x0D;
  return SetTrackWriteParameters(underrun, leaveOpen, form);
}

bool TCueBurner::SetTrackWriteParameters(bool underrun, bool leaveOpen, const TTrackWriteForm& form) {
  const bool rawAudio = form.audio;
  TBurnPageSettings settings;
  settings.trackControl = form.control;
  settings.dataBlockType = form.dataBlockType;
  settings.method = WriteMethod();
  settings.testWrite = TestWrite();
  // The caller's wish counts only if the drive reports the capability.
  settings.underrunFree = underrun && (CapabilityFlags() & kCapabilityUnderrunProtection) != 0;
  settings.leaveOpen = leaveOpen;
  settings.rawAudio = rawAudio;
  // A number that fails the check is left out; it does not make the call fail.
  if (IsCatalogNumber(CDCatalog())) settings.catalog = CDCatalog();
  settings.isrc = form.isrc;
  return RewriteWriteParameters(writeParametersPage_, false,
                                [&settings](TWriteParametersPage& page) { EditPageForBurn(page, settings); });
}

}  // namespace corvane
