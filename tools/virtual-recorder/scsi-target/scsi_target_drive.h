#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "command_ring.h"
#include "configfs_entries.h"
#include "file_descriptor.h"
#include "uio_ring_mapping.h"
#include "virtual_recorder.h"

namespace corvane::vr::tcmu {

// A recorder as a SCSI device of the kernel's own: a target_core_user backstore whose command
// ring a thread serves against the recorder, exported through the loopback fabric (tcm_loop),
// where the SCSI midlayer scans it and sr takes it. Made in that order (the ring is served
// before the LUN is linked, whose scan waits for the answers) and taken down in reverse.
class ScsiTargetDrive {
 public:
  static constexpr char kBackstoreRoot[] = "/sys/kernel/config/target/core/user_1";
  static constexpr char kFabricRoot[] = "/sys/kernel/config/target/loopback";

  // Empty, with `error` saying why, when a step failed (all earlier steps undone).
  static std::unique_ptr<ScsiTargetDrive> Create(const std::string& name, std::size_t target,
                                                 std::unique_ptr<VirtualRecorder> recorder, std::string& error);
  ~ScsiTargetDrive();
  ScsiTargetDrive(const ScsiTargetDrive&) = delete;
  ScsiTargetDrive& operator=(const ScsiTargetDrive&) = delete;

  struct Node {
    std::string device;      // "/dev/sr1"
    std::string fabric;      // the driver of the fabric's adapter: "tcm_loop"
    std::string scsiDriver;  // "sr"
  };
  // The sr node the kernel made of the LUN, waiting up to `patience`; empty when none came.
  std::optional<Node> FindNode(std::chrono::milliseconds patience) const;
  const std::string& UioName() const { return mapping_->Name(); }

  // Takes down what a drive of this name and target left behind (its program was killed).
  static void RemoveLeftovers(const std::string& name, std::size_t target);
  static bool HasLeftovers(const std::string& name);

 private:
  ScsiTargetDrive(std::unique_ptr<VirtualRecorder> recorder) : recorder_(std::move(recorder)) {}
  void Serve();
  void StopServing();

  std::unique_ptr<VirtualRecorder> recorder_;
  ConfigfsEntries backstore_;
  std::unique_ptr<UioRingMapping> mapping_;
  std::unique_ptr<CommandRing> ring_;
  usb::FileDescriptor stop_;
  std::thread server_;
  ConfigfsEntries fabric_;
  std::string tpg_;
};

}  // namespace corvane::vr::tcmu
