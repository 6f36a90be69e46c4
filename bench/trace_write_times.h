#pragma once

// When the WRITE (10) commands of a burn to the virtual recorder finished, seen from its trace.
//
// The trace lines carry no time, so the trace file is a FIFO that this object reads as the lines
// come: with `trace_flush = yes` the recorder writes each line as its command finishes. The
// reader looks every millisecond, which bounds the error of each time; any program on the
// recorder pays the same for its lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "spawned_process.h"

namespace corvane::bench {

struct WriteTimes {
  long writes = 0;  // WRITE (10) commands answered GOOD
  long failedWrites = 0;
  std::int64_t bytes = 0;   // their data
  double firstSeconds = 0;  // MonotonicSeconds() when the first one's line arrived
  double lastSeconds = 0;   // ... and the last one's

  double StreamingSeconds() const { return lastSeconds - firstSeconds; }
};

class TraceWriteTimes {
 public:
  // Makes the FIFO at `fifo` (which must not exist) and starts reading it.
  explicit TraceWriteTimes(std::filesystem::path fifo) : path_(std::move(fifo)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) return;
    readEnd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Held until Finish: without a writer a read would report the end before the program came.
    heldWriteEnd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (readEnd_ >= 0 && heldWriteEnd_ >= 0) reader_ = std::thread([this] { Read(); });
  }
  ~TraceWriteTimes() {
    Finish();
    if (readEnd_ >= 0) ::close(readEnd_);
    ::unlink(path_.c_str());
  }
  TraceWriteTimes(const TraceWriteTimes&) = delete;
  TraceWriteTimes& operator=(const TraceWriteTimes&) = delete;

  bool Reading() const { return reader_.joinable(); }

  // Once every program that wrote to the FIFO has ended: reads what is left, then the figures.
  WriteTimes Finish() {
    if (heldWriteEnd_ >= 0) {
      ::close(heldWriteEnd_);
      heldWriteEnd_ = -1;
    }
    if (reader_.joinable()) reader_.join();
    return times_;
  }

 private:
  void Read() {
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(readEnd_, chunk, sizeof chunk);
      if (n > 0) {
        Take(std::string_view(chunk, static_cast<std::size_t>(n)), MonotonicSeconds());
      } else if (n == 0) {
        return;  // every writer has closed it
      } else if (errno == EAGAIN) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else if (errno != EINTR) {
        return;
      }
    }
  }

  void Take(std::string_view text, double seconds) {
    for (std::size_t newline; (newline = text.find('\n')) != std::string_view::npos;) {
      partial_.append(text.substr(0, newline));
      Line(partial_, seconds);
      partial_.clear();
      text.remove_prefix(newline + 1);
    }
    partial_.append(text);
  }

  // "target 0 | 2A 00 ... | 61152 | 00": target, CDB, data length, status.
  void Line(std::string_view line, double seconds) {
    const std::size_t cdb = line.find(" | ");
    if (cdb == std::string_view::npos || line.substr(cdb + 3, 3) != "2A ") return;
    const std::size_t length = line.find(" | ", cdb + 3);
    const std::size_t status = line.find(" | ", length == std::string_view::npos ? line.size() : length + 3);
    if (status == std::string_view::npos) return;
    if (line.substr(status + 3, 2) != "00" || line.size() != status + 5) {
      ++times_.failedWrites;
      return;
    }
    if (times_.writes++ == 0) times_.firstSeconds = seconds;
    times_.lastSeconds = seconds;
    times_.bytes +=
        std::strtoll(std::string(line.substr(length + 3, status - length - 3)).c_str(), nullptr, 10);
  }

  const std::filesystem::path path_;
  int readEnd_ = -1;
  int heldWriteEnd_ = -1;
  std::string partial_;  // reader only
  WriteTimes times_;     // the reader's until it is joined
  std::thread reader_;
};

}  // namespace corvane::bench
