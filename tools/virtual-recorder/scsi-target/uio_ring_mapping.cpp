/*
 * Finds the uio device that belongs to a backstore, maps its shared region and passes notices over
 * its file descriptor. Open yields a complete object or nothing, so the other methods can rely on
 * a valid mapping and an open descriptor.
 */
#include "uio_ring_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "kernel_facts.h"

namespace corvane::vr::tcmu {
namespace {

namespace fs = std::filesystem;

}  // namespace

UioRingMapping::UioRingMapping(usb::FileDescriptor fd, void* address, std::size_t size, std::string name)
    : fd_(std::move(fd)), address_(address), size_(size), name_(std::move(name)) {}

// Runs before the members are destroyed, so the region is unmapped while the descriptor is still
// open.
UioRingMapping::~UioRingMapping() { ::munmap(address_, size_); }

std::unique_ptr<UioRingMapping> UioRingMapping::Open(const std::string& device, std::string& error) {
  std::error_code ignored;
  for (const auto& uio : fs::directory_iterator("/sys/class/uio", ignored)) {
    // "tcm-user/HBA/DEVICE/CONFIG"
    const std::string name = FirstLine(uio.path() / "name");
    // The slashes make the whole name component match: "vr1" does not pick up ".../vr10/...".
    if (!name.starts_with("tcm-user/") || name.find("/" + device + "/") == std::string::npos) continue;
    const std::string node = uio.path().filename().string();
    const std::string sizeText = FirstLine(uio.path() / "maps/map0/size");  // "0x40800000"
    // Base 0 accepts the "0x" prefix; an empty or unreadable text gives 0, refused below.
    const std::size_t size = std::strtoull(sizeText.c_str(), nullptr, 0);
    if (size == 0) {
      error = "the uio device " + node + " names no size of its region";
      return nullptr;
    }
    usb::FileDescriptor fd(::open(("/dev/" + node).c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.IsOpen()) {
      error = "cannot open /dev/" + node + ": " + std::strerror(errno);
      return nullptr;
    }
    // MAP_SHARED lets the kernel see what is written here; offset 0 selects map0, whose size was
    // read above.
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
    if (address == MAP_FAILED) {
      error = "cannot map the command ring of /dev/" + node + ": " + std::strerror(errno);
      return nullptr;
    }
    return std::unique_ptr<UioRingMapping>(new UioRingMapping(std::move(fd), address, size, node));
  }
  error = "no uio device came for the backstore " + device + " (is target_core_user loaded?)";
  return nullptr;
}

void UioRingMapping::TakeNotice() const {
  // uio takes reads and writes of exactly four bytes.
  std::uint32_t count = 0;
  [[maybe_unused]] const ssize_t got = ::read(fd_.Get(), &count, sizeof count);
}

void UioRingMapping::NotifyCompletions() const {
  const std::uint32_t any = 0;
  [[maybe_unused]] const ssize_t written = ::write(fd_.Get(), &any, sizeof any);
}

}  // namespace corvane::vr::tcmu
