#include "q_sub_channel.h"

#include <algorithm>
#include <array>

namespace corvane::vr {

namespace {

constexpr std::size_t kFormattedLength = 16;
constexpr std::size_t kPackedLength = 96;
constexpr int kQBit = 6;

// 0x42 gives 42, while 0x4A is refused because its low digit is above 9.
std::optional<int> FromBcd(std::uint8_t value) {
  const int high = value >> 4;
  const int low = value & 0x0F;
  if (high > 9 || low > 9) return std::nullopt;
  return high * 10 + low;
}

}  // namespace

std::optional<QSubChannel> QSubChannel::FromSubChannel(std::span<const std::uint8_t> subChannel) {
  std::array<std::uint8_t, 3> q{};  // control/ADR, track, index
  if (subChannel.size() == kFormattedLength) {
    std::copy_n(subChannel.begin(), q.size(), q.begin());
  } else if (subChannel.size() == kPackedLength) {
    // Each packed byte holds one bit of Q, highest bit first, so the first 24 bytes yield the
    // three bytes needed.
    for (std::size_t bit = 0; bit < q.size() * 8; ++bit) {
      const auto value = static_cast<std::uint8_t>((subChannel[bit] >> kQBit) & 1);
      q[bit / 8] = static_cast<std::uint8_t>(q[bit / 8] | value << (7 - bit % 8));
    }
  } else {
    return std::nullopt;
  }
  QSubChannel result;
  result.control = static_cast<std::uint8_t>(q[0] >> 4);
  result.adr = static_cast<std::uint8_t>(q[0] & 0x0F);
  // Other kinds of Q data have no track and index here, so those fields are left at their
  // defaults.
  if (!result.IsPosition()) return result;
  // The lead-out number is not BCD and has to be tested before the conversion.
  const auto track = q[1] == kLeadOutTrack ? std::optional<int>(kLeadOutTrack) : FromBcd(q[1]);
  const auto index = FromBcd(q[2]);
  if (!track || !index) return std::nullopt;
  result.track = *track;
  result.index = *index;
  return result;
}

}  // namespace corvane::vr
