#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvane::fuzz {

// Reads the fuzzer's bytes front to back as the fields a target needs. Past the end every field
// reads as zeros, so that any input, however short, means something.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  bool Empty() const { return next_ >= bytes_.size(); }
  std::size_t Remaining() const { return bytes_.size() - next_; }

  std::uint8_t Byte() { return Empty() ? 0 : bytes_[next_++]; }
  std::uint16_t Word() {  // little-endian, as libFuzzer's mutations of lengths work best
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }
  std::uint32_t Long() {
    const std::uint32_t low = Word();
    return low | (std::uint32_t{Word()} << 16);
  }

  // Up to count bytes; fewer when the input ends first.
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    const std::size_t taken = std::min(count, Remaining());
    std::vector<std::uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(next_),
                                  bytes_.begin() + static_cast<std::ptrdiff_t>(next_ + taken));
    next_ += taken;
    return out;
  }
  std::string Text(std::size_t count) {
    const std::vector<std::uint8_t> raw = Bytes(count);
    return std::string(raw.begin(), raw.end());
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

}  // namespace corvane::fuzz
