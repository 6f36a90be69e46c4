#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvane::vr::test {

// How a forked child ended: its exit status, or minus the signal that ended it, and what it
// wrote on standard error.
struct ChildOutcome {
  int status = 0;
  std::string standardError;
};

// Runs `body` in a forked child, which exits with what it returns and runs none of the test
// program's exit handlers. With `fileSizeLimit`, a write past that many bytes of any file fails
// with EFBIG (SIGXFSZ is ignored), as a full disk fails it; pipes are not limited.
ChildOutcome RunInChild(const std::function<int()>& body, std::optional<std::uint64_t> fileSizeLimit = {});

}  // namespace corvane::vr::test
