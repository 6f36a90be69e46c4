/*
 * Reads the drive's write parameters page, lets an edit function change it and sends it back.
 * Resetting and probing both take this path through RewriteWriteParameters. Both also work in
 * writeParametersPage_, so a later run overwrites the page an earlier one left there.
 */
#include <algorithm>

#include "drive/disc_type.h"
#include "drive/scsi_device.h"

namespace corvane {

// False when either MODE SENSE or MODE SELECT fails. After a failed read the edit does not run and
// `page` keeps its old bytes.
bool TSCSIDevice::RewriteWriteParameters(TWriteParametersPage& page, bool acceptOffset7,
                                         const std::function<void(TWriteParametersPage&)>& edit) {
  std::array<std::uint8_t, kPageScratchSize> reply{};
  std::array<std::uint8_t, kPageScratchSize> list{};
  if (!ModeSense(0x05, reply, false, kPageScratchSize, kPageScratchSize - 1)) return false;
  const std::size_t offset = LocateWriteParametersPage(reply, acceptOffset7);
  std::copy_n(reply.begin() + static_cast<std::ptrdiff_t>(offset), page.size(), page.begin());
  edit(page);
  const std::size_t length = BuildModeSelectList(page, offset, list);
  return ModeSelect(std::span<const std::uint8_t>(list.data(), length));
}

bool TSCSIDevice::ResetWriteParameters(bool testWrite, bool underrun, std::uint16_t type) {
  // A DVD-RAM is written without write parameters.
  if (type == kDiscDvdRam) return true;
  TResetPageSettings settings;
  settings.discType = type;
  settings.testWrite = testWrite;
  settings.testWriteOffered = (capabilityFlags_ & kCapabilityTestWrite) != 0;
  settings.underrun = underrun;
  settings.underrunOffered = (capabilityFlags_ & kCapabilityUnderrunProtection) != 0;
  settings.finalizeDisc = finalizeDisc_;
  settings.linkSizeValid = quirkLinkSizeValid_;
  settings.dvrModel = quirkDvrModel_;
  return RewriteWriteParameters(writeParametersPage_, true, [&settings](TWriteParametersPage& page) {
    EditPageForReset(page, settings);
  });
}

bool TSCSIDevice::ProbeWriteMethod(TWriteMethod method) {
  return RewriteWriteParameters(writeParametersPage_, false,
                                [method](TWriteParametersPage& page) { EditPageForProbe(page, method); });
}

// Builds the mask afresh, one bit for each method whose page was read, edited and sent with
// success: 0x05 means that wmDAO and wmTAO went through and wmSAO did not.
void TSCSIDevice::ProbeWriteMethods() {
  supportedWriteMethods_ = 0;
  if (ProbeWriteMethod(wmDAO)) supportedWriteMethods_ |= 0x01;
  if (ProbeWriteMethod(wmSAO)) supportedWriteMethods_ |= 0x02;
  if (ProbeWriteMethod(wmTAO)) supportedWriteMethods_ |= 0x04;
}

}  // namespace corvane
