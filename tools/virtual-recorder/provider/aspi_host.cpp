/*
 * Answers request blocks by dispatching on their first byte. SCSI commands run either on the
 * calling thread or on a single worker that takes them from a queue, while commands chosen to hang
 * are parked until an abort or the destructor ends them. The mutex guards the queue, the parked
 * list, the running pointer and the stop flag. A block that waits belongs to exactly one holder at
 * a time, and whoever removes it finishes it, so its status is published once.
 */
#include "aspi_host.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/manual_reset_event.h"
#include "transport/abort_request.h"
#include "transport/adapter_inquiry_request.h"
#include "transport/aspi_constants.h"
#include "transport/disk_info_request.h"
#include "transport/scsi_request.h"

namespace corvane::vr {

namespace {

// The caller may look at Status while a worker completes the request.
void StoreStatus(std::uint8_t& status, std::uint8_t value) {
  // Release order makes the results written before it visible to a thread that reads this status
  // with acquire order.
  std::atomic_ref<std::uint8_t>(status).store(value, std::memory_order_release);
}

}  // namespace

AspiHost::AspiHost(const ProviderSettings& settings, std::shared_ptr<Clock> clock)
    : asynchronous_(settings.asynchronous) {
  // One file for all targets, so that it shows the order in which they answered.
  const auto traceFile = settings.traceFile.empty()
                             ? nullptr
                             : std::make_shared<TraceFile>(settings.traceFile, settings.traceFlush);
  // Both vectors grow in step, since a target number indexes either one. The trace label uses the
  // size before the push, so the first drive is "target 0".
  for (const auto& drive : settings.drives) {
    auto recorder = drive.Open(clock);
    if (traceFile) recorder->SetTraceFile(traceFile, "target " + std::to_string(recorders_.size()));
    recorders_.push_back(std::move(recorder));
    hangOpcodes_.push_back(drive.hangOpcode);
  }
  // The worker starts last because it reads the members filled above.
  worker_ = std::thread([this] { WorkerLoop(); });
}

// Takes over all waiting requests under the lock, lets a command already running complete through
// the join, and only then reports the rest as aborted, so that their callers do not wait forever.
AspiHost::~AspiHost() {
  std::vector<TScsiRequest*> leftovers;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    leftovers = hanging_;
    leftovers.insert(leftovers.end(), queue_.begin(), queue_.end());
    hanging_.clear();
    queue_.clear();
  }
  changed_.notify_all();
  worker_.join();
  for (auto* request : leftovers) Finish(*request, aspi::kStatusAborted);
}

std::uint32_t AspiHost::SupportInfo() const {
  // The status goes into the second byte and the adapter count into the lowest, here zero.
  if (recorders_.empty()) return std::uint32_t{aspi::kSupportNoAdapters} << 8;
  return (std::uint32_t{aspi::kStatusComplete} << 8) | 1;
}

std::uint32_t AspiHost::Send(void* block) {
  if (block == nullptr) return aspi::kStatusInvalidBlock;
  auto* header = static_cast<std::uint8_t*>(block);
  std::uint8_t status = aspi::kStatusInvalidRequest;
  switch (header[0]) {
    case aspi::kHostAdapterInquiry:
      status = Inquire(*static_cast<TAdapterInquiryRequest*>(block));
      break;
    case aspi::kExecuteScsiCommand:
      // Returns without the shared store below: Execute sets the status itself, and a queued block
      // may already be completed, so writing to it again could overwrite the final status or touch
      // freed memory.
      return Execute(*static_cast<TScsiRequest*>(block));
    case aspi::kAbortRequest:
      status = Abort(*static_cast<TAbortRequest*>(block));
      break;
    case aspi::kGetDiskInfo:
      status = DiskInfo(*static_cast<TDiskInfoRequest*>(block));
      break;
    default:
      break;
  }
  header[1] = status;
  return status;
}

