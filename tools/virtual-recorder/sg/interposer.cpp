// The entry points of libcorvane-virtual-sg.so: the C library's calls that reach device nodes and
// sysfs, taken over for the virtual drives' names and handed on unchanged for every other name.
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "virtual_sg_system.h"

namespace {

using corvane::vr::VirtualSgSystem;

// Calls made while the library itself is at work (reading the settings, writing the image) go
// straight to the system.
thread_local bool busy = false;

// Marks the thread as inside the library for a scope. Entry points create one before they use the
// drives, and intercepted calls made meanwhile on the same thread see Nested() and go to the
// system.
class Inside {
 public:
  // The old value is saved before busy is set, and the destructor puts it back, so leaving an
  // inner scope does not end the outer one.
  Inside() : nested_(busy) { busy = true; }
  ~Inside() { busy = nested_; }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;
  bool Nested() const { return nested_; }

 private:
  bool nested_;
};

// Null until the first System() call has built the drives, and null again once the Holder is being
// destroyed.
std::atomic<VirtualSgSystem*> active{nullptr};

// Made on first use; once the process's static objects are being destroyed every call passes.
class Holder {
 public:
  // The body runs after system_ is complete and the destructor's body before system_ is torn down,
  // so the pointer never leads to a half-made or half-destroyed object.
  Holder() { active = &system_; }
  ~Holder() { active = nullptr; }
  VirtualSgSystem& System() { return system_; }

