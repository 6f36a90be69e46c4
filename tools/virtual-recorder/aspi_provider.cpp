// The entry points of libcorvane-virtual-recorder.so, the only symbols it exports.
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
