#pragma once

#include "bulk_endpoints.h"
#include "file_descriptor.h"

namespace corvane::vr::usb {

// The bulk endpoint files of a FunctionFS function. A transfer that a signal interrupts, or
// that the host ends by a reset or a disconnect, reads as a pipe that is gone.
class FunctionFsPipes : public BulkEndpoints {
 public:
  FunctionFsPipes(FileDescriptor in, FileDescriptor out) : in_(std::move(in)), out_(std::move(out)) {}

  std::optional<std::size_t> Receive(std::span<std::uint8_t> into) override;
  bool Send(std::span<const std::uint8_t> data) override;
  // FunctionFS halts an endpoint when its file is used against its direction.
  void HaltIn() override;
  void HaltOut() override;

 private:
  FileDescriptor in_;
  FileDescriptor out_;
};

}  // namespace corvane::vr::usb
