#pragma once

#include <string>

namespace corvane {

// A shared library loaded with dlopen and released with dlclose when the object goes away.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // A name without a slash goes through the system's library search; an empty object when the
  // load fails.
  static DynamicLibrary Open(const std::string& file);
  // The same; `error` receives the loader's reason when the load fails.
  static DynamicLibrary Open(const std::string& file, std::string& error);

  bool IsLoaded() const { return handle_ != nullptr; }

  // The address of an exported symbol, or null.
  void* Symbol(const char* name) const;

  // Releases the library; false when the system refused. The object is empty afterwards either way.
  bool Close();

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}

  void* handle_ = nullptr;
};

}  // namespace corvane
