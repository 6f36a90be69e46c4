#include "recording_provider.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <utility>

#include "transport/adapter_inquiry_request.h"
#include "transport/aspi_constants.h"
#include "transport/aspi_entry_points.h"
#include "transport/disk_info_request.h"

namespace corvane::test {

// The additional length of 10 announces bytes 8 to 17, which is what makes the codes at bytes 12
// and 13 count as present. For instance, Refused passes 0x05, 0x24 and 0x00.
ScriptedReply CheckCondition(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  ScriptedReply reply;
  reply.status = aspi::kStatusError;
  reply.targetStatus = 0x02;
  reply.sense[0] = 0x70;
  reply.sense[2] = key;
  reply.sense[7] = 10;
  reply.sense[12] = asc;
  reply.sense[13] = ascq;
  return reply;
}

RecordingProvider& RecordingProvider::Instance() {
  static RecordingProvider provider;
  return provider;
}

// Takes the threads out under the lock but joins them outside it, so other calls into the provider
// are not blocked for as long as the delays last.
void RecordingProvider::JoinLaterThreads() {
  std::vector<std::thread> threads;
  {
    const std::lock_guard lock(mutex_);
    threads.swap(later_);
  }
  for (std::thread& thread : threads) thread.join();
}

// Joining comes first: a delayed thread still writes to its request or event, and the threads
// collected here must be done before the next test reuses that memory.
void RecordingProvider::Reset() {
  JoinLaterThreads();
  const std::lock_guard lock(mutex_);
  queue_.clear();
  responder_ = nullptr;
  commands_.clear();
  aborts_.clear();
  adapterInquiries_.clear();
  adapterStatus_ = 0x01;
  adapterCount_ = 1;
  managerId_ = "RECORDING ASPI";
  adapterId_ = "RECORDER";
  diskInfoStatus_ = 0x01;
  int13Drive_ = 4;
  held_ = nullptr;
}

void RecordingProvider::QueueReply(ScriptedReply reply) {
  const std::lock_guard lock(mutex_);
  queue_.push_back(std::move(reply));
}

void RecordingProvider::SetResponder(Responder responder) {
  const std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void RecordingProvider::SetAdapters(std::uint8_t status, std::uint8_t count, std::string managerId,
                                    std::string adapterId) {
  const std::lock_guard lock(mutex_);
  adapterStatus_ = status;
  adapterCount_ = count;
  managerId_ = std::move(managerId);
  adapterId_ = std::move(adapterId);
}

void RecordingProvider::SetDiskInfo(std::uint8_t status, std::uint8_t int13Drive) {
  const std::lock_guard lock(mutex_);
  diskInfoStatus_ = status;
  int13Drive_ = int13Drive;
}

std::vector<RecordedCommand> RecordingProvider::Commands() const {
  const std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<TAbortRequest> RecordingProvider::Aborts() const {
  const std::lock_guard lock(mutex_);
  return aborts_;
}

std::vector<std::uint8_t> RecordingProvider::AdapterInquiries() const {
  const std::lock_guard lock(mutex_);
  return adapterInquiries_;
}

// Call this without holding the mutex, because the delayed-signal path locks it here and the mutex
// is not recursive.
void RecordingProvider::Complete(TScsiRequest& request, const ScriptedReply& reply) {
  // The event pointer is read before the status goes out, since the caller may reuse the block
  // from that moment on.
  ManualResetEvent* const event = (request.Flags & aspi::kFlagEventNotify) != 0
                                      ? static_cast<ManualResetEvent*>(request.NotifyEvent)
                                      : nullptr;
  // Copies the shorter of the two lengths: 128 scripted bytes into a 36-byte buffer deliver 36,
  // and 4 bytes into 36 leave the other 32 untouched.
  if (request.DataBuffer != nullptr && (request.Flags & aspi::kFlagDataIn) != 0) {
    const std::size_t count = std::min<std::size_t>(reply.dataIn.size(), request.DataLength);
    std::copy_n(reply.dataIn.begin(), count, request.DataBuffer);
  }
  request.HostStatus = reply.hostStatus;
  request.TargetStatus = reply.targetStatus;
  std::memcpy(request.Sense, reply.sense.data(),
              std::min<std::size_t>(request.SenseLength, sizeof request.Sense));
  // Status last: it tells a waiting caller that everything else is written.
  std::atomic_ref<std::uint8_t>(request.Status).store(reply.status, std::memory_order_release);
  if (event == nullptr) return;
  if (reply.completion != Completion::kSignalLater) {
    event->Set();
    return;
  }
  // The block may be reused once the status is out; the event is all that is touched later.
  RecordingProvider& provider = Instance();
  const std::lock_guard lock(provider.mutex_);
  provider.later_.emplace_back([event, delay = reply.delayMs] {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    event->Set();
  });
}

// Emptying the slot under the lock lets just one caller finish a given request; the result is
// false when nothing was held.
bool RecordingProvider::FinishHeld(const ScriptedReply& reply) {
  TScsiRequest* held = nullptr;
  {
    const std::lock_guard lock(mutex_);
    held = std::exchange(held_, nullptr);
  }
  if (held == nullptr) return false;
  Complete(*held, reply);
  return true;
}

std::uint32_t RecordingProvider::Send(void* block) {
  auto* const bytes = static_cast<std::uint8_t*>(block);
  std::unique_lock lock(mutex_);
  // The first byte of a block selects its layout, so it is read before the block is cast to a
  // concrete type.
  switch (bytes[0]) {
    case aspi::kHostAdapterInquiry: {
      auto& inquiry = *static_cast<TAdapterInquiryRequest*>(block);
      adapterInquiries_.push_back(inquiry.HostAdapter);
      inquiry.HaCount = adapterCount_;
      std::memcpy(inquiry.ManagerId, managerId_.data(),
                  std::min(managerId_.size(), sizeof inquiry.ManagerId));
      std::memcpy(inquiry.AdapterId, adapterId_.data(),
                  std::min(adapterId_.size(), sizeof inquiry.AdapterId));
      inquiry.Status = adapterStatus_;
      return inquiry.Status;
    }
    case aspi::kGetDiskInfo: {
      auto& info = *static_cast<TDiskInfoRequest*>(block);
      info.Int13Drive = int13Drive_;
      info.Status = diskInfoStatus_;
      return info.Status;
    }
    case aspi::kAbortRequest: {
      auto& abort = *static_cast<TAbortRequest*>(block);
      aborts_.push_back(abort);
      abort.Status = aspi::kStatusComplete;
      // An abort matches by block address. It is recorded and reported complete even when it
      // matches nothing or the held reply ignores it; in the latter case the request stays held
      // for FinishHeld.
      if (held_ == abort.RequestToAbort && heldHonoursAbort_) {
        TScsiRequest* const held = std::exchange(held_, nullptr);
        lock.unlock();
        ScriptedReply aborted;
        aborted.status = aspi::kStatusAborted;
        if (heldAbortSignalDelayMs_ != 0) {
          aborted.completion = Completion::kSignalLater;
          aborted.delayMs = heldAbortSignalDelayMs_;
        }
        Complete(*held, aborted);
      }
      return aspi::kStatusComplete;
    }
    case aspi::kExecuteScsiCommand:
      break;
    default:
      bytes[1] = aspi::kStatusInvalidRequest;
      return bytes[1];
  }

  auto& request = *static_cast<TScsiRequest*>(block);
  // Copying the request copies just the buffer pointer, so outgoing bytes are saved separately
  // before the caller can change or free them.
  RecordedCommand recorded{request, {}};
  if (request.DataBuffer != nullptr && (request.Flags & aspi::kFlagDataOut) != 0) {
    recorded.dataOut.assign(request.DataBuffer, request.DataBuffer + request.DataLength);
  }
  commands_.push_back(std::move(recorded));

  ScriptedReply reply;
  if (!queue_.empty()) {
    reply = std::move(queue_.front());
    queue_.pop_front();
  } else if (responder_) {
    // The responder is copied and called unlocked, so it may itself call the provider, for example
    // to queue a reply, without deadlocking.
    const Responder responder = responder_;
    lock.unlock();
    reply = responder(request);
    lock.lock();
  }

  switch (reply.completion) {
    case Completion::kAtOnce:
    case Completion::kSignalLater:
      lock.unlock();
      Complete(request, reply);
      // Returns the scripted status rather than rereading the block, which may already be in use
      // again.
      return reply.status;
    case Completion::kLater:
      // The reply is captured by value but the request by reference, so the caller's block must
      // stay alive until this thread has completed it.
      later_.emplace_back([&request, reply] {
        std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        Complete(request, reply);
      });
      return aspi::kStatusPending;
    case Completion::kNever:
      // There is one slot: a second kNever reply replaces the pointer, and an abort or FinishHeld
      // then reaches the newer request.
      held_ = &request;
      heldHonoursAbort_ = reply.honourAbort;
      heldAbortSignalDelayMs_ = reply.abortSignalDelayMs;
      return aspi::kStatusPending;
  }
  return aspi::kStatusPending;
}

}  // namespace corvane::test

extern "C" {

// Declaring the export through the shared function type makes a definition that no longer matches
// it fail to compile.
corvane::GetASPI32SupportInfoProc GetASPI32SupportInfo;
std::uint32_t GetASPI32SupportInfo() {
  // Fixed answer, unaffected by SetAdapters, which changes just the host adapter inquiry.
  return 0x0101;
}

corvane::SendASPI32CommandProc SendASPI32Command;
std::uint32_t SendASPI32Command(void* block) {
  return corvane::test::RecordingProvider::Instance().Send(block);
}
}
