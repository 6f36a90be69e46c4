#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sense_data.h"

namespace corvane::vr {

// How a command can fail without the drive carrying it out.
enum class CommandFailure {
  kNoSense,  // CHECK CONDITION with no sense data at all
  kTimeOut,  // never answered: the host gives up on it (at once, as if its time had passed)
};

// Faults that tests ask for; each is consumed as the commands arrive.
class FaultPlan {
 public:
  // BUSY status for the next `count` commands, or the next `count` of one opcode.
  void AddBusy(int count, std::optional<std::uint8_t> opcode = std::nullopt);
  // From the `from`-th command with `opcode` on, BUSY for every command with it for `durationMs`
  // of the drive's clock.
  void AddBusyPeriod(std::uint8_t opcode, int from, std::uint32_t durationMs);
  // After a command with `opcode` completes, NOT READY 04h/ascq for `durationMs`.
  void AddNotReadyAfter(std::uint8_t opcode, std::uint8_t ascq, std::uint32_t durationMs);
  // Writing or reading this address fails with a medium error.
  void AddMediumError(std::int32_t address);
  // The next `count` commands with `opcode` fail with `sense` (count < 0: all of them), from the
  // `from`-th on.
  void AddRejection(std::uint8_t opcode, SenseData sense, int count = 1, int from = 1);
  // From the `from`-th READ TRACK INFORMATION on, the next writable address is not valid.
  void AddInvalidNextWritableAddress(int from);
  // The medium is taken out (tray opens) when the `count`-th command with `opcode` arrives.
  void AddRemoval(std::uint8_t opcode, int count);
  // From the `from`-th command with `opcode` on, `count` of them (count < 0: all) are answered
  // by `failure` instead of being carried out.
  void AddCommandFailure(std::uint8_t opcode, CommandFailure failure, int from, int count = -1);
  // The `nth` command with `opcode` takes `bytes` fewer bytes of its data than it carries.
  void AddShortTransfer(std::uint8_t opcode, int nth, std::uint32_t bytes);
  void Clear();

  bool TakeBusy(std::uint8_t opcode);
  // Whether a busy period holds this command back at `nowMs`.
  bool InBusyPeriod(std::uint8_t opcode, std::int64_t nowMs);
  std::optional<SenseData> TakeRejection(std::uint8_t opcode);
  bool TakeRemoval(std::uint8_t opcode);
  // Counts one READ TRACK INFORMATION: whether its next writable address is to be not valid.
  bool TakeInvalidNextWritableAddress();
  std::optional<CommandFailure> TakeCommandFailure(std::uint8_t opcode);
  // The bytes this command leaves untaken; 0 for none.
  std::uint32_t TakeShortTransfer(std::uint8_t opcode);
  // The not-ready period that `opcode` starts, if any.
  std::optional<std::pair<std::uint8_t, std::uint32_t>> TakeNotReadyAfter(std::uint8_t opcode);
  bool HasMediumError(std::int32_t first, std::int32_t count) const;

 private:
  struct Busy {
    int count;
    std::optional<std::uint8_t> opcode;
  };
  struct BusyPeriod {
    std::uint8_t opcode;
    int untilStart;  // commands with the opcode still to come before the period starts
    std::uint32_t durationMs;
    std::optional<std::int64_t> endMs;
  };
  struct NotReady {
    std::uint8_t opcode;
    std::uint8_t ascq;
    std::uint32_t durationMs;
  };
  struct Rejection {
    std::uint8_t opcode;
    SenseData sense;
    int count;
    int untilStart;  // commands with the opcode still to come before the first rejection
  };
  struct Removal {
    std::uint8_t opcode;
    int remaining;
  };
  struct Failure {
    std::uint8_t opcode;
    CommandFailure failure;
    int untilStart;  // commands with the opcode still to come before the first failure
    int count;
  };
  struct ShortTransfer {
    std::uint8_t opcode;
    int remaining;
    std::uint32_t bytes;
  };

  std::vector<Busy> busy_;
  std::vector<BusyPeriod> busyPeriods_;
  std::vector<NotReady> notReady_;
  std::vector<std::int32_t> mediumErrors_;
  std::vector<Rejection> rejections_;
  std::vector<Removal> removals_;
  std::vector<Failure> failures_;
  std::vector<ShortTransfer> shortTransfers_;
  std::optional<int> invalidAddressFrom_;  // READ TRACK INFORMATION commands still to come
};

}  // namespace corvane::vr
