// What the burner reads of the disc in the drive: its type, and whether it can be written or
// erased, with the drive answering through the path of this process (see BurnFixture).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "burn_fixture.h"
#include "drive/disc_type.h"

namespace corvane::test {
namespace {

using DiscStatus = BurnFixture;

TEST_F(DiscStatus, EveryMediumIsClassified) {
  const std::vector<std::pair<std::string, std::uint16_t>> media = {
      {"medium = cd-r\n", kDiscCdR},
      {"medium = cd-rw\n", kDiscCdRw},
      {"medium = cd-rom\n", kDiscCdRom},
      {"medium = none\n", kDiscUnknown},
      {"medium = dvd-r\n", kDiscDvdR},
      {"medium = dvd-rw\n", kDiscDvdRw},
      {"medium = dvd-rw-ro\n", kDiscDvdRw},
      {"medium = dvd-ram\n", kDiscDvdRam},
      {"medium = dvd+rw\n", kDiscDvdPlusRw},
      {"medium = dvd+r\n", kDiscCdR},  // no profile of its own: a blank disc, not erasable
      {"medium = cd-rw\nget_configuration = no\n", kDiscCdRw},
      {"medium = cd-r\nget_configuration = no\n", kDiscCdR},
      {"medium = cd-rw\nget_configuration = no\natip = no\n", kDiscCdRw},
      {"medium = cd-r\nget_configuration = no\natip = no\n", kDiscCdR},
  };
  for (const auto& [keys, type] : media) {
    Load(keys);
    EXPECT_EQ(burner->DetectDiscType(), type) << keys;
  }
}

TEST_F(DiscStatus, WritableAndErasableDiscs) {
  enum class Recorded { kNothing, kOpenSession, kClosedSession };
  struct Case {
    const char* drive;
    Recorded recorded;
    bool writable;
    bool erasable;
  };
  const std::vector<Case> cases = {
      {"medium = cd-r\n", Recorded::kNothing, true, false},
      {"medium = cd-r\n", Recorded::kOpenSession, true, false},
      {"medium = cd-r\n", Recorded::kClosedSession, false, false},
      {"medium = cd-rw\n", Recorded::kNothing, true, true},
      {"medium = cd-rw\n", Recorded::kOpenSession, true, true},
      {"medium = cd-rw\n", Recorded::kClosedSession, false, true},
      {"medium = none\n", Recorded::kNothing, false, false},
      {"medium = cd-rom\n", Recorded::kNothing, false, false},
      {"medium = dvd-ram\n", Recorded::kNothing, false, true},  // random access reads as complete
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    Load(c.drive + std::string("close_ms = 0\n"));
    if (c.recorded != Recorded::kNothing) {
      // A short audio track written at once, its session closed open for another one or not.
      TCueBurner& drive = *burner;
      ASSERT_TRUE(drive.IsDiscWritable());
      drive.SetWriteMethod(wmTAO);
      ASSERT_TRUE(drive.SetWriteParameters(true, c.recorded == Recorded::kOpenSession, true));
      ASSERT_TRUE(drive.ReadTrackInformation(0xFF));
      const std::vector<std::uint8_t> audio(27 * 2352);
      ASSERT_TRUE(drive.WriteBlocks(drive.TrackInformation().NextWritableAddress, 27, audio.data(),
                                    static_cast<std::uint32_t>(audio.size())));
      ASSERT_TRUE(drive.SynchronizeCache(120000, false));
      ASSERT_TRUE(drive.CloseTrackSession(false, false));
    }
    EXPECT_EQ(burner->IsDiscWritable(), c.writable);
    EXPECT_EQ(burner->IsDiscErasable(), c.erasable);
  }
}

}  // namespace
}  // namespace corvane::test
