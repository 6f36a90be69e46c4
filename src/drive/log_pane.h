#pragma once

#include <string>

namespace corvane {

// Where the drive object's log lines are shown. The application implements it; an
// implementation must accept calls from any thread (it hands them to its own).
class LogPane {
 public:
  virtual ~LogPane() = default;
  virtual void AppendLine(const std::string& line) = 0;
};

}  // namespace corvane
