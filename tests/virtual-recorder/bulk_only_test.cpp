// The recorder behind USB Bulk-Only Transport, with a scripted host on the two bulk pipes: the
// wrappers, the data phase, residues, the sense kept for REQUEST SENSE, halts and phase errors.
#include <deque>

#include "class_request.h"
#include "command_block_wrapper.h"
#include "command_status_wrapper.h"
#include "bulk_only_target.h"
#include "recorder_fixture.h"

namespace corvane::vr::test {
namespace {

using usb::BulkOnlyTarget;
using usb::CommandBlockWrapper;
using usb::CommandStatusWrapper;
using Status = CommandStatusWrapper::Status;

// The host's side: what it sends on bulk-OUT, and what reaches it on bulk-IN, halts included.
class ScriptedHost : public usb::BulkEndpoints {
 public:
  // One thing that happened on bulk-IN. Halts go into the same list as data, with no bytes, so
  // that tests can check their place in the order.
  struct InTransfer {
    std::vector<std::uint8_t> bytes;
    bool halt = false;
  };

  void Queue(std::vector<std::uint8_t> transfer) { out_.push_back(std::move(transfer)); }
  // The tag is raised before use, so host.tag is the tag of the command queued last, which the
  // tests compare with the status wrapper. The command is copied unchecked and must fit the
  // wrapper's array.
  void QueueCommand(std::vector<std::uint8_t> cdb, std::uint32_t length, bool dataIn, std::uint8_t lun = 0) {
    CommandBlockWrapper wrapper;
    wrapper.tag = ++tag;
    wrapper.dataLength = length;
    wrapper.dataIn = dataIn;
    wrapper.lun = lun;
    wrapper.cdbLength = static_cast<std::uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), wrapper.cdb.begin());
    const auto bytes = wrapper.Encode();
    Queue({bytes.begin(), bytes.end()});
  }

  // Hands out at most one queued transfer per call and keeps what did not fit for the next. A
  // transfer of 4704 bytes read with a 4096-byte buffer comes as 4096 and then 608. Nothing queued
  // gives nullopt, not a length of 0.
  std::optional<std::size_t> Receive(std::span<std::uint8_t> into) override {
    if (out_.empty()) return std::nullopt;
    auto& next = out_.front();
    const std::size_t length = std::min(next.size(), into.size());
    std::copy_n(next.begin(), length, into.begin());
    next.erase(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(length));
    if (next.empty()) out_.pop_front();
    return length;
  }
  bool Send(std::span<const std::uint8_t> data) override {
    in.push_back({{data.begin(), data.end()}, false});
    return true;
  }
  void HaltIn() override { in.push_back({{}, true}); }
  void HaltOut() override { outHalted = true; }

  // The status wrapper that closed the last command; fails the test when there is none.
  CommandStatusWrapper LastStatus() const {
    // A halt has no bytes and does not parse, so a command that ended with one fails here too. The
    // empty list is checked first because back() needs an element.
    const auto status = in.empty() ? std::nullopt : CommandStatusWrapper::Parse(in.back().bytes);
    EXPECT_TRUE(status.has_value()) << "no status wrapper came last";
    return status.value_or(CommandStatusWrapper{});
  }

  std::uint32_t tag = 0x1000;
  std::vector<InTransfer> in;
  bool outHalted = false;

 private:
  std::deque<std::vector<std::uint8_t>> out_;
};

// The target refers to the recorder, which exists only after Make(); that is why it is an optional
// filled in the constructor body.
class BulkOnly : public RecorderFixture {
 protected:
  BulkOnly() {
    Make();
    target.emplace(*recorder_, 0x5C);  // READ BUFFER CAPACITY is never answered
  }

  // One command through the target: the transfers that reached the host for it.
  std::vector<ScriptedHost::InTransfer> Serve(BulkOnlyTarget::Outcome expected = BulkOnlyTarget::Outcome::kServed) {
    // Only the bulk-IN record is cleared. Transfers still queued on bulk-OUT stay for the next
    // call, and the returned copy stays valid after it.
    host.in.clear();
    EXPECT_EQ(target->ServeOne(host), expected);
    return host.in;
  }