std::uint8_t AspiHost::Inquire(TAdapterInquiryRequest& request) const {
  // The count is filled in even when the adapter number is then refused.
  request.HaCount = recorders_.empty() ? 0 : 1;
  if (request.HostAdapter != 0 || recorders_.empty()) return aspi::kStatusInvalidHostAdapter;
  request.HaScsiId = 7;
  // Copies the 16 characters without the terminating zero.
  std::memcpy(request.ManagerId, kManagerId, 16);
  std::memset(request.AdapterId, 0, sizeof request.AdapterId);
  std::memcpy(request.AdapterId, kAdapterId, sizeof kAdapterId);
  std::memset(request.AdapterParams, 0, sizeof request.AdapterParams);
  request.AdapterParams[2] = aspi::kAdapterResidualCounts;
  // Reports at least 8 targets: 3 drives give 8, 10 drives give 10.
  request.AdapterParams[3] = static_cast<std::uint8_t>(std::max<std::size_t>(recorders_.size(), 8));
  byte_order::WriteLE32(&request.AdapterParams[4], 0x00FF0000);
  return aspi::kStatusComplete;
}

std::uint8_t AspiHost::DiskInfo(TDiskInfoRequest& request) const {
  if (request.HostAdapter != 0 || recorders_.empty()) return aspi::kStatusInvalidHostAdapter;
  if (request.Target >= recorders_.size() || request.Lun != 0) return aspi::kStatusNoDevice;
  request.DriveFlags = 0;
  request.Int13Drive = static_cast<std::uint8_t>(3 + request.Target);  // D, E, ... as a system would
  return aspi::kStatusComplete;
}

bool AspiHost::Hangs(const TScsiRequest& request) const {
  // Indexes without a check, so Execute must have validated the target first.
  const auto& opcode = hangOpcodes_[request.Target];
  return opcode && request.CdbLength > 0 && request.Cdb[0] == *opcode;
}

std::uint8_t AspiHost::Execute(TScsiRequest& request) {
  // Zero means that no check has failed. The order matters, as the target is only meaningful once
  // the adapter is accepted.
  std::uint8_t status = 0;
  if (request.HostAdapter != 0 || recorders_.empty()) {
    status = aspi::kStatusInvalidHostAdapter;
  } else if (request.Target >= recorders_.size() || request.Lun != 0) {
    status = aspi::kStatusNoDevice;
  } else if (request.CdbLength == 0 || request.CdbLength > sizeof request.Cdb) {
    status = aspi::kStatusInvalidBlock;
  }
  if (status != 0) {
    StoreStatus(request.Status, status);
    return status;
  }
  const bool notify = (request.Flags & aspi::kFlagEventNotify) != 0;
  // Even in asynchronous mode, a request without event notification runs on the calling thread; a
  // hanging one is parked in either mode.
  if (Hangs(request) || (asynchronous_ && notify)) {
    // Must precede the queueing, or the worker could complete the request first and have its final
    // status overwritten with pending.
    StoreStatus(request.Status, aspi::kStatusPending);
    {
      const std::lock_guard lock(mutex_);
      if (Hangs(request)) {
        hanging_.push_back(&request);
      } else {
        queue_.push_back(&request);
      }
    }
    changed_.notify_all();
    // Returns the constant rather than reading the block, which the worker may have finished by
    // now.
    return aspi::kStatusPending;
  }
  Complete(request);
  return request.Status;
}

