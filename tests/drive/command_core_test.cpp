/*
 * Puts SCSI requests through ExecuteCommand and checks what reaches the provider, what comes back
 * to the caller and what is logged. A test queues a scripted reply, builds a request with
 * MakeRequest, executes it, and then compares the request, the device's failure fields and the
 * recorded commands. Replies are used up in the order they were queued, so each is queued before
 * the command it belongs to. The time-out tests go further: they let the provider finish a command
 * after the caller has moved on, and watch the shared slot pool for slots left behind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "drive/command_slot_pool.h"
#include "drive_fixture.h"
#include "scripted_drive.h"
#include "transport/aspi_provider.h"

namespace corvane::test {
namespace {

// The CDB length is taken from the vector, so the bytes listed decide between a 6, 10 or 12 byte
// command. The data buffer is borrowed, not copied, and must outlive the execution of the request.
TScsiRequest MakeRequest(std::vector<std::uint8_t> cdb, std::uint8_t flags, std::uint32_t dataLength = 0,
                         std::uint8_t* data = nullptr) {
  TScsiRequest request;
  request.Flags = flags;
  request.CdbLength = static_cast<std::uint8_t>(cdb.size());
  std::copy(cdb.begin(), cdb.end(), request.Cdb);
  request.DataLength = dataLength;
  request.DataBuffer = data;
  return request;
}

// A space follows each byte, the last one too: 2Ah and 10h give "2A 10 ", and a count of 0 gives
// an empty text. The expected log lines depend on that trailing space.
std::string HexBytes(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
    text += ' ';
  }
  return text;
}

using ExecuteCommandTest = DriveFixture;

TEST_F(ExecuteCommandTest, NothingIsSentWithoutDriveOrTransport) {
  // A failure first, so that the refusal is seen to clear the failure fields.
  provider.QueueReply(CheckCondition(0x05, 0x24, 0x00));
  TScsiRequest failed = MakeRequest({0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0x50);
  device.ExecuteCommand(failed, 120000);
  ASSERT_FALSE(device.LastCommandError().empty());
  lines.clear();

  for (const bool withTransport : {true, false}) {
    if (withTransport) {
      // This round has a transport but no address; the other has a valid address but no transport,
      // so each refusal has a single cause.
      device.SetAddress(TSCSIDevice::kNoDrive, TSCSIDevice::kNoDrive, TSCSIDevice::kNoDrive);
    } else {
      device.SetAddress(1, 0, 0);
      AspiProvider::Instance().Reset();
    }
    std::uint8_t data[4] = {1, 2, 3, 4};
    TScsiRequest request = MakeRequest({0x2A, 0x10, 0, 0, 0, 0, 0, 0, 1, 0}, 0x50, sizeof data, data);
    const TScsiRequest before = request;

    EXPECT_EQ(device.ExecuteCommand(request, 120000), TSCSIDevice::kCommandNotSent);
    // Comparing the bytes covers the whole structure, so even a status or LUN filled in before the
    // refusal would show.
    EXPECT_EQ(std::memcmp(&request, &before, sizeof request), 0);
    EXPECT_TRUE(device.LastCommandError().empty());
    EXPECT_EQ(device.LastSense(), (std::array<std::uint8_t, 33>{}));
    EXPECT_FALSE(device.TargetBusy());
  }
  // The one recorded command is the failing write from the start of the test.
  EXPECT_EQ(provider.Commands().size(), 1u);
  EXPECT_TRUE(lines.empty());
}

TEST_F(ExecuteCommandTest, RequestIsAddressedAndDataMovesBothWays) {
  device.SetAddress(2, 5, 1);
  std::uint8_t out[6] = {9, 8, 7, 6, 5, 4};
  TScsiRequest write = MakeRequest({0x5D, 0xF3, 0, 0, 0, 0, 0, 0, 6, 0}, 0x50, sizeof out, out);
  // The caller's zero is overruled: the provider is handed a sense length of 32.
  write.SenseLength = 0;
  EXPECT_EQ(device.ExecuteCommand(write, 30000), TSCSIDevice::kCommandSent);
  EXPECT_EQ(write.Status, 1);

  ScriptedReply answer;
  answer.dataIn = {0xAA, 0xBB, 0xCC};
  provider.QueueReply(answer);
  // The fourth byte is preset because the answer brings three bytes for a buffer of four.
  std::uint8_t in[4] = {0, 0, 0, 0x55};
  TScsiRequest read = MakeRequest({0x12, 0, 0, 0, 4, 0}, 0x48, sizeof in, in);
  device.ExecuteCommand(read, 10000);
  EXPECT_EQ(read.Status, 1);
  // What the provider did not write keeps the caller's byte.
  EXPECT_EQ(std::vector<std::uint8_t>(in, in + 4), (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC, 0x55}));

  const auto commands = provider.Commands();
  ASSERT_EQ(commands.size(), 2u);
  const TScsiRequest& sent = commands[0].request;
  EXPECT_EQ(sent.Command, 0x02);
  EXPECT_EQ(sent.HostAdapter, 2);
  EXPECT_EQ(sent.Target, 5);
  EXPECT_EQ(sent.Lun, 1);
  EXPECT_EQ(sent.SenseLength, 32);
  EXPECT_EQ(sent.Flags, 0x50);
  EXPECT_EQ(sent.CdbLength, 10);
  EXPECT_EQ(sent.Cdb[1], 0xF3);  // no INQUIRY version known yet: the CDB goes as the caller wrote it
  EXPECT_EQ(+sent.DataLength, 6u);
  EXPECT_NE(static_cast<ManualResetEvent*>(sent.NotifyEvent), nullptr);
  EXPECT_EQ(commands[0].dataOut, (std::vector<std::uint8_t>{9, 8, 7, 6, 5, 4}));
  // The LUN of the selected address is also written back into the caller's own request.
  EXPECT_EQ(write.Lun, 1);
  // The time-out each wrapper asks for travels with the request, never below the minimum.
  EXPECT_EQ(+commands[0].request.TimeOutMs, 30000u);
  EXPECT_EQ(+commands[1].request.TimeOutMs, static_cast<std::uint32_t>(TSCSIDevice::kMinimumTimeOutMs));
}

// Bits 7-5 of CDB byte 1 carried the LUN up to SCSI-2; later they are reserved, or WRPROTECT in
// WRITE (10). The version comes from the drive's INQUIRY.
TEST_F(ExecuteCommandTest, TheLunGoesIntoTheCdbOnlyForScsi2AndOlder) {
  // LUN 1 in bits 7-5 is 20h, which turns 10h into 30h. The version is in the low three bits, so
  // 82h is treated like 02h, and from 03h on the byte is left alone.
  const struct {
    std::uint8_t versionByte;
    std::uint8_t byte1;
  } cases[] = {{0x00, 0x30}, {0x02, 0x30}, {0x82, 0x30}, {0x03, 0x10}, {0x05, 0x10}, {0x06, 0x10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(+c.versionByte);
    device.SetAddress(2, 5, 1);
    std::vector<std::uint8_t> inquiry(36, 0);
    inquiry[0] = 0x05;
    inquiry[2] = c.versionByte;
    provider.QueueReply(DataReply(inquiry));
    // INQUIRY has to run between SetAddress and the write, because the version it brings decides
    // how the CDB of the write is sent.
    ASSERT_TRUE(device.Inquiry());
    // The write is made to fail because a success leaves no log line, and the line must show the
    // CDB byte as it was sent, not as the caller wrote it.
    provider.QueueReply(CheckCondition(0x03, 0x0C, 0x00));
    TScsiRequest write = MakeRequest({0x2A, 0x10, 0, 0, 0, 0, 0, 0, 0, 0}, 0x50);
    lines.clear();
    device.ExecuteCommand(write, 120000);
    EXPECT_EQ(provider.Commands().back().request.Cdb[1], c.byte1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" - 2:5:1 <04> [0000] " + HexBytes(&c.byte1, 1)), std::string::npos) << lines[0];
    device.SetAddress(1, 0, 0);
  }
}

TEST_F(ExecuteCommandTest, WithoutNotificationTheProviderGetsNoEvent) {
  // Flags without 40h ask for no event notification.
  TScsiRequest request = MakeRequest({0x00, 0, 0, 0, 0, 0}, 0x00);
  device.ExecuteCommand(request, 5000);
  EXPECT_EQ(request.Status, 1);
  EXPECT_EQ(static_cast<ManualResetEvent*>(OnlyCommand().request.NotifyEvent), nullptr);
}

// One failing command with the traces it must leave. The host adapter is not listed, as the test
// uses 1 throughout. The error text is checked even where no line is expected, since holding back
// the line must not lose the text.
struct LineCase {
  const char* name;
  std::vector<std::uint8_t> cdb;
  std::uint8_t flags;
  std::uint32_t dataLength;
  std::uint8_t target;
  std::uint8_t lun;
  ScriptedReply reply;
  std::string error;
  std::optional<std::string> line;  // nullopt: nothing is logged
};

// Status 04h says that the request ended in an error, and target status 08h is the SCSI code for
// BUSY. There is no sense data, so the error text has to come from the target status.
ScriptedReply Busy() {
  ScriptedReply reply;
  reply.status = 0x04;
  reply.targetStatus = 0x08;
  return reply;
}

// Serves for errors the transport reports itself: target status and sense stay unset, which leaves
// the request status to supply the text.
ScriptedReply Status(std::uint8_t status, std::uint8_t hostStatus = 0) {
  ScriptedReply reply;
  reply.status = status;
  reply.hostStatus = hostStatus;
  return reply;
}

// Builds the data part of a log line from the same i * 7 pattern the test writes into its buffers;
// values wrap at 256, so byte 37 is 259 - 256 = 3. The dump stops after 257 bytes: a length of
// 37632 shows 257, a length of 3 shows all three.
std::string DataDump(std::uint32_t length) {
  std::vector<std::uint8_t> bytes(std::min<std::uint32_t>(length, 257));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return HexBytes(bytes.data(), bytes.size());
}

TEST_F(ExecuteCommandTest, FailureLines) {
  const std::string write10 = "<<< WRITE (10)             (2A) {50|0A} - ";
  // A line gives the command name and operation code, flags and CDB length, adapter:target:LUN,
  // request status, data length, the 15 CDB bytes after the operation code and the data. After the
  // equals sign come host status, target status, sense bytes 0 and 2, ASC, ASQ and the error text.
  // In the first case the CDB asks for 10h = 16 sectors; 16 * 2352 = 37632 bytes, shown as 9300h.
  const std::vector<LineCase> cases = {
      {"write fails with a medium error",
       {0x2A, 0, 0, 0, 0, 0x10, 0, 0, 0x10, 0},
       0x50,
       37632,
       0,
       0,
       CheckCondition(0x03, 0x0C, 0x00),
       "MEDIUM ERROR (WRITE ERROR)",
       write10 + "1:0:0 <04> [9300] 00 00 00 00 10 00 00 10 00 00 00 00 00 00 00  | " + DataDump(37632) +
           "= 00 02 70 03 ASC:0C,ASQ:00 MEDIUM ERROR (WRITE ERROR)"},
      {"short data is shown whole",
       {0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       0x50,
       3,
       0,
       0,
       CheckCondition(0x05, 0x21, 0x02),
       "ILLEGAL REQUEST (INVALID ADDRESS FOR WRITE)",
       write10 + "1:0:0 <04> [0003] 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  | " + DataDump(3) +
           "= 00 02 70 05 ASC:21,ASQ:02 ILLEGAL REQUEST (INVALID ADDRESS FOR WRITE)"},
      {"command without data",
       {0x5B, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0},
       0x40,
       0,
       0,
       0,
       CheckCondition(0x05, 0x24, 0x00),
       "ILLEGAL REQUEST (INVALID FIELD IN CDB)",
       "<<< CLOSE TRACK/SESSION    (5B) {40|0A} - 1:0:0 <04> [0000] 01 02 00 00 00 00 00 00 00 00 00 00 00 "
       "00 "
       "00  | = 00 02 70 05 ASC:24,ASQ:00 ILLEGAL REQUEST (INVALID FIELD IN CDB)"},
      {"unnamed operation code, LUN 1 of a drive of unknown version, target above 9",
       {0xD8, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       0x40,
       0,
       0x0A,
       1,
       CheckCondition(0x02, 0x3A, 0x00),
       "NOT READY (MEDIUM NOT PRESENT)",
       "<<< D8 (D8) {40|0C} - 1:A:1 <04> [0000] 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00  | = 00 02 70 "
       "02 "
       "ASC:3A,ASQ:00 NOT READY (MEDIUM NOT PRESENT)"},
      {"busy target",
       {0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       0x40,
       0,
       0,
       0,
       Busy(),
       "TARGET BUSY",
       "<<< BLANK                  (A1) {40|0C} - 1:0:0 <04> [0000] 11 00 00 00 00 00 00 00 00 00 00 00 00 "
       "00 00 "
       " | = 00 08 00 00 ASC:00,ASQ:00 TARGET BUSY"},
      {"transport error without sense",
       {0x54, 0x01, 0, 0, 0, 0, 0, 0, 0, 0},
       0x40,
       0,
       0,
       0,
       Status(0x82),
       "NO DEVICE",
       "<<< SEND OPC INFORMATION   (54) {40|0A} - 1:0:0 <82> [0000] 01 00 00 00 00 00 00 00 00 00 00 00 00 "
       "00 00 "
       " | = 00 00 00 00 ASC:00,ASQ:00 NO DEVICE"},
      {"long write in progress is not logged",
       {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0},
       0x50,
       2352,
       0,
       0,
       CheckCondition(0x02, 0x04, 0x08),
       "NOT READY (LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS)",
       std::nullopt},
  };

  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, because the checks below expect exactly one line or none from this
    // command.
    lines.clear();
    lineTypes.clear();
    device.SetAddress(1, c.target, c.lun);
    std::vector<std::uint8_t> data(c.dataLength);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    provider.QueueReply(c.reply);
    TScsiRequest request = MakeRequest(c.cdb, c.flags, c.dataLength, data.empty() ? nullptr : data.data());

    EXPECT_EQ(device.ExecuteCommand(request, 120000), TSCSIDevice::kCommandSent);
    EXPECT_EQ(request.Status, c.reply.status);
    EXPECT_EQ(device.LastCommandError(), c.error);
    // In fixed-format sense data, bytes 12 and 13 are the ASC and ASQ that select the text in
    // brackets.
    EXPECT_EQ(device.LastSense()[12], c.reply.sense[12]);
    EXPECT_EQ(device.LastSense()[13], c.reply.sense[13]);
    if (c.line) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], *c.line);
      EXPECT_EQ(lineTypes[0], kLogResult);
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

TEST_F(ExecuteCommandTest, QuietCodesFailWithoutALine) {
  // Commands with these codes still fail in full, with status and error text; just the log line is
  // held back. 5Ah and BBh are the codes sent when capabilities are read and speeds are set, where
  // a refusal is an ordinary answer.
  const std::uint8_t quiet[] = {0x00, 0x01, 0x12, 0x1B, 0x1E, 0x23, 0x35, 0x43,
                                0x46, 0x51, 0x52, 0x55, 0x5A, 0x5C, 0xB6, 0xBB};
  for (const std::uint8_t code : quiet) {
    provider.QueueReply(CheckCondition(0x05, 0x24, 0x00));
    TScsiRequest request = MakeRequest({code, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x40);
    device.ExecuteCommand(request, 10000);
    EXPECT_EQ(request.Status, 0x04);
    EXPECT_EQ(device.LastCommandError(), "ILLEGAL REQUEST (INVALID FIELD IN CDB)") << int{code};
  }
  EXPECT_TRUE(lines.empty());

  // A neighbour of a quiet code is logged.
  provider.QueueReply(CheckCondition(0x05, 0x24, 0x00));
  TScsiRequest request = MakeRequest({0x03, 0, 0, 0, 40, 0}, 0x40);
  device.ExecuteCommand(request, 10000);
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(ExecuteCommandTest, SuccessClearsWhatTheLastFailureLeft) {
  provider.QueueReply(Busy());
  TScsiRequest failing = MakeRequest({0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x40);
  device.ExecuteCommand(failing, 120000);
  EXPECT_TRUE(device.TargetBusy());

  provider.QueueReply(CheckCondition(0x03, 0x0C, 0x09));
  // A failure of another kind replaces the first one completely: the busy mark goes and sense data
  // arrives.
  device.ExecuteCommand(failing, 120000);
  EXPECT_FALSE(device.TargetBusy());
  EXPECT_EQ(device.LastSense()[12], 0x0C);

  TScsiRequest passing = MakeRequest({0x00, 0, 0, 0, 0, 0}, 0x40);
  device.ExecuteCommand(passing, 5000);
  EXPECT_EQ(passing.Status, 1);
  EXPECT_TRUE(device.LastCommandError().empty());
  // All 33 sense bytes are back to zero, so a caller that looks after a success finds no stale
  // ASC.
  EXPECT_EQ(device.LastSense(), (std::array<std::uint8_t, 33>{}));
}

TEST_F(ExecuteCommandTest, ShortTimeOutIsRaisedToTheMinimum) {
  ScriptedReply late;
  late.completion = Completion::kLater;
  // Completion after 6000 ms lies beyond the 5000 ms asked for below, so a successful status shows
  // that the wait was lengthened.
  late.delayMs = 6000;
  provider.QueueReply(late);
  TScsiRequest request = MakeRequest({0x00, 0, 0, 0, 0, 0}, 0x40);
  device.ExecuteCommand(request, 5000);
  EXPECT_EQ(request.Status, 1);
  EXPECT_EQ(request.HostStatus, 0);
}

TEST_F(ExecuteCommandTest, LateSignalOfAFinishedCommandDoesNotWakeTheNext) {
  ScriptedReply signalLater;
  // The first command has its result at once, but its event is signalled 100 ms later.
  signalLater.completion = Completion::kSignalLater;
  signalLater.delayMs = 100;
  provider.QueueReply(signalLater);
  ScriptedReply slow;
  slow.completion = Completion::kLater;
  // At 400 ms this command is still running when the old signal arrives. If that signal ended the
  // wait, the second request would come back without its final status and without the byte 42h.
  slow.delayMs = 400;
  slow.dataIn = {0x42};
  provider.QueueReply(slow);

  TScsiRequest first = MakeRequest({0x00, 0, 0, 0, 0, 0}, 0x40);
  device.ExecuteCommand(first, 5000);
  EXPECT_EQ(first.Status, 1);
  std::uint8_t byte = 0;
  TScsiRequest second = MakeRequest({0x12, 0, 0, 0, 1, 0}, 0x48, 1, &byte);
  device.ExecuteCommand(second, 10000);
  EXPECT_EQ(second.Status, 1);
  EXPECT_EQ(byte, 0x42);
}

TEST_F(ExecuteCommandTest, PendingWithoutNotificationIsATimeOutAtOnce) {
  ScriptedReply never;
  never.completion = Completion::kNever;
  never.honourAbort = false;
  provider.QueueReply(never);
  // 10h without 40h leaves no event to wait on, so a command still pending is given up directly
  // instead of after 120 seconds.
  TScsiRequest request = MakeRequest({0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x10);
  const auto start = std::chrono::steady_clock::now();
  device.ExecuteCommand(request, 120000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(request.Status, 0x04);
  // 09h is the ASPI host status for a command that timed out. It is how a caller tells this from
  // an error reported by the drive, which has the same status 04h.
  EXPECT_EQ(request.HostStatus, 0x09);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(provider.Aborts().size(), 1u);
}

// The name becomes part of the test name, so it is kept to letters. The signal delay matters only
// when the abort is honoured.
struct TimeOutCase {
  const char* name;
  bool honourAbort;
  std::uint32_t abortSignalDelayMs;
};

// The provider holds the command until it is aborted (signalling the abort at once or later), or
// for good when it ignores the abort and finishes only after the caller has returned.
class TimeOutTest : public DriveFixture, public ::testing::WithParamInterface<TimeOutCase> {};

TEST_P(TimeOutTest, TimedOutCommandIsAbortedAndNeverReachesTheCaller) {
  const bool honourAbort = GetParam().honourAbort;
  ScriptedReply never;
  never.completion = Completion::kNever;
  never.honourAbort = honourAbort;
  never.abortSignalDelayMs = GetParam().abortSignalDelayMs;
  provider.QueueReply(never);
  // The pool is shared between tests, and an earlier one may have left an abandoned slot, so the
  // counts below are compared with this starting value instead of zero.
  const std::size_t abandonedBefore = CommandSlotPool::Instance().AbandonedCount();

  std::vector<std::uint8_t> data(64, 0x11);
  TScsiRequest request = MakeRequest({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0x48, 64, data.data());
  const auto start = std::chrono::steady_clock::now();
  device.ExecuteCommand(request, 1000);
  const auto waited = std::chrono::steady_clock::now() - start;

  EXPECT_GE(waited, std::chrono::milliseconds(TSCSIDevice::kMinimumTimeOutMs));
  EXPECT_EQ(request.Status, 0x04);
  EXPECT_EQ(request.HostStatus, 0x09);
  EXPECT_TRUE(device.LastCommandError().empty());
  EXPECT_EQ(device.LastSense(), (std::array<std::uint8_t, 33>{}));
  EXPECT_TRUE(lines.empty());

  const auto aborts = provider.Aborts();
  // A single abort is sent even when the provider ignores it; it is not repeated.
  ASSERT_EQ(aborts.size(), 1u);
  EXPECT_EQ(aborts[0].Command, 0x03);
  EXPECT_EQ(aborts[0].HostAdapter, 1);
  const TScsiRequest* aborted = aborts[0].RequestToAbort;
  // The provider works on a request other than the caller's. This separation is what keeps a late
  // answer out of the caller's memory.
  EXPECT_NE(aborted, &request);
  EXPECT_NE(aborted, nullptr);

  // Copied after the return and before the late answer, so that any later change to the caller's
  // request shows up.
  const TScsiRequest returned = request;
  ScriptedReply lateAnswer = CheckCondition(0x03, 0x11, 0x00);
  // The late answer claims success and brings 64 bytes of EEh, which would be plain to see in a
  // buffer filled with 11h.
  lateAnswer.status = 0x01;
  lateAnswer.dataIn.assign(64, 0xEE);
  // FinishHeld tells whether the provider still held a command; after an honoured abort there is
  // none left to finish.
  EXPECT_EQ(provider.FinishHeld(lateAnswer), !honourAbort);
  EXPECT_EQ(std::memcmp(&request, &returned, sizeof request), 0);
  EXPECT_EQ(data, std::vector<std::uint8_t>(64, 0x11));
  // After an ignored abort the slot is set aside, since the provider may still write to it. It
  // counts as abandoned here even though the command has just finished.
  EXPECT_EQ(CommandSlotPool::Instance().AbandonedCount(), abandonedBefore + (honourAbort ? 0 : 1));

  // The next command, slower than the abort's late signal, runs normally and is not cut short by
  // that signal; the late finisher's slot is taken back.
  ScriptedReply slow;
  slow.completion = Completion::kLater;
  // 600 ms is twice the longest abort signal delay of 300 ms, so that signal falls inside this
  // wait.
  slow.delayMs = 600;
  provider.QueueReply(slow);
  TScsiRequest next = MakeRequest({0x00, 0, 0, 0, 0, 0}, 0x40);
  device.ExecuteCommand(next, 5000);
  EXPECT_EQ(next.Status, 1);
  EXPECT_EQ(next.HostStatus, 0);
  // Running a further command is what takes the finished slot back, and the count returns to its
  // starting value in all three cases.
  EXPECT_EQ(CommandSlotPool::Instance().AbandonedCount(), abandonedBefore);
}

INSTANTIATE_TEST_SUITE_P(Provider, TimeOutTest,
                         ::testing::Values(TimeOutCase{"HonoursAbort", true, 0},
                                           TimeOutCase{"HonoursAbortSignalsLate", true, 300},
                                           TimeOutCase{"IgnoresAbort", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::test
