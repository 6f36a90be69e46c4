/*
 * Checks the texts the drive layer produces for sense codes, statuses, failed requests and command
 * codes. The sense code table is compared with a separately written list of pairs, then
 * spot-checked for wording. Status and failure cases run in tables against one device object per
 * test, so state left by one case would show in the next. StatusText turns the three status bytes
 * into a base text, and the DescribeFailure cases show how sense data replaces or extends that
 * text.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "drive/command_names.h"
#include "drive/drive_texts.h"
#include "drive/scsi_device.h"

namespace corvane {
namespace {

using drive_texts::AscDescription;

// The pairs the drive layer describes: ASC with its ASCQ ranges (inclusive).
std::set<std::pair<int, int>> ExpectedAscKeys() {
  // One row per ASC; several ranges allow gaps, as with 0x04, which has 0x00 to 0x04 and 0x07 to
  // 0x09 but neither 0x05 nor 0x06.
  struct Row {
    int asc;
    std::vector<std::pair<int, int>> ranges;
  };
  const std::vector<Row> rows = {
      {0x00, {{0x00, 0x00}, {0x06, 0x06}, {0x11, 0x17}}},
      {0x02, {{0, 0}}},
      {0x04, {{0x00, 0x04}, {0x07, 0x09}}},
      {0x05, {{0, 0}}},
      {0x06, {{0, 0}}},
      {0x07, {{0, 0}}},
      {0x08, {{0x00, 0x04}}},
      {0x09, {{0x00, 0x04}}},
      {0x0A, {{0, 0}}},
      {0x0B, {{0x00, 0x02}}},
      {0x0C, {{0x00, 0x00}, {0x07, 0x0A}}},
      {0x0D, {{0x00, 0x05}}},
      {0x11, {{0x00, 0x02}, {0x05, 0x06}, {0x0D, 0x11}}},
      {0x14, {{0x00, 0x01}}},
      {0x15, {{0x00, 0x02}}},
      {0x17, {{0x00, 0x05}, {0x07, 0x09}}},
      {0x18, {{0x00, 0x06}, {0x08, 0x08}}},
      {0x1A, {{0, 0}}},
      {0x1B, {{0, 0}}},
      {0x1D, {{0, 0}}},
      {0x20, {{0, 0}}},
      {0x21, {{0x00, 0x02}}},
      {0x24, {{0x00, 0x01}}},
      {0x25, {{0, 0}}},
      {0x26, {{0x00, 0x0D}}},
      {0x27, {{0x00, 0x06}}},
      {0x28, {{0x00, 0x01}}},
      {0x29, {{0x00, 0x06}}},
      {0x2A, {{0x00, 0x05}}},
      {0x2B, {{0, 0}}},
      {0x2C, {{0x00, 0x00}, {0x03, 0x04}, {0x06, 0x06}}},
      {0x2E, {{0, 0}}},
      {0x2F, {{0, 0}}},
      {0x30, {{0x00, 0x09}, {0x10, 0x10}}},
      {0x31, {{0x00, 0x02}}},
      {0x34, {{0, 0}}},
      {0x35, {{0x00, 0x04}}},
      {0x37, {{0, 0}}},
      {0x39, {{0, 0}}},
      {0x3A, {{0x00, 0x04}}},
      {0x3B, {{0x0D, 0x0F}, {0x11, 0x16}}},
      {0x3D, {{0, 0}}},
      {0x3E, {{0x00, 0x04}}},
      {0x3F, {{0x00, 0x11}}},
      {0x43, {{0, 0}}},
      {0x44, {{0, 0}}},
      {0x45, {{0, 0}}},
      {0x46, {{0, 0}}},
      {0x47, {{0x00, 0x04}}},
      {0x48, {{0, 0}}},
      {0x49, {{0, 0}}},
      {0x4A, {{0, 0}}},
      {0x4B, {{0, 0}}},
      {0x4C, {{0, 0}}},
      {0x4E, {{0, 0}}},
      {0x51, {{0x00, 0x01}}},
      {0x53, {{0x00, 0x00}, {0x02, 0x02}}},
      {0x55, {{0x02, 0x04}}},
      {0x57, {{0, 0}}},
      {0x5A, {{0x00, 0x03}}},
      {0x5B, {{0x00, 0x03}}},
      {0x5D, {{0x00, 0x03}, {0xFF, 0xFF}}},
      {0x5E, {{0x00, 0x04}}},
      {0x63, {{0x00, 0x01}}},
      {0x64, {{0x00, 0x01}}},
      {0x65, {{0, 0}}},
      {0x6F, {{0x00, 0x05}}},
      {0x72, {{0x00, 0x05}}},
      {0x73, {{0x00, 0x06}}},
  };
  // A set ignores repeated pairs, so overlapping ranges would go unnoticed here; the size check in
  // the test below would then catch a total that no longer fits.
  std::set<std::pair<int, int>> keys;
  for (const Row& row : rows) {
    for (const auto& [first, last] : row.ranges) {
      // Both ends are inclusive and the counter is an int. The row for 0x5D ends at 0xFF, where an
      // 8-bit counter would wrap to 0 and the loop would never end.
      for (int ascq = first; ascq <= last; ++ascq) keys.insert({row.asc, ascq});
    }
  }
  return keys;
}

// Asks for all 65536 combinations, so a pair described by mistake is found as surely as one that
// is absent. Each text found must also be non-empty and free of lower-case letters.
TEST(AscTable, DescribesExactlyTheListedPairs) {
  std::set<std::pair<int, int>> described;
  for (int asc = 0; asc < 256; ++asc) {
    for (int ascq = 0; ascq < 256; ++ascq) {
      const auto text = AscDescription(static_cast<std::uint8_t>(asc), static_cast<std::uint8_t>(ascq));
      if (!text) continue;
      described.insert({asc, ascq});
      EXPECT_FALSE(text->empty());
      for (const char c : *text) EXPECT_FALSE(c >= 'a' && c <= 'z') << *text;
    }
  }
  // This 256 is the number of described pairs, which merely happens to equal the number of
  // possible byte values. Adding a description means changing both this total and the expected
  // rows.
  EXPECT_EQ(described.size(), 256u);
  EXPECT_EQ(described, ExpectedAscKeys());
}

// Pins exact wording, including abbreviations and punctuation, which the test of the pairs above
// does not look at.
TEST(AscTable, TellingEntriesAndReferenceTexts) {
  const std::vector<std::tuple<int, int, std::string>> cases = {
      {0x00, 0x00, "NO ADDITIONAL SENSE INFORMATION"},
      {0x04, 0x02, "LOGICAL UNIT NOT READY, INITIALIZING CMD. REQUIRED"},
      {0x04, 0x08, "LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS"},
      {0x08, 0x03, "LOGICAL UNIT COMMUNICATION CRC ERROR (ULTRA-DMA/32)"},
      {0x0B, 0x00, "WARNING"},
      {0x0C, 0x09, "WRITE ERROR - LOSS OF STREAMING"},
      {0x18, 0x01, "RECOVERED DATA WITH ERROR CORR. & RETRIES APPLIED"},
      {0x21, 0x02, "INVALID ADDRESS FOR WRITE"},
      {0x24, 0x00, "INVALID FIELD IN CDB"},
      {0x28, 0x00, "NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED"},
      {0x30, 0x00, "INCOMPATIBLE MEDIUM INSTALLED"},
      {0x3A, 0x00, "MEDIUM NOT PRESENT"},
      {0x5D, 0xFF, "FAILURE PREDICTION THRESHOLD EXCEEDED (FALSE)"},
      {0x64, 0x00, "ILLEGAL MODE FOR THIS TRACK"},
      {0x6F, 0x05, "DRIVE REGION MUST BE PERMANENT/REGION RESET COUNT ERROR"},
      {0x73, 0x03, "POWER CALIBRATION AREA ERROR"},
      {0x73, 0x06, "RMA/PMA IS ALMOST FULL"},
      // From the reference list as it stands, in capitals.
      {0x04, 0x00, "LOGICAL UNIT NOT READY, CAUSE NOT REPORTABLE"},
      {0x0C, 0x00, "WRITE ERROR"},
      {0x47, 0x03, "INFORMATION UNIT IUCRC ERROR DETECTED"},
      {0x3F, 0x11, "MEDIUM AUXILIARY MEMORY ACCESSIBLE"},
  };
  for (const auto& [asc, ascq, text] : cases) {
    const auto found = AscDescription(static_cast<std::uint8_t>(asc), static_cast<std::uint8_t>(ascq));
    // Must be a fatal check, since the next line dereferences the result.
    ASSERT_TRUE(found) << asc << "/" << ascq;
    EXPECT_EQ(*found, text);
  }
}

// The expectations fix an order of precedence. Status 0x04 is the one that looks further: a
// non-zero host status decides the text, and the target status counts when the host status is 0.
// So 0x04/0x09/0x08 is a command time-out and not a busy target, and 0x05 with target 0x08 stays
// unknown. The busy flag is true for 0x04/0x00/0x08 alone.
TEST(StatusText, EveryStatusHostAndTargetStatus) {
  struct Case {
    std::uint8_t status, host, target;
    std::string text;
    bool busy;
  };
  const std::vector<Case> cases = {
      {0x00, 0, 0, "", false},
      {0x01, 0, 0, "", false},
      {0x02, 0, 0, "OPERATION ABORTED BY USER", false},
      {0x03, 0, 0, "OPERATION ABORTED BY USER", false},
      {0x80, 0, 0, "INVALID REQUEST", false},
      {0x81, 0, 0, "INVALID HOST ADAPTER", false},
      {0x82, 0, 0, "NO DEVICE", false},
      {0xE0, 0, 0, "INVALID SRB", false},
      {0xE1, 0, 0, "BUFFER ALIGNMENT", false},
      {0xE5, 0, 0, "ASPI IS BUSY", false},
      {0xE6, 0, 0, "BUFFER TOO BIG", false},
      {0xE2, 0, 0, "UNKNOWN", false},
      {0x05, 0, 0x08, "UNKNOWN", false},
      {0x04, 0x00, 0x00, "CHECK CONDITION", false},
      {0x04, 0x00, 0x02, "CHECK CONDITION", false},
      {0x04, 0x00, 0x08, "TARGET BUSY", true},
      {0x04, 0x00, 0x18, "TARGET RESERVATION CONFLICT", false},
      {0x04, 0x00, 0x28, "TARGET QUEUE FULL", false},
      {0x04, 0x00, 0x04, "UNKNOWN", false},
      {0x04, 0x09, 0x08, "COMMAND TIMEOUT", false},
      {0x04, 0x0B, 0, "SRB TIMEOUT", false},
      {0x04, 0x0D, 0, "MESSAGE REJECT", false},
      {0x04, 0x0E, 0, "BUS RESET", false},
      {0x04, 0x0F, 0, "PARITY ERROR", false},
      {0x04, 0x10, 0, "REQUEST SENSE FAILED", false},
      {0x04, 0x11, 0, "SELECTION TIMEOUT", false},
      {0x04, 0x12, 0, "DATA OVERRUN", false},
      {0x04, 0x13, 0, "UNEXPECTED BUS FREE", false},
      {0x04, 0x0A, 0, "UNKNOWN", false},
  };
  TSCSIDevice device;
  for (const Case& c : cases) {
    device.StatusText(0x04, 0x00, 0x08);  // leaves TargetBusy set: every case must decide it afresh
    // The braces convert the bytes to int; streamed as std::uint8_t they would print as characters
    // instead of hex numbers.
    EXPECT_EQ(device.StatusText(c.status, c.host, c.target), c.text)
        << std::hex << int{c.status} << " " << int{c.host} << " " << int{c.target};
    EXPECT_EQ(device.TargetBusy(), c.busy) << c.text;
  }
}

// One failed request and the text expected for it. An empty initialiser for the sense bytes means
// all zeros, that is, no sense data.
struct SenseCase {
  const char* name;
  std::uint8_t status, host, target;
  std::array<std::uint8_t, 14> sense;  // bytes 0-13 of the sense area
  std::string text;
};

// The cases trace how sense data is read. The valid bit is ignored, so 0xF0 acts as 0x70. The low
// four bits of byte 2 are the key and win over the flags: 0xE3 gives key 3, MEDIUM ERROR. With key
// 0, filemark (0x80) precedes end of media (0x40) and illegal length (0x20). The bracketed part
// appears when the additional length is 10 and is left out when it is 0, even with 0x3A in byte
// 12. Pairs without a description appear in decimal, so 0x99/0x01 becomes (153,1).
TEST(DescribeFailure, SenseKeysValidBitFormatsAndDescriptions) {
  // Bytes: 0 response code, 2 key and flags, 7 additional length, 12 ASC, 13 ASCQ.
  const std::vector<SenseCase> cases = {
      {"illegal request",
       4,
       0,
       2,
       {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00},
       "ILLEGAL REQUEST (INVALID FIELD IN CDB)"},
      {"valid bit set",
       4,
       0,
       2,
       {0xF0, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A, 0x00},
       "NOT READY (MEDIUM NOT PRESENT)"},
      {"deferred error",
       4,
       0,
       2,
       {0x71, 0, 0x06, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x28, 0x00},
       "UNIT ATTENTION (NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED)"},
      {"descriptor format",
       4,
       0,
       2,
       {0x72, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00},
       "UNKNOWN (INVALID FIELD IN CDB)"},
      {"no response code", 4, 0, 2, {0x00, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
      {"filemark wins over length",
       4,
       0,
       2,
       {0x70, 0, 0xA0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0},
       "FILEMARK (NO ADDITIONAL SENSE INFORMATION)"},
      {"end of media", 4, 0, 2, {0x70, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "END OF MEDIA"},
      {"illegal length", 4, 0, 2, {0x70, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "ILLEGAL LENGTH"},
      {"key 0 alone",
       4,
       0,
       2,
       {0x70, 0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "NO ADDITIONAL SENSE INFORMATION"},
      {"key 9 keeps check condition",
       4,
       0,
       2,
       {0x70, 0, 0x09, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x0C, 0x09},
       "CHECK CONDITION (WRITE ERROR - LOSS OF STREAMING)"},
      {"key 0Ch keeps check condition",
       4,
       0,
       0,
       {0x70, 0, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "CHECK CONDITION"},
      {"flags beside a key", 4, 0, 2, {0x70, 0, 0xE3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "MEDIUM ERROR"},
      {"unlisted pair in decimal",
       4,
       0,
       2,
       {0x70, 0, 0x04, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x99, 0x01},
       "HARDWARE ERROR (153,1)"},
      {"unlisted neighbour",
       4,
       0,
       2,
       {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x04, 0x05},
       "NOT READY (4,5)"},
      {"no additional length", 4, 0, 2, {0x70, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3A, 0x00}, "NOT READY"},
      {"busy target", 4, 0, 8, {}, "TARGET BUSY"},
      {"time-out", 4, 9, 0, {}, "COMMAND TIMEOUT"},
      {"sense beside a transport status",
       0x82,
       0,
       0,
       {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00},
       "NO DEVICE (INVALID FIELD IN CDB)"},
      {"unknown sense format", 4, 0, 2, {0x73, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "UNKNOWN"},
  };
  TSCSIDevice device;
  for (const SenseCase& c : cases) {
    TScsiRequest request;
    request.Status = c.status;
    request.HostStatus = c.host;
    request.TargetStatus = c.target;
    // Fills just the first 14 bytes of the request's sense area; the marker below goes into its
    // last byte, far beyond them.
    std::copy(c.sense.begin(), c.sense.end(), request.Sense);
    request.Sense[32] = 0x5A;
    device.DescribeFailure(request);
    EXPECT_EQ(device.LastCommandError(), c.text) << c.name;
    // The raw sense bytes are kept even where the text does not use them, as in the case without
    // additional length.
    EXPECT_EQ(device.LastSense()[12], c.sense[12]) << c.name;
    EXPECT_EQ(device.LastSense()[32], 0x5A) << c.name;  // all 33 bytes are kept
    // Target status 8 occurs in one case, which has host status 0, so this short condition is
    // enough here; the status test above covers a host status that overrides it.
    EXPECT_EQ(device.TargetBusy(), c.target == 8) << c.name;
  }
}

// Named codes are padded with spaces to 22 characters so that they line up in columns; a code
// without a name is its two upper-case hex digits, with a leading zero where needed.
TEST(CommandNames, NamedCodesArePaddedAndTheRestAreHexDigits) {
  const auto& names = CommandNames();
  EXPECT_EQ(names[0x2A], "WRITE (10)            ");
  EXPECT_EQ(names[0x00], "TEST UNIT READY       ");
  EXPECT_EQ(names[0xBF], "SEND DVD STRUCTURE    ");
  for (const int code : {0x23, 0x4A, 0x52}) {  // the three that fill the width exactly
    EXPECT_EQ(names[code].size(), 22u);
    EXPECT_NE(names[code].back(), ' ');
  }
  EXPECT_EQ(names[0x02], "02");
  EXPECT_EQ(names[0xFF], "FF");
  EXPECT_EQ(names[0xA0], "A0");

  // Width tells the two kinds apart: 22 characters means a name and 2 means bare digits. Any other
  // length fails, which catches a name that is too long or was not padded.
  int named = 0;
  for (const std::string& name : names) {
    if (name.size() == 22) {
      ++named;
    } else {
      EXPECT_EQ(name.size(), 2u);
    }
  }
  // Naming another command, or dropping a name, changes this total.
  EXPECT_EQ(named, 51);
}

}  // namespace
}  // namespace corvane