  ScriptedHost host;
  std::optional<BulkOnlyTarget> target;
};

TEST_F(BulkOnly, WrappersRoundTripAndOnlyValidMeaningfulOnesParse) {
  CommandBlockWrapper wrapper;
  wrapper.tag = 0xA1B2C3D4;
  wrapper.dataLength = 0x00012345;
  wrapper.dataIn = true;
  wrapper.cdbLength = 6;
  wrapper.cdb = {0x12, 0, 0, 0, 36, 0};
  const auto bytes = wrapper.Encode();
  // Four different bytes in the tag show the little-endian order: 0xA1B2C3D4 goes out as D4 C3 B2
  // A1. Byte 12 is 0x80 for data-in, and byte 14 the command length.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 15),
            (std::vector<std::uint8_t>{'U', 'S', 'B', 'C', 0xD4, 0xC3, 0xB2, 0xA1, 0x45, 0x23, 0x01, 0x00, 0x80, 0, 6}));
  const auto parsed = CommandBlockWrapper::Parse(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->tag, wrapper.tag);
  EXPECT_EQ(parsed->dataLength, wrapper.dataLength);
  EXPECT_TRUE(parsed->dataIn);
  EXPECT_EQ(parsed->Cdb().size(), 6u);

  // Each case changes one byte of a valid wrapper, so nothing else can cause the refusal. 0x81
  // keeps the direction bit and adds a reserved one; 0 and 17 lie just outside the allowed 1 to
  // 16.
  const struct {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  } broken[] = {{"signature", 3, 'X'}, {"reserved flag bit", 12, 0x81}, {"LUN above 15", 13, 0x10},
                {"CDB length 0", 14, 0}, {"CDB length 17", 14, 17}};
  for (const auto& b : broken) {
    auto changed = bytes;
    changed[b.at] = b.value;
    EXPECT_FALSE(CommandBlockWrapper::Parse(changed)) << b.what;
  }
  // A command wrapper is exactly 31 bytes, so this is one short.
  EXPECT_FALSE(CommandBlockWrapper::Parse(std::span(bytes).first(30))) << "30 bytes";

  const auto status = CommandStatusWrapper{0x01020304, 0x10, Status::kFailed}.Encode();
  EXPECT_EQ(std::vector<std::uint8_t>(status.begin(), status.end()),
            (std::vector<std::uint8_t>{'U', 'S', 'B', 'S', 4, 3, 2, 1, 0x10, 0, 0, 0, 1}));
}

TEST_F(BulkOnly, DataInShorterThanTheHostAskedEndsWithAHaltAndTheResidue) {
  host.QueueCommand({0x12, 0, 0, 0, 96, 0}, 96, true);  // INQUIRY: 36 bytes of 96
  const auto in = Serve();
  // Data, halt and status wrapper, in that order.
  ASSERT_EQ(in.size(), 3u);
  EXPECT_EQ(in[0].bytes.size(), 36u);
  EXPECT_EQ(in[0].bytes[0], 0x05) << "peripheral device type: CD/DVD";
  EXPECT_TRUE(in[1].halt) << "the short data phase is ended by a halt";
  const auto status = host.LastStatus();
  EXPECT_EQ(status.tag, host.tag);
  // The residue is what the host asked for less what it got: 96 - 36 = 60.
  EXPECT_EQ(status.residue, 60u);
  EXPECT_EQ(status.status, Status::kPassed);

  host.QueueCommand({0x12, 0, 0, 0, 36, 0}, 36, true);
  const auto whole = Serve();
  ASSERT_EQ(whole.size(), 2u) << "all the host asked for: no halt";
  EXPECT_EQ(host.LastStatus().residue, 0u);
}

