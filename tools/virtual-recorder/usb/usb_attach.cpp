/*
 * Turns one configured recorder into a USB drive and keeps it attached until told to stop. Serve
 * clears leftovers, creates the gadget, hands it to a server and then looks for the device node
 * that the kernel makes. UsbAttachment wraps this with a pid file name, a check of the machine, a
 * presence test and a cleanup, all tied together by the name derived from the target number.
 */
#include "usb_attach.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "attached_drive_node.h"
#include "mass_storage_gadget.h"
#include "usb_drive_server.h"
#include "usb_route.h"

namespace corvane::vr::usb {
namespace {

namespace fs = std::filesystem;

constexpr auto kNodePatience = std::chrono::seconds(20);

// The name also serves as mount folder, serial number and pid file stem, so the target number
// alone is enough to find a gadget again.
std::string GadgetName(std::size_t target) { return "corvane-vr" + std::to_string(target); }
fs::path MountPoint(std::size_t target) { return fs::path(kRunFolder) / GadgetName(target); }

int Serve(const DriveSettings& drive, std::size_t target, const KernelRoute::Report& report) {
  // Create fails when the gadget's folder exists already, so remains of a killed run must go
  // first.
  MassStorageGadget::RemoveLeftovers(GadgetName(target), MountPoint(target));
  const MassStorageGadget::Identity identity{GadgetName(target), drive.config.vendor, drive.config.product,
                                             GadgetName(target)};
  std::string error;
  auto gadget = MassStorageGadget::Create(identity, MountPoint(target), error);
  if (!gadget) {
    report("cannot attach: " + error);
    return 1;
  }
  // Ownership of the gadget moves to the server, so it is taken down with the server or when Start
  // fails.
  auto server = UsbDriveServer::Start(std::move(gadget), drive.Open(), drive.hangOpcode, error);
  if (!server) {
    report("cannot attach: " + error);
    return 1;
  }
  const auto node = AttachedDriveNode::Find(identity.serialNumber, kNodePatience);
  // A missing node is reported but is no failure: the drive stays attached and the result is still
  // 0.
  if (node) {
    report("attached target " + std::to_string(target) + " as " + node->device + " (USB on " +
           server->Controller() + ", drivers " + node->usbDriver + " and " + node->scsiDriver + ")");
  } else {
    report("attached target " + std::to_string(target) + " on " + server->Controller() +
           ", but no sr device came (are usb-storage and sr_mod loaded?)");
  }
  WaitForStop();
  return 0;
}

}  // namespace

KernelRoute UsbAttachment(const DriveSettings& drive, std::size_t target) {
  // The callbacks hold copies of the settings and the target, so they do not depend on the
  // caller's objects.
  return {GadgetName(target) + ".pid",
          [] { return UsbRouteProblem(UsbRouteFacts::OfThisMachine()); },
          [drive, target](const KernelRoute::Report& report) { return Serve(drive, target, report); },
          [target] {
            std::error_code ignored;
            return fs::exists(fs::path(MassStorageGadget::kGadgetRoot) / GadgetName(target), ignored);
          },
          [target] { MassStorageGadget::RemoveLeftovers(GadgetName(target), MountPoint(target)); }};
}

}  // namespace corvane::vr::usb
