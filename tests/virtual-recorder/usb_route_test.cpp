// What `attach --usb` says of a machine that cannot take the USB route, from the facts it found.
#include <gtest/gtest.h>

#include "usb_route.h"

namespace corvane::vr::test {
namespace {

TEST(UsbRoute, MissingRootOrModulesAreNamedInOneLine) {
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
  for (const auto& c : cases) {
    const std::string problem = usb::UsbRouteProblem(c.facts);
    if (c.says.empty()) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
      EXPECT_EQ(problem.find('\n'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace corvane::vr::test
