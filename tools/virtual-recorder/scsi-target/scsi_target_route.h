#pragma once

#include <string>

namespace corvane::vr::tcmu {

// What the SCSI target route needs of the machine: root, the target core's configfs tree, its
// user-space backstore (target_core_user, through uio) and the loopback fabric (tcm_loop).
struct ScsiTargetRouteFacts {
  bool root = false;
  bool targetConfigfs = false;  // /sys/kernel/config/target
  bool userBackstore = false;   // target_core_user
  bool loopbackFabric = false;  // tcm_loop

  // The facts of this machine; as root, the missing modules are loaded (and configfs mounted) first.
  static ScsiTargetRouteFacts OfThisMachine();
};

// Why the route cannot be used, in one line; empty when it can.
std::string ScsiTargetRouteProblem(const ScsiTargetRouteFacts& facts);

}  // namespace corvane::vr::tcmu
