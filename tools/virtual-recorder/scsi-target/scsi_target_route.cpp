/*
 * Finds out whether this machine can run the SCSI target route and words the reason when it
 * cannot. The facts are observed, root loads what is absent, and a second look reports what the
 * loading really achieved.
 */
#include "scsi_target_route.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "kernel_facts.h"

namespace corvane::vr::tcmu {
namespace {

ScsiTargetRouteFacts Observe() {
  std::error_code ignored;
  return {::geteuid() == 0, std::filesystem::is_directory("/sys/kernel/config/target", ignored),
          ModuleLoaded("target_core_user"), ModuleLoaded("tcm_loop")};
}

}  // namespace

ScsiTargetRouteFacts ScsiTargetRouteFacts::OfThisMachine() {
  ScsiTargetRouteFacts facts = Observe();
  // Without root nothing is loaded, and a machine already fit is left untouched.
  if (!facts.root || ScsiTargetRouteProblem(facts).empty()) return facts;
  if (!facts.userBackstore) LoadModule("target_core_user");
  if (!facts.loopbackFabric) LoadModule("tcm_loop");
  MountConfigfs();
  return Observe();
}

std::string ScsiTargetRouteProblem(const ScsiTargetRouteFacts& facts) {
  if (!facts.root) return "attach --scsi-target needs root: it makes a SCSI target in configfs";
  std::vector<std::string> missing;
  if (!facts.userBackstore) missing.emplace_back("target_core_user");
  if (!facts.loopbackFabric) missing.emplace_back("tcm_loop");
  // A missing module can itself explain the absent target folder, so configfs is named only when
  // both modules are there.
  if (!facts.targetConfigfs && missing.empty()) missing.emplace_back("configfs");
  return MissingModulesProblem(
      "the SCSI target route needs the kernel modules target_core_user and tcm_loop (with configfs)", missing);
}

}  // namespace corvane::vr::tcmu
