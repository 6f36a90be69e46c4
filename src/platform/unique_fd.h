/*
 * Ties a descriptor's life to one object; a move leaves -1 behind, which is not closed.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace corvane {

// Owns a file descriptor and closes it.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    // The temporary takes the new descriptor, swaps it for the old and closes that as it dies.
    if (this != &other) UniqueFd(std::move(other)).Swap(*this);
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  // Only lent: the object still closes it.
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }

 private:
  void Swap(UniqueFd& other) noexcept { std::swap(fd_, other.fd_); }

  int fd_ = -1;
};

}  // namespace corvane