TEST_F(BulkOnly, SenseOfAFailedCommandIsKeptForTheNextRequestSenseOnly) {
  // Two rejections, one for each 0x51 command in this test.
  recorder_->InjectRejection(0x51, SenseData{3, 0x0C, 0x00}, 2);
  host.QueueCommand({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34, true);
  const auto failed = Serve();
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_TRUE(failed[0].halt) << "no data, so the halt comes first";
  EXPECT_EQ(host.LastStatus().status, Status::kFailed);
  // No data was sent, so the residue is the full 34.
  EXPECT_EQ(host.LastStatus().residue, 34u);

  host.QueueCommand({0x03, 0, 0, 0, 18, 0}, 18, true);
  const auto sense = Serve();
  ASSERT_EQ(sense.size(), 2u);
  // The kept sense travels as ordinary data: key in byte 2, additional code in byte 12. REQUEST
  // SENSE itself passes, although it reports a failure.
  ASSERT_EQ(sense[0].bytes.size(), 18u);
  EXPECT_EQ(sense[0].bytes[0], 0x70);
  EXPECT_EQ(sense[0].bytes[2], 0x03);
  EXPECT_EQ(sense[0].bytes[12], 0x0C);
  EXPECT_EQ(host.LastStatus().status, Status::kPassed);

  // Asked again, the drive has nothing more to say: the recorder's own answer, no sense.
  host.QueueCommand({0x03, 0, 0, 0, 18, 0}, 18, true);
  const auto again = Serve();
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again[0].bytes.at(2), 0x00);
  EXPECT_EQ(again[0].bytes.at(12), 0x00);

  // Another command in between drops the kept sense.
  host.QueueCommand({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34, true);
  Serve();
  host.QueueCommand({0x00, 0, 0, 0, 0, 0}, 0, false);
  Serve();
  host.QueueCommand({0x03, 0, 0, 0, 18, 0}, 18, true);
  // Only TEST UNIT READY came between the failure and this request, so it is what cleared the
  // 0x0C.
  EXPECT_EQ(Serve().at(0).bytes.at(12), 0x00);
}

TEST_F(BulkOnly, RefusedDataOutIsTakenWholeSoTheNextWrapperFollows) {
  recorder_->InjectRejection(0x2A, SenseData{3, 0x0C, 0x00});
  host.QueueCommand({0x2A, 0, 0, 0, 0, 0, 0, 0, 2, 0}, 2 * 2352, false);
  // The data follows as a transfer of its own, 4704 bytes. If the target left it in the queue, the
  // next read would take 0xAB bytes for a command wrapper.
  host.Queue(std::vector<std::uint8_t>(2 * 2352, 0xAB));
  const auto refused = Serve();
  ASSERT_EQ(refused.size(), 1u) << "only the status wrapper";
  EXPECT_EQ(host.LastStatus().status, Status::kFailed);
  // The bytes were taken off the pipe but not used by the recorder, so all of them count as
  // residue.
  EXPECT_EQ(host.LastStatus().residue, 2u * 2352);

  host.QueueCommand({0x00, 0, 0, 0, 0, 0}, 0, false);
  Serve();
  EXPECT_EQ(host.LastStatus().tag, host.tag) << "the next wrapper was read as one";
}

TEST_F(BulkOnly, BusyAndAnotherLunFailWithSenseTheHostCanFetch) {
  // The status wrapper has no value for busy or for a wrong LUN, so both arrive as a failed
  // command and the sense tells them apart: not ready (2, 0x04) or logical unit not supported (5,
  // 0x25).
  const struct {
    const char* what;
    std::uint8_t lun;
    std::uint8_t key, asc;
  } cases[] = {{"busy", 0, 0x02, 0x04}, {"LUN 1", 1, 0x05, 0x25}};
  for (const auto& c : cases) {
    if (c.lun == 0) recorder_->InjectBusy(1);
    host.QueueCommand({0x00, 0, 0, 0, 0, 0}, 0, false, c.lun);
    Serve();
    EXPECT_EQ(host.LastStatus().status, Status::kFailed) << c.what;
    // Sent to LUN 0 in both cases, so the sense of the refused LUN 1 is fetched there.
    host.QueueCommand({0x03, 0, 0, 0, 18, 0}, 18, true);
    const auto sense = Serve();
    ASSERT_FALSE(sense.empty());
    EXPECT_EQ(sense[0].bytes.at(2), c.key) << c.what;
    EXPECT_EQ(sense[0].bytes.at(12), c.asc) << c.what;
  }
}

TEST_F(BulkOnly, InvalidWrapperHaltsBothPipesUntilTheHostResets) {
  // The signature is right; seven bytes instead of 31 make the wrapper invalid.
  host.Queue({'U', 'S', 'B', 'C', 1, 2, 3});
  const auto in = Serve(BulkOnlyTarget::Outcome::kAwaitingReset);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_TRUE(in[0].halt);
  EXPECT_TRUE(host.outHalted);
  host.QueueCommand({0x00, 0, 0, 0, 0, 0}, 0, false);
  EXPECT_TRUE(Serve(BulkOnlyTarget::Outcome::kAwaitingReset).empty()) << "nothing is read before the reset";
  target->Reset();
  // No new command is queued: this serves the one that was left unread before the reset.
  Serve();
  EXPECT_EQ(host.LastStatus().status, Status::kPassed);
}

TEST_F(BulkOnly, DataPhaseAgainstTheCommandsDirectionIsAPhaseError) {
  // WRITE (10) with a data-in wrapper, and READ DISC INFORMATION with a data-out one.
  host.QueueCommand({0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 2352, true);
  const auto in = Serve();
  // A halt in place of the data, then the status wrapper.
  ASSERT_EQ(in.size(), 2u);
  EXPECT_TRUE(in[0].halt);
  EXPECT_EQ(host.LastStatus().status, Status::kPhaseError);
  host.QueueCommand({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34, false);
  host.Queue(std::vector<std::uint8_t>(34, 0));
  Serve();
  EXPECT_EQ(host.LastStatus().status, Status::kPhaseError);
  // The direction is therefore judged before the command is passed on, and a mismatch leaves the
  // recorder untouched.
  EXPECT_TRUE(recorder_->Trace().empty()) << "neither reached the recorder";
}

TEST_F(BulkOnly, CommandThatNeverFinishesIsLeftWithoutStatusUntilTheReset) {
  host.QueueCommand({0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12, true);
  // No data, halt or status wrapper: the host sees silence, and the target takes no further
  // command until it is reset.
  EXPECT_TRUE(Serve(BulkOnlyTarget::Outcome::kAwaitingReset).empty());
  target->Reset();
  host.QueueCommand({0x00, 0, 0, 0, 0, 0}, 0, false);
  Serve();
  EXPECT_EQ(host.LastStatus().tag, host.tag);
}

TEST_F(BulkOnly, ClassRequestsOnEp0) {
  using Kind = usb::ClassRequestAnswer::Kind;
  // The second argument is the highest LUN, sent back as a single byte; 0 means one logical unit.
  const auto maxLun = usb::AnswerClassRequest({0xA1, 0xFE, 0, 0, 1}, 0);
  EXPECT_EQ(maxLun.kind, Kind::kData);
  EXPECT_EQ(maxLun.data, std::vector<std::uint8_t>{0});
  const auto reset = usb::AnswerClassRequest({0x21, 0xFF, 0, 0, 0}, 0);
  EXPECT_EQ(reset.kind, Kind::kAcknowledge);
  // The function has no target to act on, so the flag tells the caller that a reset was asked for.
  EXPECT_TRUE(reset.reset);
  // Near misses of the two valid requests: a reset for interface 1, a LUN query of length 2, the
  // LUN query code sent as host-to-device, and a vendor request. All must stall without asking for
  // a reset.
  for (const usb::SetupPacket other : {usb::SetupPacket{0x21, 0xFF, 0, 1, 0}, usb::SetupPacket{0xA1, 0xFE, 0, 0, 2},
                                       usb::SetupPacket{0x21, 0xFE, 0, 0, 0}, usb::SetupPacket{0xC0, 0x01, 0, 0, 4}}) {
    const auto answer = usb::AnswerClassRequest(other, 0);
    EXPECT_EQ(answer.kind, Kind::kStall) << int(other.requestType) << "/" << int(other.request);
    EXPECT_FALSE(answer.reset);
  }
}

}  // namespace
}  // namespace corvane::vr::test
