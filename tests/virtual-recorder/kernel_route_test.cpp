// What `attach --usb` and `attach --scsi-target` say of a machine that cannot take their route,
// from the facts each found.
#include <gtest/gtest.h>

#include "scsi_target_route.h"
#include "usb_route.h"

namespace corvane::vr::test {
namespace {

// Empty `says`: the route can be taken. Otherwise one line that holds `says`.
void ExpectProblem(const std::string& problem, const std::string& says) {
  if (says.empty()) {
    EXPECT_EQ(problem, "");
  } else {
    EXPECT_NE(problem.find(says), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
  }
}

TEST(KernelRoutes, UsbMissingRootOrModulesAreNamedInOneLine) {
  const struct {
    usb::UsbRouteFacts facts;
    std::string says;
  } cases[] = {
      {{true, true, true, true}, ""},
      {{false, true, true, true}, "attach --usb needs root"},
      {{true, false, false, false}, "cannot be loaded here: libcomposite, usb_f_fs, dummy_hcd"},
      {{true, true, true, false}, "cannot be loaded here: dummy_hcd"},
      {{true, true, false, true}, "cannot be loaded here: usb_f_fs"},
  };
  for (const auto& c : cases) ExpectProblem(usb::UsbRouteProblem(c.facts), c.says);
}

TEST(KernelRoutes, ScsiTargetMissingRootOrModulesAreNamedInOneLine) {
  const struct {
    tcmu::ScsiTargetRouteFacts facts;
    std::string says;
  } cases[] = {
      {{true, true, true, true}, ""},
      {{false, true, true, true}, "attach --scsi-target needs root"},
      {{true, false, false, false}, "cannot be loaded here: target_core_user, tcm_loop"},
      {{true, true, true, false}, "cannot be loaded here: tcm_loop"},
      {{true, true, false, true}, "cannot be loaded here: target_core_user"},
      {{true, false, true, true}, "cannot be loaded here: configfs"},
  };
  for (const auto& c : cases) ExpectProblem(tcmu::ScsiTargetRouteProblem(c.facts), c.says);
}

}  // namespace
}  // namespace corvane::vr::test
