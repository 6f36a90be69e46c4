/*
 * Opens the trace in append mode, so earlier lines stay, and writes each line with its newline
 * under one lock.
 */
#include "trace_file.h"

namespace corvane::vr {

TraceFile::TraceFile(const std::filesystem::path& path, bool flushEachLine)
    : flushEachLine_(flushEachLine), out_(path, std::ios::app) {}

void TraceFile::Append(std::string_view line) {
  const std::lock_guard lock(mutex_);
  out_ << line << '\n';
  if (flushEachLine_) out_.flush();
}

}  // namespace corvane::vr
