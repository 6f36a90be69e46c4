/*
 * Checks the arithmetic between sector counts and minute:second:frame triples, at 75 frames to a
 * second and 4500 to a minute, in both directions, and then the text forms built on it. Expected
 * values include results that no longer fit a byte and text that is cut short or malformed. The
 * tests share no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "compilation/compilation_errors.h"
#include "compilation/msf_time.h"

namespace corvane {
namespace {

TEST(MsfTime, SectorsToMSFSplitsAndTruncates) {
  struct Case {
    std::int64_t sectors;
    TMSF msf;
  };
  // For 30150 sectors, 6 whole minutes take 27000 and leave 3150, which is 42 seconds with no
  // frames over.
  const Case cases[] = {
      {0, {0, 0, 0}},
      {74, {0, 0, 74}},
      {75, {0, 1, 0}},
      {4500, {1, 0, 0}},
      {13650, {3, 2, 0}},
      {30150, {6, 42, 0}},
      {256 * 4500 + 1, {0, 0, 1}},  // minutes keep their low byte
      {-1, {0, 0, 255}},            // truncation toward zero, then the low byte
      {-150, {0, 254, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SectorsToMSF(c.sectors), c.msf) << c.sectors;
  }
}

TEST(MsfTime, MSFToSectorsIsTheInverse) {
  EXPECT_EQ(MSFToSectors(3, 2, 0), 13650);
  EXPECT_EQ(MSFToSectors(0, 0, 74), 74);
  EXPECT_EQ(MSFToSectors(255, 255, 255), 255 * 4500 + 255 * 75 + 255);
  // The round trip holds below 256 minutes, where the minutes have lost no high bits; 333000 is 74
  // minutes.
  for (const std::int64_t sectors : {0, 1, 149, 150, 13650, 333000}) {
    const TMSF msf = SectorsToMSF(sectors);
    EXPECT_EQ(MSFToSectors(msf.Minutes, msf.Seconds, msf.Frames), sectors);
  }
}

TEST(MsfTime, ParseMSFReadsTheThreeGroups) {
  EXPECT_EQ(ParseMSF("03:02:00"), (TMSF{3, 2, 0}));
  EXPECT_EQ(ParseMSF("99:59:74"), (TMSF{99, 59, 74}));
  EXPECT_EQ(ParseMSF("00:00:7"), (TMSF{0, 0, 7}));      // a group cut short reads as far as it goes
  EXPECT_EQ(ParseMSF("01:02:03xyz"), (TMSF{1, 2, 3}));  // only characters 1-8 are read
  EXPECT_EQ(ParseMSF("01-02-03"), (TMSF{1, 2, 3}));     // the separators are not looked at
}

TEST(MsfTime, ParseMSFRaisesAConversionErrorNamingTheGroup) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Groups sit at fixed positions, so "0:02:00" yields '0:' first and "00:00" has nothing left for
  // the third.
  const Case cases[] = {
      {"0:02:00", "'0:' is not a valid integer value"},  {"", "'' is not a valid integer value"},
      {"00:00", "'' is not a valid integer value"},      {"-1:00:00", "'-1' is not a valid integer value"},
      {" 1:00:00", "' 1' is not a valid integer value"}, {"00:ab:00", "'ab' is not a valid integer value"},
      {"00:00:+5", "'+5' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    try {
      ParseMSF(c.text);
      ADD_FAILURE() << "no error for '" << c.text << "'";
    } catch (const TConversionError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(MsfTime, MSFTextAndPadNumber) {
  EXPECT_EQ(MSFText(0), "00:00:00");
  EXPECT_EQ(MSFText(13650), "03:02:00");
  EXPECT_EQ(MSFText(100 * 4500 + 75 + 5), "100:01:05");
  EXPECT_EQ(MSFText(256 * 4500), "00:00:00");

  EXPECT_EQ(PadNumber(2, "0", 5), "05");
  EXPECT_EQ(PadNumber(2, "0", 123), "123");
  // Three characters are missing and each is filled with the whole pad string, so the text ends up
  // seven long.
  EXPECT_EQ(PadNumber(4, "ab", 7), "ababab7");
  EXPECT_EQ(PadNumber(0, "0", 5), "5");
}

}  // namespace
}  // namespace corvane
