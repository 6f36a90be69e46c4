#include "scsi_target_attach.h"

#include <chrono>

#include "scsi_target_drive.h"
#include "scsi_target_route.h"

namespace corvane::vr::tcmu {
namespace {

constexpr auto kNodePatience = std::chrono::seconds(20);

std::string BackstoreName(std::size_t target) { return "corvane-vr" + std::to_string(target); }

int Serve(const DriveSettings& drive, std::size_t target, const KernelRoute::Report& report) {
  ScsiTargetDrive::RemoveLeftovers(BackstoreName(target), target);
  std::string error;
  auto attached = ScsiTargetDrive::Create(BackstoreName(target), target, drive.Open(), error);
  if (!attached) {
    report("cannot attach: " + error);
    return 1;
  }
  const std::string where = "SCSI target on tcm_loop, ring /dev/" + attached->UioName();
  if (const auto node = attached->FindNode(kNodePatience)) {
    report("attached target " + std::to_string(target) + " as " + node->device + " (" + where +
           ", drivers target_core_user, " + node->fabric + " and " + node->scsiDriver + ")");
  } else {
    report("attached target " + std::to_string(target) + " (" + where + "), but no sr device came (is sr_mod loaded?)");
  }
  WaitForStop();
  return 0;
}

}  // namespace

KernelRoute ScsiTargetAttachment(const DriveSettings& drive, std::size_t target) {
  return {BackstoreName(target) + "-scsi-target.pid",
          [] { return ScsiTargetRouteProblem(ScsiTargetRouteFacts::OfThisMachine()); },
          [drive, target](const KernelRoute::Report& report) { return Serve(drive, target, report); },
          [target] { return ScsiTargetDrive::HasLeftovers(BackstoreName(target)); },
          [target] { ScsiTargetDrive::RemoveLeftovers(BackstoreName(target), target); }};
}

}  // namespace corvane::vr::tcmu
