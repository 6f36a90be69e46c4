#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "command_block.h"
#include "command_result.h"

namespace corvane::vr::tcmu {

// The region target_core_user shares with its handler, seen from the handler: the mailbox at its
// start, the command ring it names, and the data area beyond. The kernel puts entries between
// the ring's tail and its head (a padding entry where one would not fit before the ring's end);
// each command is answered in its own entry (status, sense, the length of the data read) and the
// tail moved past it. Data moves through the entry's iovecs, whose addresses are offsets into
// the region. Every offset is checked against the region: a broken entry stops the serving.
class CommandRing {
 public:
  using Handler = std::function<CommandResult(const CommandBlock&)>;

  explicit CommandRing(std::span<std::uint8_t> region);

  // The mailbox is of the version this handler speaks, with its ring inside the region.
  bool Valid() const;
  // Answers every entry from the tail to the head, in order; the commands answered.
  std::size_t ServePending(const Handler& handler);
  // A ring entry broke the rules (its length, its CDB or its iovecs outside the region).
  bool Broken() const { return broken_; }

 private:
  // False when the entry at `at` (from the ring's start) is broken.
  bool ServeCommand(std::size_t at, std::uint32_t length, const Handler& handler);

  std::span<std::uint8_t> region_;
  bool broken_ = false;
};

}  // namespace corvane::vr::tcmu
