// Erasing rewritable discs in the virtual recorder: the command, the waiting and its budget, and
// the disc afterwards.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "burn_fixture.h"
#include "drive/disc_type.h"
#include "drive/erase_thread.h"
#include "platform/byte_order.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

constexpr std::size_t kSector = 2352;
const std::string kCdWriter = "write_capabilities = 0x17\n";  // CD-R, CD-RW, test write, DVD-R: 48x

class Erase : public BurnFixture {
 protected:
  // A failed assertion leaves just this helper, not the test that called it.
  void BurnSomething() {
    AddWaveTracks({folder.WriteFile("a.wav", MakeWave(PatternBytes(200 * kSector)))});
    ASSERT_EQ(Burn(), "");
  }

  // The command blocks sent with this opcode, in the order of the trace, so a test can check both
  // their number and their bytes.
  std::vector<std::vector<std::uint8_t>> Cdbs(std::uint8_t opcode) {
    std::vector<std::vector<std::uint8_t>> cdbs;
    for (const auto& command : Trace())
      if (command.Opcode() == opcode) cdbs.push_back(command.cdb);
    return cdbs;
  }
};

// Needs no drive, as the budget depends on the disc type and the kind of erase alone. An unknown
// disc gets the same times as a CD-RW: 150 seconds, or 4500 (75 minutes) for a complete erase.
TEST(EraseBudget, SecondsOfPollingByDiscAndKindOfErase) {
  struct Case {
    std::uint16_t discType;
    std::uint16_t quick;
    std::uint16_t complete;
  };
  for (const Case& c :
       {Case{kDiscUnknown, 150, 4500}, Case{kDiscCdRw, 150, 4500}, Case{kDiscDvdRw, 120, 4440},
        Case{kDiscDvdRam, 600, 4440}, Case{kDiscDvdPlusRw, 600, 4440}}) {
    EXPECT_EQ(TEraseThread::TimeBudgetFor(c.discType, true), c.quick) << c.discType;
    EXPECT_EQ(TEraseThread::TimeBudgetFor(c.discType, false), c.complete) << c.discType;
  }
}

TEST_F(Erase, QuickAndCompleteBlankOfACdRwLeaveItBlankAndBurnableAgain) {
  for (const bool quick : {true, false}) {
    // Drive times short enough for a test; the waits must still see the erase end.
    Load(kCdWriter + "medium = cd-rw\nminimal_blank_ms = 300\nfull_blank_ms = 600\n");
    BurnSomething();
    ASSERT_FALSE(burner->IsDiscWritable());
    // The results add up over both passes of the loop, so the new one is found by counting from
    // here. The trace starts again with each Load, which is why one blank command is expected
    // below.
    const std::size_t before = EraseDoneResults().size();

    ASSERT_TRUE(burner->EraseDisc(quick));
    EXPECT_TRUE(burner->Erasing());
    const auto done = WaitForErase();

    ASSERT_EQ(done.size(), before + 1);
    // The result is an error flag: false means the erase went well.
    EXPECT_FALSE(done.back());
    EXPECT_EQ(OwnLogLines().back(), std::make_pair(std::string(">>> ERASING CD-RW AT 48X"), std::uint8_t{1}));
    EXPECT_EQ(LayoutText().find("session"), std::string::npos) << LayoutText();
    EXPECT_TRUE(burner->IsDiscWritable());
    BurnSomething();
    const auto blanks = Cdbs(0xA1);
    ASSERT_EQ(blanks.size(), 1u);
    // In byte 1 the low bits choose the blank, 1 for minimal and 0 for full. 0x10 asks the drive
    // to answer at once, which is why the burner has to wait for the end by polling.
    EXPECT_EQ(blanks[0], (std::vector<std::uint8_t>{0xA1, static_cast<std::uint8_t>(quick ? 0x11 : 0x10), 0,
                                                    0, 0, 0, 0, 0, 0, 0, 0, 0}));
  }
}

TEST_F(Erase, DvdRamAndDvdPlusRwAreFormatted) {
  struct Case {
    std::string medium;
    std::string line;
    std::uint8_t formatType;  // byte 8 of the parameter list's descriptor, upper six bits
  };
  for (const Case& c : {Case{"dvd-ram", ">>> ERASING DVD-RAM AT 1X", 0x00},
                        Case{"dvd+rw", ">>> ERASING DVD+RW AT 6X", 0x26}}) {
    Load(kCdWriter + "medium = " + c.medium + "\nformat_ms = 300\n");
    std::vector<std::uint8_t> list;
    burner->OnCommandIssued = [&list](const TScsiRequest& request, std::int32_t) {
      // The parameter list is copied during the call, since the command block checked below does
      // not contain it.
      if (request.Cdb[0] == 0x04) list.assign(request.DataBuffer, request.DataBuffer + request.DataLength);
    };
    const std::size_t before = EraseDoneResults().size();

    ASSERT_TRUE(burner->EraseDisc(true)) << c.medium;
    const auto done = WaitForErase();

    ASSERT_EQ(done.size(), before + 1);
    EXPECT_FALSE(done.back());
    EXPECT_EQ(OwnLogLines().back().first, c.line);
    ASSERT_EQ(list.size(), 16u);
    // The descriptor starts at byte 4 of the list, so this is its fifth byte. Type 0x26 is stored
    // as 0x98, and shifting out the lower two bits gives it back.
    EXPECT_EQ(list[8] >> 2, c.formatType) << c.medium;
    const auto formats = Cdbs(0x04);
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0][1], 0x11);
    // These discs are formatted instead of blanked, so no blank command may be sent.
    EXPECT_TRUE(Cdbs(0xA1).empty());
    // The callback refers to the list of this pass, which is gone when the pass ends, while the
    // burner lives on.
    burner->OnCommandIssued = nullptr;
  }
}

