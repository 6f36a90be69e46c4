// The SCSI target route's command ring, in ordinary memory laid out as target_core_user lays out
// its shared region: entries read from the tail to the head, padding and the wrap to the ring's
// start, data through the iovecs both ways, status, sense and the length read, and entries that
// break the rules stopping the serving.
#include <cstring>
#include <optional>

#include "command_ring.h"
#include "data_out_opcodes.h"
#include "recorder_fixture.h"
#include "ring_layout.h"

namespace corvane::vr::test {
namespace {

using tcmu::CommandRing;

// The region is laid out as mailbox, ring and data area, one directly after the other. The ring is
// small, so a few entries reach its end.
constexpr std::uint32_t kRingOffset = kTcmuMailboxLength;
constexpr std::uint32_t kRingSize = 1024;
constexpr std::uint64_t kDataOffset = kRingOffset + kRingSize;

// One iovec as the ring carries it: the offset counts from the start of the region and is not an
// address in the process.
struct Piece {
  std::uint64_t offset;
  std::uint64_t length;
};

// The kernel's side of the ring: puts entries at the head as target_core_user does.
class KernelSide {
 public:
  // 8192 words give 64 KiB, all zero, so head and tail start at 0 and the ring is empty.
  explicit KernelSide(std::uint16_t flags = kTcmuCapReadLength) : words_(8192) {
    Put<std::uint16_t>(0, kTcmuMailboxVersion);
    Put<std::uint16_t>(kTcmuMailboxFlags, flags);
    Put<std::uint32_t>(kTcmuMailboxRingOffset, kRingOffset);
    Put<std::uint32_t>(kTcmuMailboxRingSize, kRingSize);
  }

  std::span<std::uint8_t> Region() { return {reinterpret_cast<std::uint8_t*>(words_.data()), words_.size() * 8}; }
  std::uint32_t Head() const { return Get<std::uint32_t>(kTcmuMailboxHead); }
  std::uint32_t Tail() const { return Get<std::uint32_t>(kTcmuMailboxTail); }
  // Starts an empty ring at `at`, as after earlier commands.
  void MoveTo(std::uint32_t at) {
    // Equal head and tail mean an empty ring; `at` is an offset within the ring, not within the
    // region.
    Put<std::uint32_t>(kTcmuMailboxHead, at);
    Put<std::uint32_t>(kTcmuMailboxTail, at);
  }

  // A command with its CDB after the iovecs; padding first where it would not fit before the
  // ring's end. The entry's offset in the region.
  std::size_t PutCommand(const std::vector<std::uint8_t>& cdb, const std::vector<Piece>& pieces) {
    const std::uint32_t cdbAt = kTcmuRequestIov + static_cast<std::uint32_t>(pieces.size()) * kTcmuIovLength;
    // Rounded up to a multiple of 8, for example 90 to 96, which leaves the low three bits free
    // for the entry's kind.
    const std::uint32_t length =
        std::max<std::uint32_t>(kTcmuEntryMinimumLength, (cdbAt + static_cast<std::uint32_t>(cdb.size()) + 7) & ~7u);
    // An entry may not run across the ring's end. With the head at 960 only 64 bytes are left, so
    // a longer command gets a 64-byte pad there and starts at 0.
    if (kRingSize - Head() < length) PutEntry(kTcmuKindPad, kRingSize - Head());
    const std::size_t entry = kRingOffset + Head();
    // The body is written before PutEntry is called, since that moves the head and so hands the
    // entry over to the serving side.
    Put<std::uint32_t>(entry + kTcmuRequestIovCount, static_cast<std::uint32_t>(pieces.size()));
    Put<std::uint32_t>(entry + kTcmuRequestBidiIovCount, 0);
    Put<std::uint64_t>(entry + kTcmuRequestCdbOffset, entry + cdbAt);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      Put<std::uint64_t>(entry + kTcmuRequestIov + i * kTcmuIovLength, pieces[i].offset);
      Put<std::uint64_t>(entry + kTcmuRequestIov + i * kTcmuIovLength + kTcmuIovLengthField, pieces[i].length);
    }
    std::memcpy(Region().data() + entry + cdbAt, cdb.data(), cdb.size());
    PutEntry(kTcmuKindCommand, length);
    return entry;
  }
  // An entry of this kind and length at the head (its body already written); moves the head.
  void PutEntry(std::uint32_t kind, std::uint32_t length) {
    // Length and kind share one word, so the length has to be a multiple of 8. Unserved entries
    // must stay below 1024 bytes in total: a head that catches up with the tail reads as an empty
    // ring.
    Put<std::uint32_t>(kRingOffset + Head() + kTcmuEntryLengthAndOp, length | kind);
    Put<std::uint32_t>(kTcmuMailboxHead, (Head() + length) % kRingSize);
  }

