/*
 * Reads and changes the drive's settings through mode pages and the speed command. Replies start
 * with an 8-byte header, so the tests find page byte n at 8 + n unless a block descriptor comes
 * between. Configured limits show up in the capabilities page and also decide which write
 * parameters are accepted. A refused change must leave the current values as they were, so several
 * tests read the page again after an error.
 */
#include "platform/byte_order.h"
#include "recorder_fixture.h"

namespace corvane::vr::test {
namespace {

using byte_order::ReadBE16;

class ModePagesTest : public RecorderFixture {
 protected:
  // The top two bits of pageByte choose the values: 0x00 current, 0x40 a mask of changeable bits,
  // 0x80 default, 0xC0 saved. The lower six are the page number.
  Exchange Sense(std::uint8_t pageByte, std::uint8_t byte1 = 0) {
    return In({0x5A, byte1, pageByte, 0, 0, 0, 0, 0, 128, 0}, 128);
  }
  // Counts on a reply without a block descriptor, which would move the page 8 bytes further.
  std::uint16_t CurrentWriteSpeed() {
    const auto reply = Sense(0x2A);
    return ReadBE16(&reply.data[8 + 20]);
  }
  CommandResult SetSpeed(std::uint16_t read, std::uint16_t write) {
    return None({0xBB, 0, static_cast<std::uint8_t>(read >> 8), static_cast<std::uint8_t>(read),
                 static_cast<std::uint8_t>(write >> 8), static_cast<std::uint8_t>(write), 0, 0, 0, 0, 0, 0});
  }
};

TEST_F(ModePagesTest, CapabilitiesPageCarriesConfiguredValues) {
  DriveConfig config;
  config.readCapabilities = 0x03;
  config.writeCapabilities = 0x07;
  config.bufferUnderrunFree = false;
  config.maxReadSpeed = 7056;
  config.bufferSizeKb = 1024;
  config.writeSpeeds = {706, 1411, 2822};
  Make(config);
  const auto reply = Sense(0x80 | 0x2A);  // default values
  ExpectGood(reply.result);
  const std::uint8_t* page = &reply.data[8];
  EXPECT_EQ(page[0], 0x2A);
  EXPECT_EQ(page[2], 0x03);
  EXPECT_EQ(page[3], 0x07);
  EXPECT_EQ(page[4] & 0x80, 0);
  EXPECT_EQ(ReadBE16(&page[8]), 7056);
  EXPECT_EQ(ReadBE16(&page[12]), 1024);
  EXPECT_EQ(ReadBE16(&page[18]), 2822);
  // Descriptors are 4 bytes each, with the speed in the last two. The first speed is at 34 and the
  // third at 34 + 2 * 4 = 42, so the configured ascending list comes back reversed.
  EXPECT_EQ(ReadBE16(&page[30]), 3);  // write speed descriptors, fastest first
  EXPECT_EQ(ReadBE16(&page[34]), 2822);
  EXPECT_EQ(ReadBE16(&page[42]), 706);
  // Neither length counts its own field: the reply leaves out 2 bytes and the page leaves out 2,
  // so both sides give the size of the whole reply.
  EXPECT_EQ(ReadBE16(&reply.data[0]) + 2u, 8u + page[1] + 2u);
}

TEST_F(ModePagesTest, BlockDescriptorMovesThePageTo16) {
  DriveConfig config;
  config.blockDescriptor = true;
  Make(config);
  const auto with = Sense(0x05);
  EXPECT_EQ(ReadBE16(&with.data[6]), 8);
  EXPECT_EQ(with.data[16], 0x05);
  const auto without = Sense(0x05, 0x08);  // DBD
  EXPECT_EQ(ReadBE16(&without.data[6]), 0);
  EXPECT_EQ(without.data[8], 0x05);
}

TEST_F(ModePagesTest, ErrorRecoveryPageIsReportedAndItsRetryCountsChange) {
  Make();
  using Page = std::vector<std::uint8_t>;
  // Cuts the 12 page bytes out of the reply: 2 for number and length, then the 0x0A that follow.
  auto page = [this](std::uint8_t pageByte) {
    const auto reply = Sense(pageByte);
    EXPECT_EQ(reply.result.status, ScsiStatus::kGood);
    return Page(reply.data.begin() + 8, reply.data.begin() + 20);
  };
  const Page defaults{0x01, 0x0A, 0x00, 5, 0, 0, 0, 0, 5, 0, 0, 0};
  EXPECT_EQ(page(0x01), defaults);
  EXPECT_EQ(page(0x81), defaults);
  // A set bit may be changed. 0xF7 leaves out 0x08, and byte 6 is 0, which is why the two lists
  // below that touch them are refused.
  EXPECT_EQ(page(0x41), (Page{0x01, 0x0A, 0xF7, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0}));
  EXPECT_EQ(Sense(0x3F).data[8], 0x01) << "all pages, in ascending order";

  // Puts an empty 8-byte header before the page, as mode select expects; a full page makes a list
  // of 20 bytes.
  auto select = [this](Page values) {
    Page list(8, 0);
    list.insert(list.end(), values.begin(), values.end());
    return Out({0x55, 0x10, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(list.size()), 0}, list);
  };
  const Page changed{0x01, 0x0A, 0x01, 1, 0, 0, 0, 0, 2, 0, 0, 0};  // DCR, one read and two write retries
  ExpectGood(select(changed));
  EXPECT_EQ(page(0x01), changed);
  EXPECT_EQ(page(0x81), defaults);
  ExpectSense(select({0x01, 0x0A, 0x08, 1, 0, 0, 0, 0, 2, 0, 0, 0}), 5, 0x26, 0);  // reserved bit
  ExpectSense(select({0x01, 0x0A, 0x00, 1, 0, 0, 9, 0, 2, 0, 0, 0}), 5, 0x26, 0);  // not changeable
  // The length byte says 6 where this page has 0x0A, so the error is one of length and not of a
  // field.
  ExpectSense(select({0x01, 0x06, 0x00, 1, 0, 0, 0, 0}), 5, 0x1A, 0);
  EXPECT_EQ(page(0x01), changed) << "a refused list changes nothing";
}

TEST_F(ModePagesTest, UnknownSavedAndVendorPages) {
  Make();
  ExpectSense(Sense(0x30).result, 5, 0x24, 0);
  ExpectSense(Sense(0x0E).result, 5, 0x24, 0);
  // The drive keeps no saved values, so asking for them fails even for a page that exists.
  ExpectSense(Sense(0xC0 | 0x2A).result, 5, 0x39, 0);
  DriveConfig config;
  config.vendorPage30 = true;
  Make(config);
  const auto vendor = Sense(0x30);
  ExpectGood(vendor.result);
  EXPECT_EQ(vendor.data[8], 0x30);
}

TEST_F(ModePagesTest, WriteParametersSurviveASelectAndAreReadBack) {
  Make();
  ExpectGood(SelectWriteParameters(0x42, 0xC0, 0x00));
  const auto reply = Sense(0x05);
  EXPECT_EQ(reply.data[8 + 2], 0x42);
  EXPECT_EQ(reply.data[8 + 3], 0xC0);
  EXPECT_EQ(reply.data[8 + 4], 0x00);
  // A select changes the current values only; the defaults still show 0x01.
  const auto defaults = Sense(0x80 | 0x05);
  EXPECT_EQ(defaults.data[8 + 2], 0x01);
}

TEST_F(ModePagesTest, WriteParametersAreValidated) {
  // Each of these configurations withdraws one ability, so that a combination accepted elsewhere
  // in the table is refused because of the drive.
  DriveConfig noRaw;
  noRaw.acceptRaw = false;
  DriveConfig noTestWrite;
  noTestWrite.writeCapabilities = 0x03;
  DriveConfig noBuf;
  noBuf.bufferUnderrunFree = false;
  // The low bits of byte2 are the write type, 0x10 adds test write and 0x40 underrun protection,
  // so 0x42 is session at once with protection. Whether a value passes depends on the medium too:
  // 0x01 with data blocks suits a CD-R but not a DVD-R.
  const struct {
    const char* what;
    DriveConfig config;
    MediumType medium;
    std::uint8_t byte2, byte3, byte4;
    bool accepted;
  } cases[] = {
      {"track at once audio", {}, MediumType::kCdR, 0x01, 0xC0, 0x00, true},
      {"track at once mode 2", {}, MediumType::kCdR, 0x01, 0x04, 0x0D, true},
      {"session at once", {}, MediumType::kCdR, 0x02, 0x04, 0x08, true},
      {"raw with P-Q", {}, MediumType::kCdR, 0x03, 0x00, 0x01, true},
      {"raw refused by drive", noRaw, MediumType::kCdR, 0x03, 0x00, 0x01, false},
      {"raw without sub-channel", {}, MediumType::kCdR, 0x03, 0x00, 0x00, false},
      {"packet", {}, MediumType::kCdR, 0x00, 0x04, 0x08, false},
      {"audio track with mode 1 blocks", {}, MediumType::kCdR, 0x01, 0x00, 0x08, false},
      {"reserved block type", {}, MediumType::kCdR, 0x01, 0x04, 0x05, false},
      {"reserved multi-session", {}, MediumType::kCdR, 0x01, 0x84, 0x08, false},
      {"test write", {}, MediumType::kCdR, 0x11, 0x04, 0x08, true},
      {"test write unsupported", noTestWrite, MediumType::kCdR, 0x11, 0x04, 0x08, false},
      {"BUFE unsupported", noBuf, MediumType::kCdR, 0x41, 0x04, 0x08, false},
      {"DVD-R track at once", {}, MediumType::kDvdR, 0x01, 0x04, 0x08, false},
      {"DVD-R session at once", {}, MediumType::kDvdR, 0x42, 0x05, 0x08, true},
      {"DVD+RW test write", {}, MediumType::kDvdPlusRw, 0x12, 0x05, 0x08, false},
  };
  for (const auto& c : cases) {
    // A new drive for each case, so the current page holds the defaults again and a refused change
    // can be recognised by 0x01 in byte 2.
    Make(c.config, c.medium);
    const auto result = SelectWriteParameters(c.byte2, c.byte3, c.byte4);
    if (c.accepted) {
      EXPECT_EQ(result.status, ScsiStatus::kGood) << c.what;
    } else {
      EXPECT_EQ(result.status, ScsiStatus::kCheckCondition) << c.what;
      EXPECT_EQ(result.Asc(), 0x26) << c.what;
      EXPECT_EQ(Sense(0x05).data[8 + 2], 0x01) << c.what << ": a refused page changes nothing";
    }
  }
}

TEST_F(ModePagesTest, ModeSelectChecksTheListAndTheCdb) {
  Make();
  // Header 8, page number and length 2, and 0x32 = 50 bytes of content make exactly 60. Announcing
  // 40 therefore cuts the page short.
  std::vector<std::uint8_t> list(60, 0);
  list[8] = 0x05;
  list[9] = 0x32;
  list[10] = 0x01;
  list[12] = 0x00;
  ExpectSense(Out({0x55, 0x00, 0, 0, 0, 0, 0, 0, 60, 0}, list), 5, 0x24, 0);  // no page format
  ExpectSense(Out({0x55, 0x10, 0, 0, 0, 0, 0, 0, 40, 0}, list), 5, 0x1A, 0);  // page cut short
  list[8] = 0x0E;
  ExpectSense(Out({0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}, list), 5, 0x26, 0);  // no such page
}

TEST_F(ModePagesTest, SetCdSpeedSnapsToAcceptedSpeedNotAbove) {
  Make();
  // The result is the fastest accepted speed not above the request, so 708 gives 706. A request
  // below the slowest, such as 100, gives the slowest instead.
  const struct {
    std::uint16_t request, expected;
  } cases[] = {
      {708, 706}, {1416, 1411}, {2832, 2822}, {8496, 8467}, {0xFFFF, 8467}, {100, 706}, {7056, 7056},
  };
  for (const auto& c : cases) {
    ExpectGood(SetSpeed(0xFFFF, c.request));
    EXPECT_EQ(CurrentWriteSpeed(), c.expected) << c.request;
  }
  // The read speed is kept as asked, without snapping to a list.
  ExpectGood(SetSpeed(1000, 0xFFFF));
  EXPECT_EQ(ReadBE16(&Sense(0x2A).data[8 + 14]), 1000);
}

}  // namespace
}  // namespace corvane::vr::test
