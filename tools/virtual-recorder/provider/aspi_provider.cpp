// The entry points of libcorvane-virtual-recorder.so, the only symbols it exports: the two of
// every provider and the optional pair that keeps a drive to one process.
#include <cstdint>
#include <memory>

#include "aspi_host.h"
#include "problem_report.h"

namespace {

corvane::vr::AspiHost& Host() {
  static const std::unique_ptr<corvane::vr::AspiHost> host = [] {
    std::string error;
    const auto settings = corvane::vr::ProviderSettings::FromEnvironment(error);
    if (!error.empty()) corvane::vr::ReportProblem(error);
    if (!settings.note.empty()) corvane::vr::ReportProblem(settings.note);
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

extern "C" __attribute__((visibility("default"))) std::uint32_t CorvaneClaimDrive(std::uint8_t hostAdapter,
                                                                                 std::uint8_t target,
                                                                                 std::uint8_t lun) {
  return static_cast<std::uint32_t>(Host().Claim(hostAdapter, target, lun));
}

extern "C" __attribute__((visibility("default"))) void CorvaneReleaseDrive(std::uint8_t hostAdapter,
                                                                          std::uint8_t target, std::uint8_t lun) {
  Host().Release(hostAdapter, target, lun);
}
