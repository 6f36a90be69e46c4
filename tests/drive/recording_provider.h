#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "transport/abort_request.h"
#include "transport/scsi_request.h"

namespace corvane::test {

// How a scripted request ends.
enum class Completion {
  kAtOnce,       // before SendASPI32Command returns
  kLater,        // on a thread of the provider, after delayMs
  kNever,        // held until an abort (when honoured) or FinishHeld
  kSignalLater,  // finished before SendASPI32Command returns, the event set delayMs later
};

struct ScriptedReply {
  std::uint8_t status = 0x01;
  std::uint8_t hostStatus = 0x00;
  std::uint8_t targetStatus = 0x00;
  std::array<std::uint8_t, 33> sense{};
  std::vector<std::uint8_t> dataIn;  // copied into the request's buffer, at most DataLength bytes
  Completion completion = Completion::kAtOnce;
  std::uint32_t delayMs = 0;
  bool honourAbort = true;
  // A kNever request that honours its abort publishes the aborted status at once and sets its
  // event this much later.
  std::uint32_t abortSignalDelayMs = 0;
};

// A check condition with fixed-format sense data.
ScriptedReply CheckCondition(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);

struct RecordedCommand {
  TScsiRequest request;               // as the provider received it
  std::vector<std::uint8_t> dataOut;  // the buffer's bytes at submission
};

// An ASPI provider library that records every request and answers from a script. The test links
// it and the transport loads the same library, so both see this one instance.
class RecordingProvider {
 public:
  using Responder = std::function<ScriptedReply(const TScsiRequest& request)>;

  static RecordingProvider& Instance();

  // Forgets everything, finishing nothing: requests still held are dropped.
  void Reset();

  // Replies given in order to the next execute requests; after them the responder answers, and
  // without one every request completes without error and without data.
  void QueueReply(ScriptedReply reply);
  void SetResponder(Responder responder);

  // Host adapter inquiry and disk information answers.
  void SetAdapters(std::uint8_t status, std::uint8_t count, std::string managerId, std::string adapterId);
  void SetDiskInfo(std::uint8_t status, std::uint8_t int13Drive);

  std::vector<RecordedCommand> Commands() const;
  std::vector<TAbortRequest> Aborts() const;
  std::vector<std::uint8_t> AdapterInquiries() const;
  // Completes the request held by a kNever reply that ignored its abort.
  bool FinishHeld(const ScriptedReply& reply);

  std::uint32_t Send(void* block);

 private:
  static void Complete(TScsiRequest& request, const ScriptedReply& reply);
  void JoinLaterThreads();

  mutable std::mutex mutex_;
  std::deque<ScriptedReply> queue_;
  Responder responder_;
  std::vector<RecordedCommand> commands_;
  std::vector<TAbortRequest> aborts_;
  std::vector<std::uint8_t> adapterInquiries_;
  std::uint8_t adapterStatus_ = 0x01;
  std::uint8_t adapterCount_ = 1;
  std::string managerId_ = "RECORDING ASPI";
  std::string adapterId_ = "RECORDER";
  std::uint8_t diskInfoStatus_ = 0x01;
  std::uint8_t int13Drive_ = 4;
  TScsiRequest* held_ = nullptr;
  bool heldHonoursAbort_ = true;
  std::uint32_t heldAbortSignalDelayMs_ = 0;
  std::vector<std::thread> later_;
};

}  // namespace corvane::test
