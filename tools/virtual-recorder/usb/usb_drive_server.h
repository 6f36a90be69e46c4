#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bulk_only_target.h"
#include "file_descriptor.h"
#include "function_fs_pipes.h"
#include "mass_storage_gadget.h"
#include "virtual_recorder.h"

namespace corvane::vr::usb {

// A recorder served as a USB drive through a gadget's FunctionFS function: one thread answers
// ep0 (the class requests, the function's enable and disable), one serves Bulk-Only Transport.
class UsbDriveServer {
 public:
  // Writes the descriptors to ep0, opens the bulk endpoints and binds the gadget. Empty, with
  // `error` set, when a step failed.
  static std::unique_ptr<UsbDriveServer> Start(std::unique_ptr<MassStorageGadget> gadget,
                                               std::unique_ptr<VirtualRecorder> recorder,
                                               std::optional<std::uint8_t> hangOpcode, std::string& error);
  // Unbinds the gadget and stops both threads.
  ~UsbDriveServer();
  UsbDriveServer(const UsbDriveServer&) = delete;
  UsbDriveServer& operator=(const UsbDriveServer&) = delete;

  const std::string& Controller() const { return controller_; }

 private:
  UsbDriveServer(std::unique_ptr<MassStorageGadget> gadget, std::unique_ptr<VirtualRecorder> recorder,
                 std::optional<std::uint8_t> hangOpcode, FileDescriptor ep0);
  void AnswerControl();
  void ServeBulk();
  void AnswerSetup(const std::uint8_t* event);

  std::unique_ptr<MassStorageGadget> gadget_;
  std::unique_ptr<VirtualRecorder> recorder_;
  BulkOnlyTarget target_;
  FileDescriptor ep0_;
  std::unique_ptr<FunctionFsPipes> pipes_;
  std::string controller_;

  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t resets_ = 0;  // Bulk-Only Mass Storage Resets so far; under mutex_
  std::thread control_;
  std::thread bulk_;
};

}  // namespace corvane::vr::usb
