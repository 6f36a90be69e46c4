/*
 * Owns a dlopen handle, with null standing for an empty object. Moves empty the source, so one
 * object at a time is responsible for closing the handle.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <string>
#include <utility>

namespace corvane {

DynamicLibrary::~DynamicLibrary() {
  Close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    // The library held so far is released before the new handle replaces it.
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

DynamicLibrary DynamicLibrary::Open(const std::string& file) {
  std::string ignored;
  return Open(file, ignored);
}

DynamicLibrary DynamicLibrary::Open(const std::string& file, std::string& error) {
  dlerror();  // the reason asked for is this load's, not an earlier one's
  // RTLD_NOW makes unresolved functions fail the load here instead of at their first call.
  void* const handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Read once into a variable, because dlerror clears the message it returns.
    const char* const reason = dlerror();
    error = reason != nullptr ? reason : "unknown error";
  }
  return DynamicLibrary(handle);
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, name);
}

bool DynamicLibrary::Close() {
  // Emptying the object first makes a second Close, or the destructor after it, a successful
  // no-op.
  void* const handle = std::exchange(handle_, nullptr);
  return handle == nullptr || dlclose(handle) == 0;
}

}  // namespace corvane
