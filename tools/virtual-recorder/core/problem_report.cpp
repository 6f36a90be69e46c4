/*
 * Prints the text as one prefixed line; its length is passed, so no terminator is needed.
 */
#include "problem_report.h"

#include <cstdio>

namespace corvane::vr {

void ReportProblem(std::string_view text) {
  std::fprintf(stderr, "corvane virtual recorder: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace corvane::vr
