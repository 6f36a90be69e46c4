#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace corvane::vr::usb {

// The two bulk pipes of a Bulk-Only drive as the drive's side sees them.
class BulkEndpoints {
 public:
  virtual ~BulkEndpoints() = default;
  // One transfer from the host (bulk-OUT) into `into`: the bytes received, nothing when the pipe
  // is gone (the host reset or unplugged the drive).
  virtual std::optional<std::size_t> Receive(std::span<std::uint8_t> into) = 0;
  // One transfer to the host (bulk-IN); false when the pipe is gone.
  virtual bool Send(std::span<const std::uint8_t> data) = 0;
  // Halts a pipe; the host clears it with CLEAR FEATURE (ENDPOINT HALT).
  virtual void HaltIn() = 0;
  virtual void HaltOut() = 0;
};

}  // namespace corvane::vr::usb
