#include "platform/logind_sleep_inhibitor.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <system_error>

namespace corvane::platform {
namespace {

constexpr std::uint64_t kAnswerTimeoutMicroseconds = 5'000'000;

// The log's texts are upper case.
std::string SystemText(int error) {
  std::string text = std::generic_category().message(error);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

class BusError {
 public:
  BusError() = default;
  ~BusError() { sd_bus_error_free(&error_); }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;

  sd_bus_error* get() { return &error_; }
  // The bus's name of the error, or the system's text of `code` when the bus gave none.
  std::string Name(int code) const { return error_.name != nullptr ? std::string(error_.name) : SystemText(-code); }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

}  // namespace

SleepInhibition LogindSleepInhibitor::HoldOffSleep(const std::string& why, std::string& failure) {
  sd_bus* opened = nullptr;
  if (const int code = sd_bus_open_system(&opened); code < 0) {
    failure = "NO SYSTEM BUS (" + SystemText(-code) + ")";
    return {};
  }
  const std::unique_ptr<sd_bus, BusCloser> bus(opened);
  // logind answers at once; a bus that hangs must not hold the job's start for sd-bus's 25 s.
  sd_bus_set_method_call_timeout(bus.get(), kAnswerTimeoutMicroseconds);

  BusError error;
  sd_bus_message* answered = nullptr;
  const int code = sd_bus_call_method(bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "Inhibit", error.get(), &answered,
                                      "ssss", kWhat, kWho, why.c_str(), kMode);
  const std::unique_ptr<sd_bus_message, MessageUnref> reply(answered);
  if (code < 0) {
    failure = "NO INHIBITOR LOCK FROM LOGIND (" + error.Name(code) + ")";
    return {};
  }
  int lent = -1;
  if (const int read = sd_bus_message_read(reply.get(), "h", &lent); read < 0) {
    failure = "NO INHIBITOR LOCK FROM LOGIND (" + SystemText(-read) + ")";
    return {};
  }
  // The reply owns the descriptor it carries: keep a copy of our own.
  const int own = ::fcntl(lent, F_DUPFD_CLOEXEC, 3);
  if (own < 0) {
    failure = "NO INHIBITOR LOCK FROM LOGIND (" + SystemText(errno) + ")";
    return {};
  }
  return SleepInhibition(own);
}

SleepInhibitor& SystemSleepInhibitor() {
  static LogindSleepInhibitor inhibitor;
  return inhibitor;
}

}  // namespace corvane::platform
