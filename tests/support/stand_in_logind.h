#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <systemd/sd-bus.h>

namespace corvane::test {

// Plays logind's part on a private bus: owns org.freedesktop.login1 and answers
// Manager.Inhibit with the write end of a pipe, as logind answers with a FIFO's. Whether the
// taker still holds the lock shows on the read end, kept here.
class StandInLogind {
 public:
  struct Call {
    std::string what, who, why, mode;
  };

  // Throws std::runtime_error when it cannot join the bus or own the name.
  explicit StandInLogind(const std::string& busAddress);
  ~StandInLogind();
  StandInLogind(const StandInLogind&) = delete;
  StandInLogind& operator=(const StandInLogind&) = delete;

  std::vector<Call> Calls() const;
  // Whether some copy of the descriptor handed out by the call is still open.
  bool Held(std::size_t call) const;
  // Waits (a safety limit of `timeoutMs`) until every copy of it is closed; whether they are.
  bool WaitUntilReleased(std::size_t call, int timeoutMs = 10000) const;

 private:
  static int Answer(sd_bus_message* message, void* self, sd_bus_error* error);
  int Inhibit(sd_bus_message* message);
  void Serve();

  sd_bus* bus_ = nullptr;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  std::vector<Call> calls_;
  std::vector<int> readEnds_;
  std::thread server_;
};

}  // namespace corvane::test
