/*
 * Maps bulk transfers and halts onto plain reads and writes of the two endpoint files.
 */
#include "function_fs_pipes.h"

#include <unistd.h>

namespace corvane::vr::usb {

std::optional<std::size_t> FunctionFsPipes::Receive(std::span<std::uint8_t> into) {
  const ssize_t got = ::read(out_.Get(), into.data(), into.size());
  // A transfer of zero bytes is still a result, 0; only an error gives an empty optional.
  if (got < 0) return std::nullopt;
  return static_cast<std::size_t>(got);
}

bool FunctionFsPipes::Send(std::span<const std::uint8_t> data) {
  const ssize_t sent = ::write(in_.Get(), data.data(), data.size());
  // A short write counts as a failure, just like an error.
  return sent == static_cast<ssize_t>(data.size());
}

void FunctionFsPipes::HaltIn() {
  std::uint8_t unused = 0;
  [[maybe_unused]] const ssize_t halted = ::read(in_.Get(), &unused, 0);
}

void FunctionFsPipes::HaltOut() {
  const std::uint8_t unused = 0;
  [[maybe_unused]] const ssize_t halted = ::write(out_.Get(), &unused, 0);
}

}  // namespace corvane::vr::usb
