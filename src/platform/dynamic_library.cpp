/*
 * Holds one dlopen handle per object and hands it on by move, which empties the source so that the
 * library is released once.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <utility>

namespace corvane {

DynamicLibrary::~DynamicLibrary() {
  Close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

DynamicLibrary DynamicLibrary::Open(const std::string& file) {
  return DynamicLibrary(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* DynamicLibrary::Symbol(const char* name) const {
  // On Linux dlsym takes a null handle as RTLD_DEFAULT and would search the whole program.
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, name);
}

bool DynamicLibrary::Close() {
  // Emptied first, so a later Close or the destructor finds nothing to release.
  void* const handle = std::exchange(handle_, nullptr);
  return handle == nullptr || dlclose(handle) == 0;
}

}  // namespace corvane