void AspiHost::Complete(TScsiRequest& request) {
  // With both direction flags set, out wins. No direction or a null buffer leaves the span empty
  // whatever the data length says.
  DataDirection direction = DataDirection::kNone;
  if (request.Flags & aspi::kFlagDataIn) direction = DataDirection::kIn;
  if (request.Flags & aspi::kFlagDataOut) direction = DataDirection::kOut;
  std::span<std::uint8_t> data;
  if (direction != DataDirection::kNone && request.DataBuffer != nullptr) {
    data = std::span<std::uint8_t>(request.DataBuffer, request.DataLength);
  }
  const CommandResult result = recorders_[request.Target]->Execute(
      {std::span<const std::uint8_t>(request.Cdb, request.CdbLength), direction, data});
  request.HostStatus = 0;
  request.TargetStatus = static_cast<std::uint8_t>(result.status);
  // Replaces the requested length, so it has to follow the building of the data span. A 2048-byte
  // request with a residual of 48 ends with 48 here.
  if ((request.Flags & aspi::kFlagResidualCount) != 0) request.DataLength = result.residual;
  std::memset(request.Sense, 0, sizeof request.Sense);
  if (result.timedOut) {
    // As a host that gave up on the command reports it.
    request.HostStatus = aspi::kHostStatusTimeOut;
    request.TargetStatus = 0;
    Finish(request, aspi::kStatusError);
    return;
  }
  if (result.status == ScsiStatus::kCheckCondition) {
    // Bounded by the caller's length, the sense available and the field itself: a caller's length
    // of 14 against 18 bytes of sense copies at most 14.
    const std::size_t length =
        std::min<std::size_t>({request.SenseLength, result.sense.size(), sizeof request.Sense});
    std::copy_n(result.sense.begin(), length, request.Sense);
  }
  Finish(request, result.status == ScsiStatus::kGood ? aspi::kStatusComplete : aspi::kStatusError);
}

void AspiHost::Finish(TScsiRequest& request, std::uint8_t status) {
  // Read the event before the status is published: afterwards the block may already be gone.
  ManualResetEvent* event = (request.Flags & aspi::kFlagEventNotify) != 0 ? request.NotifyEvent : nullptr;
  StoreStatus(request.Status, status);
  // Set after the status, so a woken waiter finds the final value.
  if (event != nullptr) event->Set();
}

std::uint8_t AspiHost::Abort(TAbortRequest& request) {
  if (request.HostAdapter != 0 || recorders_.empty()) return aspi::kStatusInvalidHostAdapter;
  // This pointer is only compared until it is found in a list, so a block that has already
  // completed is not dereferenced.
  TScsiRequest* target = request.RequestToAbort;
  std::unique_lock lock(mutex_);
  // A request being executed right now finishes first; the caller's block is never touched later.
  changed_.wait(lock, [&] { return running_ != target; });
  // Erasing under the lock ensures that neither the worker nor the destructor can finish the same
  // request as well.
  auto take = [target](auto& list) {
    const auto found = std::find(list.begin(), list.end(), target);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
  };
  // A request that was running during the wait above is in neither list by now, so its abort fails
  // and its own result stands.
  if (!take(hanging_) && !take(queue_)) return aspi::kStatusAbortFailed;
  lock.unlock();
  Finish(*target, aspi::kStatusAborted);
  return aspi::kStatusComplete;
}

void AspiHost::WorkerLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Stopping takes precedence over queued work, which the destructor has already taken away.
    if (stopping_) return;
    TScsiRequest* request = queue_.front();
    queue_.pop_front();
    // Set under the same lock as the removal from the queue, so an abort finds the request either
    // queued or running, with no gap between.
    running_ = request;
    // The command runs unlocked so that other threads can go on queueing and aborting meanwhile.
    lock.unlock();
    Complete(*request);
    lock.lock();
    running_ = nullptr;
    // Wakes an abort that waits for this request to end.
    changed_.notify_all();
  }
}

TDriveClaimResult AspiHost::Claim(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) {
  if (hostAdapter != 0 || lun != 0 || target >= recorders_.size()) return TDriveClaimResult::kNoSuchDrive;
  return recorders_[target]->Claim() ? TDriveClaimResult::kClaimed : TDriveClaimResult::kInUse;
}

void AspiHost::Release(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) {
  // An address outside the adapter is silently ignored, matching the ones that Claim refuses.
  if (hostAdapter == 0 && lun == 0 && target < recorders_.size()) recorders_[target]->Release();
}

}  // namespace corvane::vr