  std::uint8_t Status(std::size_t entry) const { return Get<std::uint8_t>(entry + kTcmuResponseStatus); }
  std::uint8_t UserFlags(std::size_t entry) const { return Get<std::uint8_t>(entry + kTcmuEntryUserFlags); }
  std::uint32_t ReadLength(std::size_t entry) const { return Get<std::uint32_t>(entry + kTcmuResponseReadLength); }
  std::uint8_t SenseByte(std::size_t entry, std::size_t i) const {
    return Get<std::uint8_t>(entry + kTcmuResponseSense + i);
  }
  std::vector<std::uint8_t> Bytes(std::uint64_t offset, std::size_t length) {
    return {Region().data() + offset, Region().data() + offset + length};
  }
  void Fill(std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    std::memcpy(Region().data() + offset, bytes.data(), bytes.size());
  }

  // Copied as bytes, so a field may lie at any offset and have any width without needing an
  // aligned pointer.
  template <typename T>
  void Put(std::size_t offset, T value) {
    std::memcpy(reinterpret_cast<std::uint8_t*>(words_.data()) + offset, &value, sizeof value);
  }
  template <typename T>
  T Get(std::size_t offset) const {
    T value;
    std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(words_.data()) + offset, sizeof value);
    return value;
  }

 private:
  std::vector<std::uint64_t> words_;  // 8-byte aligned, as a mapping is
};

// What the handler saw of each command, and what it answers.
struct Seen {
  std::vector<std::uint8_t> cdb;
  DataDirection direction;
  std::vector<std::uint8_t> data;
};

class CommandRingTest : public RecorderFixture {
 protected:
  // Gives a handler that notes each command and then returns `answer`. It copies as much of
  // `dataIn` as the command has room for, whatever the direction, so for data to the drive it
  // overwrites the block's data after noting it.
  CommandRing::Handler Recording(CommandResult answer = {}, std::vector<std::uint8_t> dataIn = {}) {
    return [this, answer, dataIn](const CommandBlock& block) {
      seen.push_back({{block.cdb.begin(), block.cdb.end()}, block.direction, {block.data.begin(), block.data.end()}});
      std::copy_n(dataIn.begin(), std::min(dataIn.size(), block.data.size()), block.data.begin());
      return answer;
    };
  }
  std::vector<Seen> seen;
};

TEST_F(CommandRingTest, TheRecorderAnswersInquiryThroughTwoIovecs) {
  Make();
  KernelSide kernel;
  // The 36 bytes are split into 8 and 28 with the first part at the higher offset, so an answer
  // stored in address order would be noticed.
  const std::size_t entry = kernel.PutCommand({0x12, 0, 0, 0, 36, 0}, {{kDataOffset + 4096, 8}, {kDataOffset, 28}});
  CommandRing ring(kernel.Region());
  ASSERT_TRUE(ring.Valid());
  EXPECT_EQ(ring.ServePending([this](const CommandBlock& block) { return recorder_->Execute(block); }), 1u);
  EXPECT_EQ(kernel.Status(entry), 0x00);
  EXPECT_EQ(kernel.Bytes(kDataOffset + 4096, 1), std::vector<std::uint8_t>{0x05}) << "peripheral type: CD/DVD";
  const auto product = kernel.Bytes(kDataOffset + 16 - 8, 16);  // bytes 16-31 of the answer
  EXPECT_EQ(std::string(product.begin(), product.end()).substr(0, 8), config_.product.substr(0, 8));
  EXPECT_EQ(kernel.Tail(), kernel.Head());
  EXPECT_FALSE(ring.Broken());
}

