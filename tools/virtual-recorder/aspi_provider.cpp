// The entry points of libcorvane-virtual-recorder.so, the only symbols it exports.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "aspi_host.h"

namespace {

// Built on the first call to either entry point, and by one thread only, since initialisation of a
// function's static is thread-safe. A settings error is printed, and the host is still made from
// the settings returned.
corvane::vr::AspiHost& Host() {
  static const std::unique_ptr<corvane::vr::AspiHost> host = [] {
    std::string error;
    const auto settings = corvane::vr::ProviderSettings::FromEnvironment(error);
    if (!error.empty()) std::fprintf(stderr, "corvane virtual recorder: %s\n", error.c_str());
    return std::make_unique<corvane::vr::AspiHost>(settings);
  }();
  return *host;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::uint32_t GetASPI32SupportInfo() {
  return Host().SupportInfo();
}

extern "C" __attribute__((visibility("default"))) std::uint32_t SendASPI32Command(void* block) {
  return Host().Send(block);
}