TEST_F(Erase, DvdRamIsFormattedToTheCapacityItsDriveReports) {
  Load(kCdWriter + "medium = dvd-ram\nformat_ms = 10\n");
  // A 2.6 GB disc; the drive keeps its medium in its layout file between loads.
  Unload();
  const std::string layout = LayoutText();
  const auto start = layout.find("capacity ");
  ASSERT_NE(start, std::string::npos) << layout;
  // The number may run to the very end of the text, where the search finds nothing; the text's
  // length then serves as its end.
  const auto end = std::min(layout.find_first_not_of("0123456789", start + 9), layout.size());
  ASSERT_GT(end, start + 9) << layout;
  folder.WriteFile("drive/layout.txt", layout.substr(0, start) + "capacity 1218960" + layout.substr(end));
  // The drive was unloaded to edit its file, so it has to be found and selected again before it
  // can be used.
  ASSERT_TRUE(burner->InitializeASPI(false));
  burner->SelectDevice(burner->DriveList().front());
  std::vector<std::uint8_t> list;
  burner->OnCommandIssued = [&list](const TScsiRequest& request, std::int32_t) {
    if (request.Cdb[0] == 0x04) list.assign(request.DataBuffer, request.DataBuffer + request.DataLength);
  };

  ASSERT_TRUE(burner->EraseDisc(true));
  const auto done = WaitForErase();

  ASSERT_EQ(done.size(), 1u);
  EXPECT_FALSE(done.back());
  ASSERT_EQ(list.size(), 16u);
  // Bytes 4 to 7 hold the number of blocks, high byte first. 1218960 blocks of 2048 bytes are
  // about 2.5 billion bytes, so a fixed full-size capacity would fail here.
  EXPECT_EQ(byte_order::ReadBE32(&list[4]), 1218960u);
  burner->OnCommandIssued = nullptr;
  const auto trace = Trace();
  const auto format =
      std::find_if(trace.begin(), trace.end(), [](const auto& c) { return c.Opcode() == 0x04; });
  ASSERT_NE(format, trace.end());
  // Status 00 shows that the drive accepted the format with this capacity.
  EXPECT_EQ(format->status, "00");
}

TEST_F(Erase, RefusedBlankIsReportedOnceWithAnError) {
  // The drive refuses the blank command with sense 5/24/00, an invalid field in the command.
  Load("medium = cd-rw\nreject = 0xA1, 5/24/00\n");

  EXPECT_FALSE(burner->EraseDisc(true));

  EXPECT_EQ(EraseDoneResults(), std::vector<bool>{true});
  EXPECT_FALSE(burner->Erasing());
}

TEST_F(Erase, EmptyDriveIsNotErased) {
  Load("medium = none\n");

  EXPECT_FALSE(burner->EraseDisc(true));

  // With no disc the erase ends before any command is sent, and there is no result; a refused
  // command, in contrast, gives one.
  EXPECT_TRUE(EraseDoneResults().empty());
  EXPECT_FALSE(burner->Erasing());
  EXPECT_TRUE(Cdbs(0xA1).empty());
}

TEST_F(Erase, DriveStillBusyWhenTheBudgetRunsOutIsAnError) {
  Load("medium = cd-rw\nminimal_blank_ms = 3600000\n");
  // The budget counts planned sleeps: with none taking time, it runs out at once.
  const platform::ScopedSleepReplacement noWaiting([](std::uint32_t) {});

  ASSERT_TRUE(burner->EraseDisc(true));

  EXPECT_EQ(WaitForErase(), std::vector<bool>{true});
}

TEST_F(Erase, StoppingEndsTheWaitingWithAnError) {
  Load("medium = cd-rw\nminimal_blank_ms = 3600000\n");
  ASSERT_TRUE(burner->EraseDisc(true));

  burner->AbortBurn();

  EXPECT_EQ(WaitForErase(), std::vector<bool>{true});
}

TEST_F(Erase, DestroyingTheBurnerEndsTheWaiting) {
  Load("medium = cd-rw\nminimal_blank_ms = 3600000\n");
  ASSERT_TRUE(burner->EraseDisc(false));

  burner.reset();

  // Read without waiting: the result must have been reported by the time the destructor returns.
  EXPECT_EQ(EraseDoneResults(), std::vector<bool>{true});
}

}  // namespace
}  // namespace corvane::test
