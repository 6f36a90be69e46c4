#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "file_descriptor.h"

namespace corvane::vr::tcmu {

// The uio device of a target_core_user backstore, open and its shared region mapped: a read
// waits for the kernel's notice of new entries, a write tells it that entries were answered.
class UioRingMapping {
 public:
  // The uio device whose name names the backstore `device`; empty, with `error` set, when none.
  static std::unique_ptr<UioRingMapping> Open(const std::string& device, std::string& error);
  ~UioRingMapping();
  UioRingMapping(const UioRingMapping&) = delete;
  UioRingMapping& operator=(const UioRingMapping&) = delete;

  std::span<std::uint8_t> Region() const { return {static_cast<std::uint8_t*>(address_), size_}; }
  int Fd() const { return fd_.Get(); }
  // Takes the kernel's pending notice (the fd was readable).
  void TakeNotice() const;
  void NotifyCompletions() const;
  const std::string& Name() const { return name_; }  // "uio0"

 private:
  UioRingMapping(usb::FileDescriptor fd, void* address, std::size_t size, std::string name);

  usb::FileDescriptor fd_;
  void* address_;
  std::size_t size_;
  std::string name_;
};

}  // namespace corvane::vr::tcmu
