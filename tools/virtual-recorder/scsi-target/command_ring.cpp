#include "command_ring.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

#include "data_out_opcodes.h"
#include "ring_layout.h"
#include "scsi_status.h"

namespace corvane::vr::tcmu {
namespace {

static_assert(kFixedSenseLength <= kTcmuSenseLength);
static_assert(std::atomic_ref<std::uint32_t>::required_alignment <= alignof(std::uint32_t));

constexpr std::uint8_t kTaskAborted = 0x40;

template <typename T>
T Load(const std::uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename T>
void Store(std::uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

// The shared counters: the kernel moves the head, the handler the tail.
std::atomic_ref<std::uint32_t> Counter(std::span<std::uint8_t> region, std::size_t offset) {
  return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(region.data() + offset));
}

// As the SCSI midlayer sizes a CDB from its operation code's group; 0 when the bytes that say
// it run past `available`.
std::size_t CdbLength(const std::uint8_t* cdb, std::size_t available) {
  static constexpr std::size_t kByGroup[] = {6, 10, 10, 12, 16, 12, 10, 10};
  if (available == 0) return 0;
  if (cdb[0] != 0x7F) return kByGroup[cdb[0] >> 5];
  return available > 7 ? 8u + cdb[7] : 0;
}

bool Inside(std::span<std::uint8_t> region, std::uint64_t offset, std::uint64_t length) {
  return offset <= region.size() && length <= region.size() - offset;
}

}  // namespace

CommandRing::CommandRing(std::span<std::uint8_t> region) : region_(region) {}

bool CommandRing::Valid() const {
  if (region_.size() < kTcmuMailboxLength) return false;
  const std::uint8_t* mailbox = region_.data();
  const auto offset = Load<std::uint32_t>(mailbox + kTcmuMailboxRingOffset);
  const auto size = Load<std::uint32_t>(mailbox + kTcmuMailboxRingSize);
  return Load<std::uint16_t>(mailbox + 0) == kTcmuMailboxVersion &&
         offset >= kTcmuMailboxLength && size >= kTcmuEntryMinimumLength && Inside(region_, offset, size) &&
         reinterpret_cast<std::uintptr_t>(mailbox) % alignof(std::uint32_t) == 0;
}

std::size_t CommandRing::ServePending(const Handler& handler) {
  if (broken_ || !Valid()) return 0;
  const std::uint8_t* mailbox = region_.data();
  const auto ringOffset = Load<std::uint32_t>(mailbox + kTcmuMailboxRingOffset);
  const auto ringSize = Load<std::uint32_t>(mailbox + kTcmuMailboxRingSize);
  auto tail = Counter(region_, kTcmuMailboxTail);
  const auto head = Counter(region_, kTcmuMailboxHead).load(std::memory_order_acquire);
  std::size_t answered = 0;
  for (std::uint32_t at = tail.load(std::memory_order_relaxed); at != head;) {
    if (at >= ringSize || head >= ringSize || ringSize - at < kTcmuEntryHeaderLength) {
      broken_ = true;
      break;
    }
    std::uint8_t* entry = region_.data() + ringOffset + at;
    const auto lengthAndOp = Load<std::uint32_t>(entry + kTcmuEntryLengthAndOp);
    const std::uint32_t length = lengthAndOp & ~std::uint32_t{kTcmuKindMask};
    if (length == 0 || length > ringSize - at) {
      broken_ = true;
      break;
    }
    switch (lengthAndOp & kTcmuKindMask) {
      case kTcmuKindPad:
        break;
      case kTcmuKindTaskManagement:
        // Every command is answered before the next is read: there is nothing left to abort.
        break;
      case kTcmuKindCommand:
        if (!ServeCommand(ringOffset + at, length, handler)) {
          broken_ = true;
          return answered;
        }
        ++answered;
        break;
      default:
        entry[kTcmuEntryUserFlags] |= kTcmuUserFlagUnknownKind;
        break;
    }
    at = (at + length) % ringSize;
    tail.store(at, std::memory_order_release);
  }
  return answered;
}

bool CommandRing::ServeCommand(std::size_t at, std::uint32_t length, const Handler& handler) {
  std::uint8_t* entry = region_.data() + at;
  if (length < kTcmuRequestIov) return false;
  const auto iovCount = Load<std::uint32_t>(entry + kTcmuRequestIovCount);
  const auto bidiCount = Load<std::uint32_t>(entry + kTcmuRequestBidiIovCount);
  const auto cdbOffset = Load<std::uint64_t>(entry + kTcmuRequestCdbOffset);
  const std::uint64_t vectors = std::uint64_t{iovCount} + bidiCount;
  if (vectors > (length - kTcmuRequestIov) / kTcmuIovLength) return false;

  // The request is read whole before the answer overwrites it (they share the entry).
  struct Piece {
    std::uint64_t offset;
    std::uint64_t length;
  };
  std::vector<Piece> pieces;
  std::uint64_t dataLength = 0;
  for (std::uint32_t i = 0; i < iovCount; ++i) {
    const std::uint8_t* vector = entry + kTcmuRequestIov + i * kTcmuIovLength;
    const Piece piece{Load<std::uint64_t>(vector + 0),
                      Load<std::uint64_t>(vector + kTcmuIovLengthField)};
    if (!Inside(region_, piece.offset, piece.length)) return false;
    pieces.push_back(piece);
    dataLength += piece.length;
  }
  if (cdbOffset >= region_.size()) return false;
  const std::size_t cdbLength = CdbLength(region_.data() + cdbOffset, region_.size() - cdbOffset);
  if (cdbLength == 0 || !Inside(region_, cdbOffset, cdbLength)) return false;
  const std::vector<std::uint8_t> cdb(region_.data() + cdbOffset, region_.data() + cdbOffset + cdbLength);

  const DataDirection direction = dataLength == 0            ? DataDirection::kNone
                                  : CarriesDataOut(cdb[0])   ? DataDirection::kOut
                                                             : DataDirection::kIn;
  std::vector<std::uint8_t> data(dataLength);
  if (direction == DataDirection::kOut) {
    auto into = data.begin();
    for (const Piece& piece : pieces) {
      into = std::copy_n(region_.data() + piece.offset, piece.length, into);
    }
  }
  const CommandResult result = handler({cdb, direction, data});
  if (direction == DataDirection::kIn) {
    auto from = data.cbegin();
    for (const Piece& piece : pieces) {
      std::copy_n(from, piece.length, region_.data() + piece.offset);
      from += static_cast<std::ptrdiff_t>(piece.length);
    }
  }

  std::uint8_t status = result.timedOut ? kTaskAborted : static_cast<std::uint8_t>(result.status);
  entry[kTcmuResponseStatus] = status;
  std::memset(entry + kTcmuResponseSense, 0, kTcmuSenseLength);
  if (result.status == ScsiStatus::kCheckCondition && !result.timedOut && !result.noSense) {
    std::copy(result.sense.begin(), result.sense.end(), entry + kTcmuResponseSense);
  }
  const auto flags = Load<std::uint16_t>(region_.data() + kTcmuMailboxFlags);
  if (direction == DataDirection::kIn && (flags & kTcmuCapReadLength) != 0) {
    const std::uint64_t read = dataLength - std::min<std::uint64_t>(result.residual, dataLength);
    Store<std::uint32_t>(entry + kTcmuResponseReadLength, static_cast<std::uint32_t>(read));
    entry[kTcmuEntryUserFlags] |= kTcmuUserFlagReadLength;
  }
  return true;
}

}  // namespace corvane::vr::tcmu
