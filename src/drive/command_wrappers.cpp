/*
 * Builds requests that ask for event notification and judges a command by the status it ends with.
 */
#include <algorithm>

#include "drive/scsi_device.h"
#include "transport/aspi_constants.h"

namespace corvane {

TScsiRequest TSCSIDevice::NewRequest(std::uint8_t directionFlags, std::initializer_list<std::uint8_t> cdb) {
  TScsiRequest request;
  request.Flags = static_cast<std::uint8_t>(aspi::kFlagEventNotify | directionFlags);
  request.CdbLength = static_cast<std::uint8_t>(cdb.size());
  request.SenseLength = 32;
  std::copy(cdb.begin(), cdb.end(), request.Cdb);
  return request;
}

bool TSCSIDevice::Succeeds(TScsiRequest& request, std::int32_t timeOutMs) {
  ExecuteCommand(request, timeOutMs);
  // The return code of ExecuteCommand tells only whether the command was sent; Status also covers
  // time-outs, which ExecuteCommand turns into an error.
  return request.Status == aspi::kStatusComplete;
}

}  // namespace corvane
