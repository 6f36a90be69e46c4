#include "scsi_target_drive.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "kernel_facts.h"

namespace corvane::vr::tcmu {
namespace {

namespace fs = std::filesystem;

// Any size: the recorder answers READ CAPACITY itself, the backstore's size is never used.
constexpr char kBackstoreSize[] = "dev_size=1073741824";

std::string Wwn(char kind, std::size_t target) {
  char text[32];
  std::snprintf(text, sizeof text, "naa.500140500c%c0%04zx", kind, target & 0xFFFF);
  return text;
}

fs::path Tpg(std::size_t target) { return fs::path(ScsiTargetDrive::kFabricRoot) / Wwn('0', target) / "tpgt_1"; }

}  // namespace

std::unique_ptr<ScsiTargetDrive> ScsiTargetDrive::Create(const std::string& name, std::size_t target,
                                                         std::unique_ptr<VirtualRecorder> recorder,
                                                         std::string& error) {
  std::unique_ptr<ScsiTargetDrive> drive(new ScsiTargetDrive(std::move(recorder)));
  const fs::path device = fs::path(kBackstoreRoot) / name;
  auto& backstore = drive->backstore_;
  if (!backstore.MakeFolder(kBackstoreRoot, error, true) || !backstore.MakeFolder(device, error) ||
      !ConfigfsEntries::Write(device / "control", "dev_config=" + name + "/corvane", error) ||
      !ConfigfsEntries::Write(device / "control", kBackstoreSize, error) ||
      !ConfigfsEntries::Write(device / "enable", "1", error)) {
    return nullptr;
  }
  drive->mapping_ = UioRingMapping::Open(name, error);
  if (!drive->mapping_) return nullptr;
  drive->ring_ = std::make_unique<CommandRing>(drive->mapping_->Region());
  if (!drive->ring_->Valid()) {
    error = "the command ring of /dev/" + drive->mapping_->Name() + " is not of mailbox version 2";
    return nullptr;
  }
  drive->stop_ = usb::FileDescriptor(::eventfd(0, EFD_CLOEXEC));
  if (!drive->stop_.IsOpen()) {
    error = std::string("cannot make an eventfd: ") + std::strerror(errno);
    return nullptr;
  }
  drive->server_ = std::thread([d = drive.get()] { d->Serve(); });

  // The LUN's scan sends INQUIRY at once: the ring is served from here on.
  const fs::path wwn = fs::path(kFabricRoot) / Wwn('0', target);
  const fs::path tpg = wwn / "tpgt_1";
  auto& fabric = drive->fabric_;
  if (!fabric.MakeFolder(kFabricRoot, error, true) || !fabric.MakeFolder(wwn, error) ||
      !fabric.MakeFolder(tpg, error) || !fabric.MakeFolder(tpg / "lun", error, true) ||
      !fabric.MakeFolder(tpg / "lun/lun_0", error) ||
      !ConfigfsEntries::Write(tpg / "nexus", Wwn('1', target), error) ||
      !fabric.Link(device, tpg / "lun/lun_0" / name, error)) {
    return nullptr;
  }
  drive->tpg_ = tpg.string();
  return drive;
}

ScsiTargetDrive::~ScsiTargetDrive() {
  // The LUN goes while its commands are still answered; then the ring, then the backstore.
  fabric_.RemoveAll();
  StopServing();
  ring_.reset();
  mapping_.reset();
  backstore_.RemoveAll();
}

void ScsiTargetDrive::StopServing() {
  if (!server_.joinable()) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(stop_.Get(), &one, sizeof one);
  server_.join();
}

void ScsiTargetDrive::Serve() {
  const CommandRing::Handler handler = [this](const CommandBlock& block) { return recorder_->Execute(block); };
  pollfd waits[2] = {{mapping_->Fd(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
  while (true) {
    if (ring_->ServePending(handler) > 0) mapping_->NotifyCompletions();
    if (ring_->Broken()) return;
    if (::poll(waits, 2, -1) < 0) continue;
    if (waits[1].revents != 0) return;
    if (waits[0].revents != 0) mapping_->TakeNotice();
  }
}

std::optional<ScsiTargetDrive::Node> ScsiTargetDrive::FindNode(std::chrono::milliseconds patience) const {
  // tcm_loop names the SCSI address of its target port group: "HOST:0:TPGT".
  const std::string address = FirstLine(fs::path(tpg_) / "address");
  const auto until = std::chrono::steady_clock::now() + patience;
  while (!address.empty()) {
    std::error_code ignored;
    for (const auto& block : fs::directory_iterator("/sys/class/block", ignored)) {
      const std::string node = block.path().filename().string();
      if (!node.starts_with("sr")) continue;
      const fs::path device = fs::canonical(block.path() / "device", ignored);
      if (ignored || device.filename().string() != address + ":0") continue;
      // Up from the SCSI device: its target, its host, and the fabric's adapter with its driver.
      const fs::path adapter = device.parent_path().parent_path().parent_path();
      return Node{"/dev/" + node, fs::read_symlink(adapter / "driver", ignored).filename().string(),
                  fs::read_symlink(device / "driver", ignored).filename().string()};
    }
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

bool ScsiTargetDrive::HasLeftovers(const std::string& name) {
  std::error_code ignored;
  return fs::exists(fs::path(kBackstoreRoot) / name, ignored);
}

void ScsiTargetDrive::RemoveLeftovers(const std::string& name, std::size_t target) {
  std::error_code ignored;
  const fs::path tpg = Tpg(target);
  fs::remove(tpg / "lun/lun_0" / name, ignored);
  fs::remove(tpg / "lun/lun_0", ignored);
  fs::remove(tpg, ignored);
  fs::remove(tpg.parent_path(), ignored);
  fs::remove(fs::path(kBackstoreRoot) / name, ignored);
}

}  // namespace corvane::vr::tcmu
