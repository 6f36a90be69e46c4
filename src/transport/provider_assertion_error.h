#pragma once

#include <stdexcept>
#include <string>

namespace corvane {

// Raised by the provider selection when a provider library lacks one of its entry points.
class ProviderAssertionError : public std::runtime_error {
 public:
  ProviderAssertionError(const std::string& source, int line)
      : std::runtime_error("Assertion failure (" + source + ", line " + std::to_string(line) + ")") {}
};

}  // namespace corvane
