#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bulk_endpoints.h"
#include "command_block_wrapper.h"
#include "command_status_wrapper.h"
#include "virtual_recorder.h"

namespace corvane::vr::usb {

// A recorder behind USB Mass Storage Bulk-Only Transport: reads a command block wrapper, moves
// the data phase, runs the command on the recorder and closes it with a status wrapper. The
// transport has no autosense, so the sense of a failed command is kept for the REQUEST SENSE
// that the host sends next. Used from one thread at a time.
class BulkOnlyTarget {
 public:
  enum class Outcome {
    kServed,          // the status wrapper is sent
    kAwaitingReset,   // the pipes are halted or a command was left unanswered: nothing more
                      // until the host's Bulk-Only Mass Storage Reset
    kPipeGone,        // the host went away mid-command
  };

  // `hangOpcode`: this command is never answered; the host times it out and resets the drive.
  explicit BulkOnlyTarget(VirtualRecorder& recorder, std::optional<std::uint8_t> hangOpcode = std::nullopt);

  Outcome ServeOne(BulkEndpoints& pipes);
  // The host's Bulk-Only Mass Storage Reset: the next transfer is a command block wrapper again.
  void Reset();
  bool AwaitingReset() const { return awaitingReset_; }

 private:
  struct Answer {
    CommandStatusWrapper::Status status = CommandStatusWrapper::Status::kPassed;
    std::uint32_t transferred = 0;
  };
  Answer Run(const CommandBlockWrapper& wrapper, DataDirection direction, std::vector<std::uint8_t>& data,
             bool& unanswered);
  Answer AnswerPendingSense(const CommandBlockWrapper& wrapper, std::vector<std::uint8_t>& data);
  Outcome Halt(BulkEndpoints& pipes);

  VirtualRecorder& recorder_;
  const std::optional<std::uint8_t> hangOpcode_;
  std::optional<std::array<std::uint8_t, kFixedSenseLength>> pendingSense_;
  bool awaitingReset_ = false;
};

}  // namespace corvane::vr::usb
