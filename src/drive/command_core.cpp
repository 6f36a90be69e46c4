#include <algorithm>
#include <atomic>
#include <cstring>

#include "drive/command_slot_pool.h"
#include "drive/failure_line.h"
#include "drive/scsi_device.h"
#include "transport/abort_request.h"
#include "transport/aspi_constants.h"
#include "transport/aspi_provider.h"

namespace corvane {
namespace {

constexpr std::uint8_t kWrite10Opcode = 0x2A;
constexpr std::uint8_t kWrite12Opcode = 0xAA;

// Routine queries whose failures are expected and not worth a log line.
bool IsQuietCode(std::uint8_t code) {
  switch (code) {
    case 0x00:
    case 0x01:
    case 0x12:
    case 0x1B:
    case 0x1E:
    case 0x23:
    case 0x35:
    case 0x43:
    case 0x46:
    case 0x51:
    case 0x52:
    case 0x55:
    case 0x5A:
    case 0x5C:
    case 0xB6:
    case 0xBB:
      return true;
    default:
      return false;
  }
}

bool IsLongWriteInProgress(const TScsiRequest& request) {
  return request.Sense[12] == 0x04 && request.Sense[13] == 0x08;
}

// A provider may finish on a thread of its own; its Status is read as the one field that says so.
std::uint8_t StatusOf(CommandSlot& slot) {
  return std::atomic_ref<std::uint8_t>(slot.request.Status).load(std::memory_order_acquire);
}

// Only Status says that a command has finished: the event merely wakes us, and may be the late
// signal of the slot's previous command (which then costs a false time-out, never a slot handed
// back while its provider still works on it).
bool AwaitCompletion(CommandSlot& slot, std::uint32_t timeOutMs) {
  if (StatusOf(slot) == aspi::kStatusPending) slot.event.Wait(timeOutMs);
  return StatusOf(slot) != aspi::kStatusPending;
}

// For a finished command that asked for a signal: a signal still to come must not wake the slot's
// next command, whether the command ended normally or by its abort.
void SettleOrRelease(CommandSlotPool& pool, CommandSlot& slot) {
  if (slot.event.IsSet()) {
    pool.Release(slot);
  } else {
    pool.Settle(slot);
  }
}

}  // namespace

void TSCSIDevice::SetAddress(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) {
  // Another drive's version is not this one's: unknown until its INQUIRY.
  if (hostAdapter != hostAdapter_ || target != target_ || lun != lun_) lunInCdb_ = false;
  hostAdapter_ = hostAdapter;
  target_ = target;
  lun_ = lun;
}

std::uint8_t TSCSIDevice::ExecuteCommand(TScsiRequest& request, std::int32_t timeOutMs) {
  lastCommandError_.clear();
  targetBusy_ = false;
  lastResidual_ = 0;
  timedOut_ = false;
  lastSense_.fill(0);
  if (hostAdapter_ == kNoDrive || !ProviderLoaded()) return kCommandNotSent;

  const bool notify = (request.Flags & aspi::kFlagEventNotify) != 0;
  request.NotifyEvent = nullptr;
  request.Command = aspi::kExecuteScsiCommand;
  request.HostAdapter = hostAdapter_;
  request.Target = target_;
  request.Lun = lun_;
  request.SenseLength = 32;
  // Since SCSI-3 these bits are reserved or mean something else (WRPROTECT in WRITE (10)).
  if (lunInCdb_) request.Cdb[1] = static_cast<std::uint8_t>((request.Cdb[1] & 0x1F) | ((lun_ & 0x07) << 5));
  const auto timeOut = static_cast<std::uint32_t>(std::max(timeOutMs, kMinimumTimeOutMs));
  if (OnCommandIssued) OnCommandIssued(request, timeOutMs);

  // The provider works on a slot of ours, so that a command it never finishes cannot reach the
  // caller's request, buffer or event once we have returned.
  CommandSlotPool& pool = CommandSlotPool::Instance();
  CommandSlot& slot = pool.Acquire();
  slot.event.Reset();
  slot.request = request;
  slot.request.NotifyEvent = notify ? &slot.event : nullptr;
  slot.request.TimeOutMs = timeOut;
  const bool countsResidual = residualAdapters_.test(hostAdapter_) && request.DataLength != 0;
  if (countsResidual) slot.request.Flags |= aspi::kFlagResidualCount;
  if (request.DataBuffer != nullptr) {
    slot.data.assign(request.DataBuffer, request.DataBuffer + request.DataLength);
  } else {
    slot.data.assign(request.DataLength, 0);
  }
  slot.request.DataBuffer = request.DataLength != 0 ? slot.data.data() : nullptr;

  SendASPI32Command(&slot.request);
  std::string systemFailure;

  const bool finished = notify ? AwaitCompletion(slot, timeOut) : StatusOf(slot) != aspi::kStatusPending;
  const std::uint8_t status = finished ? StatusOf(slot) : aspi::kStatusPending;

  if (!finished) {
    TAbortRequest abort;
    abort.Command = aspi::kAbortRequest;
    abort.HostAdapter = hostAdapter_;
    abort.RequestToAbort = &slot.request;
    SendASPI32Command(&abort);
    if (notify && AwaitCompletion(slot, kAbortWaitMs)) {
      SettleOrRelease(pool, slot);
    } else {
      pool.Abandon(slot);
    }
  } else {
    request.Status = status;
    request.HostStatus = slot.request.HostStatus;
    request.TargetStatus = slot.request.TargetStatus;
    std::memcpy(request.Sense, slot.request.Sense, sizeof request.Sense);
    if ((request.Flags & aspi::kFlagDataIn) != 0 && request.DataBuffer != nullptr) {
      std::copy(slot.data.begin(), slot.data.end(), request.DataBuffer);
    }
    systemFailure = TransportFailureText(&slot.request);
    if (countsResidual) lastResidual_ = std::min(slot.request.DataLength, request.DataLength);
    if (notify) {
      SettleOrRelease(pool, slot);
    } else {
      pool.Release(slot);
    }
  }

  // A drive that took less of a WRITE than it was sent and still answered GOOD has not written
  // it all. Other commands that send data (FORMAT UNIT, MODE SELECT) hand over a buffer that the
  // drive reads only as far as the data's own header says: a residual there is no failure.
  const bool writesBlocks = request.Cdb[0] == kWrite10Opcode || request.Cdb[0] == kWrite12Opcode;
  if (status == aspi::kStatusComplete && lastResidual_ != 0 && writesBlocks &&
      (request.Flags & aspi::kFlagDataOut) != 0) {
    request.Status = aspi::kStatusError;
    lastCommandError_ = "SHORT TRANSFER: THE DRIVE TOOK " +
                        std::to_string(request.DataLength - lastResidual_) + " OF " +
                        std::to_string(request.DataLength) + " BYTES";
    DebugMessage(FormatFailureLine(request, lastCommandError_), kLogResult);
  }
  if (status != aspi::kStatusPending && status != aspi::kStatusComplete) {
    DescribeFailure(request);
    // The system's own reason says more than the zero sense of a command that never reached the drive.
    if (!systemFailure.empty()) lastCommandError_ = systemFailure;
    if (!IsQuietCode(request.Cdb[0]) && !IsLongWriteInProgress(request)) {
      DebugMessage(FormatFailureLine(request, lastCommandError_), kLogResult);
    }
  }

  if (status == aspi::kStatusPending) {
    request.Status = aspi::kStatusError;
    request.HostStatus = aspi::kHostStatusTimeOut;
  }
  timedOut_ = request.Status == aspi::kStatusError && request.HostStatus == aspi::kHostStatusTimeOut;
  return kCommandSent;
}

}  // namespace corvane
