#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "provider_settings.h"
#include "transport/drive_claim_entry_points.h"
#include "virtual_recorder.h"

namespace corvane {
struct TScsiRequest;
struct TAbortRequest;
struct TAdapterInquiryRequest;
struct TDiskInfoRequest;
}  // namespace corvane

namespace corvane::vr {

// An ASPI host adapter (number 0) whose targets 0, 1, ... are virtual recorders: answers the
// request blocks that the provider library's SendASPI32Command receives.
class AspiHost {
 public:
  static constexpr char kManagerId[17] = "CORVANE VIRT MGR";
  static constexpr char kAdapterId[] = "VIRTUAL";

  AspiHost(const ProviderSettings& settings, std::shared_ptr<Clock> clock = nullptr);
  ~AspiHost();
  AspiHost(const AspiHost&) = delete;
  AspiHost& operator=(const AspiHost&) = delete;

  std::uint32_t SupportInfo() const;
  std::uint32_t Send(void* block);

  // The drive at an address kept to this process for a burn or an erase (VirtualRecorder::Claim).
  TDriveClaimResult Claim(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun);
  void Release(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun);

  std::size_t DriveCount() const { return recorders_.size(); }
  VirtualRecorder& Recorder(std::size_t target) { return *recorders_[target]; }

 private:
  struct Pending {
    TScsiRequest* request;
    bool hanging;
  };

  std::uint8_t Inquire(TAdapterInquiryRequest& request) const;
  std::uint8_t DiskInfo(TDiskInfoRequest& request) const;
  std::uint8_t Execute(TScsiRequest& request);
  std::uint8_t Abort(TAbortRequest& request);
  // Runs the command and writes the request's results; Status last.
  void Complete(TScsiRequest& request);
  static void Finish(TScsiRequest& request, std::uint8_t status);
  bool Hangs(const TScsiRequest& request) const;
  void WorkerLoop();

  std::vector<std::unique_ptr<VirtualRecorder>> recorders_;
  std::vector<std::optional<std::uint8_t>> hangOpcodes_;
  const bool asynchronous_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TScsiRequest*> queue_;
  std::vector<TScsiRequest*> hanging_;
  TScsiRequest* running_ = nullptr;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace corvane::vr