 private:
  VirtualSgSystem system_;
};

// Builds the drives on the first call and returns null during the process's shutdown. Needs an
// Inside alive in the caller: an intercepted call made by the constructor would otherwise come
// back here while the static is still being initialised.
VirtualSgSystem* System() {
  static Holder holder;
  return active.load();
}

// Finds the definition that follows this library in the search order. Calling the function by its
// name would end up in this library again.
template <typename Function>
Function* Next(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

// Only names under these can be the drives'.
bool MayBeOurs(const char* path) {
  // A cheap test on the prefix that keeps other paths from building the drives. "/dev/sr0" passes,
  // "/dev/sda" and relative paths do not.
  return path != nullptr && (std::strncmp(path, "/dev/sr", 7) == 0 || std::strncmp(path, "/sys/", 5) == 0);
}

// An empty result means that the call should use the path as it was given.
std::optional<std::string> Redirected(const char* path) {
  if (!MayBeOurs(path)) return std::nullopt;
  VirtualSgSystem* system = System();
  return system != nullptr ? system->Redirect(path) : std::nullopt;
}

// The path of a call on the descriptor itself (AT_EMPTY_PATH). Callers may pass a null path
// although the headers say otherwise.
bool EmptyPath(const char* path, int flags) {
  return path != nullptr && *path == '\0' && (flags & AT_EMPTY_PATH) != 0;
}

// Turns the kernel's style of result into the C library's: -EBUSY sets errno to EBUSY and returns
// -1.
int Failed(int negativeError) {
  errno = -negativeError;
  return -1;
}

// open, open64, openat, ...: a drive's node, a sysfs path moved into the private tree, or the path as
// it is.
template <typename Real>
int OpenPath(Real* real, int folder, const char* path, int flags, mode_t mode) {
  const Inside inside;
  if (!inside.Nested() && MayBeOurs(path)) {
    if (VirtualSgSystem* system = System()) {
      // Open() gives nothing for a path that is no drive's node, and only then is a redirect
      // tried. Otherwise its answer is a descriptor or a negative error number.
      if (const auto opened = system->Open(path, flags)) return *opened >= 0 ? *opened : Failed(*opened);
      if (const auto moved = system->Redirect(path)) return real(folder, moved->c_str(), flags, mode);
    }
  }
  return real(folder, path, flags, mode);
}

// The caller passes a mode only with these flags, and reading an argument that was not passed is
// undefined. O_TMPFILE includes the bit of O_DIRECTORY, so all its bits are compared; a plain
// O_DIRECTORY open must not count as one.
mode_t ModeArgument(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

using OpenAt = int(int, const char*, int, ...);

// Serves open as well as openat, since openat with AT_FDCWD resolves a path just as open does. The
// address is looked up once and kept.
int RealOpenAt(int folder, const char* path, int flags, mode_t mode) {
  static OpenAt* const real = Next<OpenAt>("openat");
  return real(folder, path, flags, mode);
}

int RealOpenAt64(int folder, const char* path, int flags, mode_t mode) {
  static OpenAt* const real = Next<OpenAt>("openat64");
  return real(folder, path, flags, mode);
}

// A status query by path: the drive's node, a redirected sysfs path, or the path as it is.
template <typename Query>
int StatusOfPath(const char* path, struct stat* status, Query query) {
  const Inside inside;
  if (!inside.Nested() && MayBeOurs(path)) {
    if (VirtualSgSystem* system = System()) {
      // A drive's node is answered from the library's own data, without asking the system. The
      // query runs only for redirected and ordinary paths.
      if (const auto node = system->NodeStatus(path)) {
        *status = *node;
        return 0;
      }
      if (const auto moved = system->Redirect(path)) return query(moved->c_str());
    }
  }
  return query(path);
}

// Reads the active pointer and does not call System(): before the drives exist no descriptor can
// be theirs, so an fstat need not build them. Creates its own Inside, so a caller that already
// holds one gets nothing.
std::optional<struct stat> StatusOfDescriptor(int descriptor) {
  const Inside inside;
  VirtualSgSystem* system = inside.Nested() ? nullptr : active.load();
  if (system == nullptr || !system->HasOpenHandles()) return std::nullopt;
  return system->DescriptorStatus(descriptor);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenPath(RealOpenAt, AT_FDCWD, path, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenPath(RealOpenAt64, AT_FDCWD, path, flags, mode);
}

// The C library's fortified headers turn an open without a mode argument into this call, and
// likewise for the other names ending in _2. There is no mode to read, so 0 is passed.
__attribute__((visibility("default"))) int __open_2(const char* path, int flags) {
  return OpenPath(RealOpenAt, AT_FDCWD, path, flags, 0);
}

__attribute__((visibility("default"))) int __open64_2(const char* path, int flags) {
  return OpenPath(RealOpenAt64, AT_FDCWD, path, flags, 0);
}

__attribute__((visibility("default"))) int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenPath(RealOpenAt, folder, path, flags, mode);
}

__attribute__((visibility("default"))) int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenPath(RealOpenAt64, folder, path, flags, mode);
}

__attribute__((visibility("default"))) int __openat_2(int folder, const char* path, int flags) {
  return OpenPath(RealOpenAt, folder, path, flags, 0);
}

__attribute__((visibility("default"))) int __openat64_2(int folder, const char* path, int flags) {
  return OpenPath(RealOpenAt64, folder, path, flags, 0);
}

// The stream calls, opendir and readlink consult only Redirect(); the drives' nodes are served
// through the open family.
__attribute__((visibility("default"))) FILE* fopen(const char* path, const char* mode) {
  static auto* const real = Next<FILE*(const char*, const char*)>("fopen");
  const Inside inside;
  if (!inside.Nested()) {
    if (const auto moved = Redirected(path)) return real(moved->c_str(), mode);
  }
  return real(path, mode);
}

__attribute__((visibility("default"))) FILE* fopen64(const char* path, const char* mode) {
  static auto* const real = Next<FILE*(const char*, const char*)>("fopen64");
  const Inside inside;
  if (!inside.Nested()) {
    if (const auto moved = Redirected(path)) return real(moved->c_str(), mode);
  }
  return real(path, mode);
}

__attribute__((visibility("default"))) DIR* opendir(const char* path) {
  static auto* const real = Next<DIR*(const char*)>("opendir");
  const Inside inside;
  if (!inside.Nested()) {
    if (const auto moved = Redirected(path)) return real(moved->c_str());
  }
  return real(path);
}

__attribute__((visibility("default"))) int stat(const char* path, struct stat* status) {
  static auto* const real = Next<int(const char*, struct stat*)>("stat");
  return StatusOfPath(path, status, [&](const char* file) { return real(file, status); });
}

__attribute__((visibility("default"))) int stat64(const char* path, struct stat64* status) {
  static auto* const real = Next<int(const char*, struct stat64*)>("stat64");
  // The 64-bit variants hand their buffer on as a struct stat, which relies on both types having
  // the same layout. This stops the build where the sizes differ.
  static_assert(sizeof(struct stat) == sizeof(struct stat64));
  return StatusOfPath(path, reinterpret_cast<struct stat*>(status), [&](const char* file) { return real(file, status); });
}

// Shares StatusOfPath with stat, so both give the same answer for a drive's node; for a redirected
// path the real lstat still does not follow a final link.
__attribute__((visibility("default"))) int lstat(const char* path, struct stat* status) {
  static auto* const real = Next<int(const char*, struct stat*)>("lstat");
  return StatusOfPath(path, status, [&](const char* file) { return real(file, status); });
}

__attribute__((visibility("default"))) int lstat64(const char* path, struct stat64* status) {
  static auto* const real = Next<int(const char*, struct stat64*)>("lstat64");
  return StatusOfPath(path, reinterpret_cast<struct stat*>(status), [&](const char* file) { return real(file, status); });
}

__attribute__((visibility("default"))) int fstat(int descriptor, struct stat* status) {
  static auto* const real = Next<int(int, struct stat*)>("fstat");
  if (const auto node = StatusOfDescriptor(descriptor)) {
    *status = *node;
    return 0;
  }
  return real(descriptor, status);
}

__attribute__((visibility("default"))) int fstat64(int descriptor, struct stat64* status) {
  static auto* const real = Next<int(int, struct stat64*)>("fstat64");
  if (const auto node = StatusOfDescriptor(descriptor)) {
    // stat and stat64 are separate types, so the bytes are copied where fstat can assign.
    std::memcpy(status, &*node, sizeof *status);
    return 0;
  }
  return real(descriptor, status);
}

__attribute__((visibility("default"))) int fstatat(int folder, const char* path, struct stat* status, int flags) {
  static auto* const real = Next<int(int, const char*, struct stat*, int)>("fstatat");
  // An empty path asks about the descriptor itself, which may be an open drive. The fstat called
  // is the one above, so it is recognised; no Inside may be held here, or that look-up would count
  // as nested.
  if (EmptyPath(path, flags)) return fstat(folder, status);
  return StatusOfPath(path, status, [&](const char* file) { return real(folder, file, status, flags); });
}

__attribute__((visibility("default"))) int fstatat64(int folder, const char* path, struct stat64* status, int flags) {
  static auto* const real = Next<int(int, const char*, struct stat64*, int)>("fstatat64");
  if (EmptyPath(path, flags)) return fstat64(folder, status);
  return StatusOfPath(path, reinterpret_cast<struct stat*>(status),
                      [&](const char* file) { return real(folder, file, status, flags); });
}

__attribute__((visibility("default"))) int statx(int folder, const char* path, int flags, unsigned mask,
                                                 struct statx* status) {
  static auto* const real = Next<int(int, const char*, int, unsigned, struct statx*)>("statx");
  // Filled from the descriptor or from the path; if it stays empty the system answers.
  std::optional<struct stat> node;
  if (EmptyPath(path, flags)) {
    node = StatusOfDescriptor(folder);
  } else {
    // Limited to this branch, because StatusOfDescriptor in the other one makes its own and would
    // find itself nested.
    const Inside inside;
    if (!inside.Nested() && MayBeOurs(path)) {
      if (VirtualSgSystem* system = System()) {
        node = system->NodeStatus(path);
        if (!node) {
          if (const auto moved = system->Redirect(path)) return real(folder, moved->c_str(), flags, mask, status);
        }
      }
    }
  }
  if (!node) return real(folder, path, flags, mask, status);
  *status = {};
  // Reports the basic set whatever the mask asked for; fields not assigned below keep the zeros
  // from the reset.
  status->stx_mask = STATX_BASIC_STATS;
  status->stx_blksize = static_cast<std::uint32_t>(node->st_blksize);
  status->stx_nlink = static_cast<std::uint32_t>(node->st_nlink);
  status->stx_uid = node->st_uid;
  status->stx_gid = node->st_gid;
  status->stx_mode = static_cast<std::uint16_t>(node->st_mode);
  status->stx_ino = node->st_ino;
  // statx has separate fields for major and minor numbers, which stat packs into one.
  status->stx_rdev_major = major(node->st_rdev);
  status->stx_rdev_minor = minor(node->st_rdev);
  status->stx_dev_major = major(node->st_dev);
  status->stx_dev_minor = minor(node->st_dev);
  return 0;
}

// For a drive's node the answer is 0 whatever the mode, as StatusOfPath needs only to find it. The
// status it fills in is thrown away.
__attribute__((visibility("default"))) int access(const char* path, int mode) {
  static auto* const real = Next<int(const char*, int)>("access");
  struct stat ignored {};
  return StatusOfPath(path, &ignored, [&](const char* file) { return real(file, mode); });
}

__attribute__((visibility("default"))) int faccessat(int folder, const char* path, int mode, int flags) {
  static auto* const real = Next<int(int, const char*, int, int)>("faccessat");
  struct stat ignored {};
  return StatusOfPath(path, &ignored, [&](const char* file) { return real(folder, file, mode, flags); });
}

// For a redirected path the link is read in the private tree, and its text is returned as it
// stands there.
__attribute__((visibility("default"))) ssize_t readlink(const char* path, char* buffer, size_t size) {
  static auto* const real = Next<ssize_t(const char*, char*, size_t)>("readlink");
  const Inside inside;
  if (!inside.Nested()) {
    if (const auto moved = Redirected(path)) return real(moved->c_str(), buffer, size);
  }
  return real(path, buffer, size);
}

__attribute__((visibility("default"))) int ioctl(int descriptor, unsigned long request, ...) {
  static auto* const real = Next<int(int, unsigned long, ...)>("ioctl");
  va_list arguments;
  va_start(arguments, request);
  // The single optional argument is passed on at pointer size, whether the request treats it as an
  // address or as a number.
  void* const argument = va_arg(arguments, void*);
  va_end(arguments);
  const Inside inside;
  VirtualSgSystem* system = inside.Nested() ? nullptr : active.load();
  if (system != nullptr) {
    // An empty answer means that the descriptor is not a drive's, and the request goes to the
    // system. Inside stays set while the drive works, so its own file access is not intercepted.
    if (const auto answer = system->Ioctl(descriptor, request, argument)) return *answer >= 0 ? *answer : Failed(*answer);
  }
  return real(descriptor, request, argument);
}

__attribute__((visibility("default"))) int close(int descriptor) {
  static auto* const real = Next<int(int)>("close");
  const Inside inside;
  VirtualSgSystem* system = inside.Nested() ? nullptr : active.load();
  // Looked up before the real close, since afterwards another thread may be given the same number
  // for a different file.
  const auto handle = system != nullptr ? system->HandleOf(descriptor) : std::nullopt;
  const int result = real(descriptor);
  // Told whatever the real close returned, as Linux gives up the descriptor even when close
  // reports an I/O error.
  if (handle) system->Closed(*handle);
  return result;
}

// For tests that serve other drives in one process: forgets the drives, so that the next look-up
// reads the settings anew. 0, or -1 with EBUSY while a drive's node is open.
__attribute__((visibility("default"))) int corvane_virtual_sg_reset() {
  const Inside inside;
  VirtualSgSystem* system = System();
  // Without a system, during shutdown, there is nothing to forget and the call succeeds.
  const int result = system != nullptr ? system->Reset() : 0;
  return result == 0 ? 0 : Failed(result);
}

}  // extern "C"