TEST_F(CommandRingTest, DataOutIsGatheredAndDataInScatteredInIovecOrder) {
  // The entry does not say which way its data goes, so the ring has to tell from the command
  // block; each case names the direction expected.
  const struct {
    std::vector<std::uint8_t> cdb;
    DataDirection direction;
  } cases[] = {
      {{0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, DataDirection::kOut},  // WRITE (10)
      {{0x5D, 0, 0, 0, 0, 0, 0, 0, 6, 0}, DataDirection::kOut},  // SEND CUE SHEET
      {{0x55, 0x10, 0, 0, 0, 0, 0, 0, 6, 0}, DataDirection::kOut},  // MODE SELECT (10)
      {{0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, DataDirection::kIn},   // READ (10)
      {{0x51, 0, 0, 0, 0, 0, 0, 0, 6, 0}, DataDirection::kIn},   // READ DISC INFORMATION
  };
  for (const auto& c : cases) {
    seen.clear();
    KernelSide kernel;
    kernel.Fill(kDataOffset + 100, {1, 2, 3});
    kernel.Fill(kDataOffset, {4, 5, 6});
    // The iovecs name the higher offset first. Gathered in address order the data would be 4, 5,
    // 6, 1, 2, 3.
    const std::size_t entry = kernel.PutCommand(c.cdb, {{kDataOffset + 100, 3}, {kDataOffset, 3}});
    CommandRing ring(kernel.Region());
    ASSERT_EQ(ring.ServePending(Recording({}, {9, 8, 7, 6, 5, 4})), 1u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].cdb, c.cdb);
    EXPECT_EQ(seen[0].direction, c.direction) << int(c.cdb[0]);
    // The handler has written 9, 8, 7 and so on into its block in both directions. For data to the
    // drive none of that may get back to the region, and no read length is reported.
    if (c.direction == DataDirection::kOut) {
      EXPECT_EQ(seen[0].data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
      EXPECT_EQ(kernel.Bytes(kDataOffset + 100, 3), (std::vector<std::uint8_t>{1, 2, 3})) << "left as sent";
      EXPECT_EQ(kernel.UserFlags(entry) & kTcmuUserFlagReadLength, 0);
    } else {
      EXPECT_EQ(kernel.Bytes(kDataOffset + 100, 3), (std::vector<std::uint8_t>{9, 8, 7}));
      EXPECT_EQ(kernel.Bytes(kDataOffset, 3), (std::vector<std::uint8_t>{6, 5, 4}));
    }
  }
}

TEST_F(CommandRingTest, ACommandWithoutDataHasNoDirection) {
  KernelSide kernel;
  // With no iovecs there is no data to give a direction. Nor does the entry carry the CDB's
  // length: the 6 has to be worked out from operation code 0x00.
  kernel.PutCommand({0x00, 0, 0, 0, 0, 0}, {});
  CommandRing ring(kernel.Region());
  ASSERT_EQ(ring.ServePending(Recording()), 1u);
  EXPECT_EQ(seen.at(0).direction, DataDirection::kNone);
  EXPECT_TRUE(seen[0].data.empty());
  EXPECT_EQ(seen[0].cdb.size(), 6u);
}

TEST_F(CommandRingTest, StatusSenseAndTheLengthRead) {
  CommandResult refused;
  refused.status = ScsiStatus::kCheckCondition;
  refused.sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00, 0, 0, 0, 0};
  refused.residual = 12;
  CommandResult shortRead;
  shortRead.residual = 12;
  CommandResult busy;
  busy.status = ScsiStatus::kBusy;
  CommandResult neverAnswered;
  // A command that timed out is answered with 0x40 in place of the status set here, and its sense
  // must not appear in the entry.
  neverAnswered.status = ScsiStatus::kCheckCondition;
  neverAnswered.timedOut = true;
  neverAnswered.sense = refused.sense;
  neverAnswered.residual = 16;
  // The length read is the 16 bytes asked for less the residual: 16 - 12 = 4, 16 - 0 = 16 for busy
  // and 16 - 16 = 0. It is left out when the mailbox does not offer the capability, as in the
  // third case.
  const struct {
    CommandResult answer;
    std::uint16_t mailboxFlags;
    std::uint8_t status;
    std::optional<std::uint32_t> readLength;  // when the entry says it
  } cases[] = {
      {refused, kTcmuCapReadLength, 0x02, 4},
      {shortRead, kTcmuCapReadLength, 0x00, 4},
      {shortRead, 0, 0x00, std::nullopt},
      {busy, kTcmuCapReadLength, 0x08, 16},
      {neverAnswered, kTcmuCapReadLength, 0x40, 0},  // TASK ABORTED, without sense
  };
  for (const auto& c : cases) {
    KernelSide kernel(c.mailboxFlags);
    // The response shares the entry with the request: stale request bytes must not show as sense.
    const std::size_t entry = kernel.PutCommand({0x43, 0, 0, 0, 0, 0, 0, 0, 16, 0}, {{kDataOffset, 16}});
    CommandRing ring(kernel.Region());
    ASSERT_EQ(ring.ServePending(Recording(c.answer)), 1u);
    EXPECT_EQ(kernel.Status(entry), c.status);
    for (std::size_t i = 0; i < kTcmuSenseLength; ++i) {
      // Sense is expected only with CHECK CONDITION (0x02); the bytes after it, up to the field's
      // length, have to be zero.
      const std::uint8_t expected = c.status == 0x02 && i < c.answer.sense.size() ? c.answer.sense[i] : 0;
      ASSERT_EQ(kernel.SenseByte(entry, i), expected) << "sense byte " << i;
    }
    EXPECT_EQ((kernel.UserFlags(entry) & kTcmuUserFlagReadLength) != 0, c.readLength.has_value());
    if (c.readLength) {
      EXPECT_EQ(kernel.ReadLength(entry), *c.readLength);
    }
  }
}

TEST_F(CommandRingTest, PaddingAndTheWrapToTheRingsStart) {
  KernelSide kernel;
  // This puts the head at 1024 - 192 = 832. The first command fits into the 192 bytes left, and
  // the second no longer does.
  kernel.MoveTo(kRingSize - 3 * 8 * 8);  // room for less than one more entry after the first
  const std::size_t first = kernel.PutCommand({0x00, 1, 0, 0, 0, 0}, {});
  const std::size_t second = kernel.PutCommand({0x00, 2, 0, 0, 0, 0}, {});
  const std::size_t third = kernel.PutCommand({0x00, 3, 0, 0, 0, 0}, {});
  ASSERT_EQ(second, kRingOffset) << "the kernel side padded to the end and wrapped";
  CommandRing ring(kernel.Region());
  EXPECT_EQ(ring.ServePending(Recording()), 3u);
  ASSERT_EQ(seen.size(), 3u);
  for (std::uint8_t i = 0; i < 3; ++i) EXPECT_EQ(seen[i].cdb[1], i + 1) << "in the ring's order";
  EXPECT_EQ(kernel.Tail(), kernel.Head());
  EXPECT_EQ(kernel.Tail(), third - kRingOffset + kTcmuEntryMinimumLength);
  EXPECT_EQ(kernel.Status(first), 0x00);
  // Nothing more until the kernel moves the head again.
  EXPECT_EQ(ring.ServePending(Recording()), 0u);
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(CommandRingTest, TaskManagementAndUnknownEntriesAreStepped) {
  KernelSide kernel;
  kernel.PutEntry(kTcmuKindTaskManagement, 32);
  const std::size_t unknown = kRingOffset + kernel.Head();
  kernel.PutEntry(5, 16);
  kernel.PutCommand({0x00, 0, 0, 0, 0, 0}, {});
  CommandRing ring(kernel.Region());
  // Only the command is counted and reaches the handler. The entry of unknown kind is flagged in
  // its own header, and the tail passes all three.
  EXPECT_EQ(ring.ServePending(Recording()), 1u);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_NE(kernel.UserFlags(unknown) & kTcmuUserFlagUnknownKind, 0);
  EXPECT_EQ(kernel.Tail(), kernel.Head());
}

TEST_F(CommandRingTest, AnEntryThatBreaksTheRulesStopsTheServing) {
  const struct {
    const char* what;
    // Damages a good entry, found at this offset in the region, before the ring is built over it.
    std::function<void(KernelSide&, std::size_t entry)> spoil;
  } cases[] = {
      {"an iovec beyond the region", [](KernelSide& k, std::size_t e) { k.Put<std::uint64_t>(e + kTcmuRequestIov, 1u << 30); }},
      {"an iovec longer than the region",
       [](KernelSide& k, std::size_t e) { k.Put<std::uint64_t>(e + kTcmuRequestIov + kTcmuIovLengthField, ~0ull); }},
      {"the CDB beyond the region", [](KernelSide& k, std::size_t e) { k.Put<std::uint64_t>(e + kTcmuRequestCdbOffset, 1u << 30); }},
      {"a variable-length CDB running past the region",
       [](KernelSide& k, std::size_t e) {
         // Operation code 0x7F keeps its length in byte 7 of the CDB. Here only the region's last
         // two bytes, 65534 and 65535, are left, so that byte is already outside.
         const std::uint64_t last = k.Region().size() - 2;
         k.Put<std::uint64_t>(e + kTcmuRequestCdbOffset, last);
         k.Put<std::uint8_t>(last, 0x7F);
       }},
      {"more iovecs than the entry holds", [](KernelSide& k, std::size_t e) { k.Put<std::uint32_t>(e + kTcmuRequestIovCount, 1000); }},
      {"a length of zero", [](KernelSide& k, std::size_t e) { k.Put<std::uint32_t>(e, kTcmuKindCommand); }},
      {"a length past the ring's end", [](KernelSide& k, std::size_t e) { k.Put<std::uint32_t>(e, 2048 | kTcmuKindCommand); }},
  };
  for (const auto& c : cases) {
    seen.clear();
    KernelSide kernel;
    const std::size_t entry = kernel.PutCommand({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {{kDataOffset, 2048}});
    // A good command behind the spoiled one, to show that serving stops there and does not go on
    // to the next.
    kernel.PutCommand({0x00, 0, 0, 0, 0, 0}, {});
    c.spoil(kernel, entry);
    CommandRing ring(kernel.Region());
    EXPECT_EQ(ring.ServePending(Recording()), 0u) << c.what;
    EXPECT_TRUE(ring.Broken()) << c.what;
    EXPECT_TRUE(seen.empty()) << c.what;
    EXPECT_EQ(kernel.Tail(), 0u) << c.what << ": the tail stays before the broken entry";
  }
}

TEST(CommandRingMailbox, OnlyAVersionTwoMailboxWithItsRingInsideIsServed) {
  // A ring of 1 GiB reaches past the 64 KiB region, and a ring offset of 8 falls inside the
  // mailbox.
  const struct {
    std::size_t offset;
    std::uint32_t value;
    bool valid;
  } cases[] = {
      {0, kTcmuMailboxVersion, true},
      {0, 1, false},
      {kTcmuMailboxRingSize, 1u << 30, false},
      {kTcmuMailboxRingOffset, 8, false},
  };
  for (const auto& c : cases) {
    KernelSide kernel;
    // The version is a 16-bit field; a 32-bit write would also change the bytes behind it.
    if (c.offset == 0) {
      kernel.Put<std::uint16_t>(0, static_cast<std::uint16_t>(c.value));
    } else {
      kernel.Put<std::uint32_t>(c.offset, c.value);
    }
    CommandRing ring(kernel.Region());
    EXPECT_EQ(ring.Valid(), c.valid) << c.offset << " " << c.value;
    if (!c.valid) {
      EXPECT_EQ(ring.ServePending([](const CommandBlock&) { return CommandResult{}; }), 0u);
    }
  }
}

TEST(ScsiTargetDataDirection, TheCommandsThatCarryDataToTheDrive) {
  // These send blocks or parameters to the drive, for instance 0x2A WRITE (10) and 0x5D SEND CUE
  // SHEET. The second list reads from it or carries no data, such as 0x28 READ (10) and 0x00.
  for (const std::uint8_t opcode : {0x04, 0x0A, 0x15, 0x2A, 0x2E, 0x54, 0x55, 0x5D, 0xAA, 0xB6, 0xBF}) {
    EXPECT_TRUE(tcmu::CarriesDataOut(opcode)) << int(opcode);
  }
  for (const std::uint8_t opcode : {0x00, 0x03, 0x12, 0x1A, 0x25, 0x28, 0x43, 0x46, 0x4A, 0x51, 0x52, 0x5A, 0x5C,
                                    0xAD, 0xBE}) {
    EXPECT_FALSE(tcmu::CarriesDataOut(opcode)) << int(opcode);
  }
}

}  // namespace
}  // namespace corvane::vr::test
