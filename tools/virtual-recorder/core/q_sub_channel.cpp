/*
 * Converts between a track position and the Q sub-channel bytes that describe it. OnDisc starts
 * from the position At finds and, in certain blocks, turns it into a catalog or ISRC frame; Bytes
 * encodes the result, and Formatted and RawPw wrap those 12 bytes in the two layouts a reader may
 * ask for. FromSubChannel goes the other way but reads just control, ADR, track and index, leaving
 * the times and the CRC aside.
 */
#include "q_sub_channel.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "cd_sector.h"
#include "platform/byte_order.h"
#include "sub_channel_crc.h"

namespace corvane::vr {

namespace {

constexpr std::size_t kFormattedLength = 16;
constexpr std::size_t kPackedLength = 96;
constexpr int kQBit = 6;
constexpr int kPBit = 7;
constexpr int kAdrCatalog = 2;
constexpr int kAdrIsrc = 3;
// Where in each hundred blocks (counted from 00:00:00) the catalog number and the ISRC stand.
constexpr int kCatalogSlot = 50;
constexpr int kIsrcSlot = 90;

// ISRC characters in six bits: '0'-'9' as 00h-09h, 'A'-'Z' as 11h-2Ah.
std::uint8_t IsrcSixBits(char c) {
  return static_cast<std::uint8_t>(c >= 'A' ? c - 'A' + 0x11 : c - '0');
}

// Writes `count` bits of `value` from bit `at` on, most significant first.
void PutBits(std::array<std::uint8_t, 12>& q, std::size_t& at, unsigned value, int count) {
  for (int bit = count - 1; bit >= 0; --bit, ++at) {
    // Bits are set but not cleared, so the array must start out as zeros.
    if ((value >> bit & 1) != 0) q[at / 8] = static_cast<std::uint8_t>(q[at / 8] | 0x80 >> (at % 8));
  }
}

std::uint16_t QCrc(std::span<const std::uint8_t> bytes) {
  return SubChannelCrc(bytes);
}

std::optional<int> FromBcd(std::uint8_t value) {
  const int high = value >> 4;
  const int low = value & 0x0F;
  // Both nibbles must be decimal digits: 42h gives 42, while 1Ah is refused.
  if (high > 9 || low > 9) return std::nullopt;
  return high * 10 + low;
}

}  // namespace

std::optional<QSubChannel> QSubChannel::FromSubChannel(std::span<const std::uint8_t> subChannel) {
  std::array<std::uint8_t, 3> q{};  // control/ADR, track, index
  if (subChannel.size() == kFormattedLength) {
    std::copy_n(subChannel.begin(), q.size(), q.begin());
  } else if (subChannel.size() == kPackedLength) {
    // Each byte holds one bit of Q, most significant first, so the first 24 bytes yield the three
    // bytes needed.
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
  // Other frames carry code digits where track and index would stand, so they return before the
  // BCD check with both left at 0.
  if (!result.IsPosition()) return result;
  // AAh is not BCD and must be recognised before FromBcd would refuse it.
  const auto track = q[1] == kLeadOutTrack ? std::optional<int>(kLeadOutTrack) : FromBcd(q[1]);
  const auto index = FromBcd(q[2]);
  if (!track || !index) return std::nullopt;
  result.track = *track;
  result.index = *index;
  return result;
}

QSubChannel QSubChannel::At(const RecordedTrack& track, std::int32_t address) {
  QSubChannel q;
  q.control = track.control;
  q.adr = 1;
  q.track = track.number;
  q.index = track.indexes.empty() ? 1 : track.indexes.front().number;
  for (const auto& point : track.indexes) {
    // The last point at or before the address wins, so the indexes must be in ascending order. An
    // address before them all keeps the first index.
    if (point.address <= address) q.index = point.number;
  }
  q.relative = address - track.start;
  q.absolute = address;
  return q;
}

QSubChannel QSubChannel::OnDisc(const RecordedTrack& track, std::int32_t address, const std::string& catalog) {
  QSubChannel q = At(track, address);
  // LBA 0 is block 150 from 00:00:00, so it falls in slot 50 and carries the catalog number; LBA
  // 40 is block 190, slot 90, and carries the ISRC.
  const std::int32_t slot = (address + 150) % 100;
  if (!catalog.empty() && slot == kCatalogSlot) {
    q.adr = kAdrCatalog;
    q.code = catalog;
  } else if (!track.isrc.empty() && address >= track.start && slot == kIsrcSlot) {
    q.adr = kAdrIsrc;
    q.code = track.isrc;
  }
  return q;
}

std::array<std::uint8_t, 12> QSubChannel::Bytes() const {
  std::array<std::uint8_t, 12> q{};
  q[0] = static_cast<std::uint8_t>(control << 4 | adr);
  if (adr == kAdrCatalog || adr == kAdrIsrc) {
    // 13 BCD digits, or five 6-bit characters, two zero bits and seven BCD digits; zeros up to
    // the absolute frame.
    std::size_t at = 8;
    for (std::size_t i = 0; i < code.size(); ++i) {
      if (adr == kAdrIsrc && i < 5) {
        PutBits(q, at, IsrcSixBits(code[i]), 6);
        // Five characters end at bit 38; skipping two bits puts the first digit at bit 40, the
        // start of byte 5. The seven digits end at bit 68, clear of the frame in byte 9.
        if (i == 4) at += 2;
      } else {
        PutBits(q, at, static_cast<unsigned>(code[i] - '0'), 4);
      }
    }
    q[9] = ToBcd((absolute + 150) % 75);
    // The CRC covers the ten bytes before it, so it is written last.
    byte_order::WriteBE16(&q[10], QCrc(std::span(q).first(10)));
    return q;
  }
  q[1] = track == kLeadOutTrack ? std::uint8_t{kLeadOutTrack} : ToBcd(track);
  q[2] = ToBcd(index);
  WriteBcdMsf(&q[3], std::abs(relative));  // counts down to index 1 through the pregap
  WriteBcdMsf(&q[7], absolute + 150);
  byte_order::WriteBE16(&q[10], QCrc(std::span(q).first(10)));
  return q;
}

std::array<std::uint8_t, 16> QSubChannel::Formatted() const {
  std::array<std::uint8_t, 16> formatted{};
  const auto q = Bytes();
  std::copy(q.begin(), q.end(), formatted.begin());
  return formatted;
}

std::array<std::uint8_t, 96> QSubChannel::RawPw() const {
  std::array<std::uint8_t, 96> raw{};
  const auto q = Bytes();
  // P is the same in all 96 bytes. It comes from the index, which OnDisc also keeps for catalog
  // and ISRC frames.
  const auto pause = static_cast<std::uint8_t>(index == 0 ? 1 << kPBit : 0);
  for (std::size_t bit = 0; bit < raw.size(); ++bit) {
    const auto qBit = static_cast<std::uint8_t>((q[bit / 8] >> (7 - bit % 8)) & 1);
    raw[bit] = static_cast<std::uint8_t>(pause | qBit << kQBit);
  }
  return raw;
}

}  // namespace corvane::vr
