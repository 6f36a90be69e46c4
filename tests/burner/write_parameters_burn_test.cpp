// The write parameters page a burn sends, for each write method, track mode, test write and drive
// with or without test-write capability, held against what MMC asks of it and judged by what the
// virtual recorder answered and recorded.
#include <algorithm>
#include <string>
#include <vector>

#include "burn_fixture.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

constexpr std::size_t kSector = 2352;
constexpr std::size_t kModeHeader = 8;  // before page 05h in a MODE SELECT (10) list

struct TrackCase {
  std::string mode;      // cue sheet TRACK mode
  std::uint8_t control;  // the track's control nibble, the page's track mode by track at once
  std::uint8_t blockType;
  std::string recorded;  // the track's mode in the recorder's layout
};

class WriteParametersBurn : public BurnFixture {};

TEST_F(WriteParametersBurn, PageInForceAtTheFirstWriteIsWhatMmcAsksFor) {
  const TrackCase tracks[] = {{"AUDIO", 0x0, 0, "mode audio"},
                              {"MODE1/2352", 0x4, 8, "mode mode1"},
                              {"MODE2/2352", 0x4, 13, "mode mode2"}};
  const auto bin = folder.WriteFile("track.bin", PatternBytes(30 * kSector, 7));
  for (const TWriteMethod method : {wmSAO, wmTAO}) {
    for (const TrackCase& track : tracks) {
      for (const bool testWrite : {false, true}) {
        for (const bool capable : {true, false}) {
          const std::string name = std::string(method == wmSAO ? "SAO " : "TAO ") + track.mode +
                                   (testWrite ? " test write" : "") +
                                   (capable ? "" : " on a drive without it");
          Load(capable ? "" : "write_capabilities = 0x33\n");
          burner->SetWriteMethod(method);
          burner->SetTestWrite(testWrite);
          const auto cue = folder.WriteFile("track.cue", "FILE \"" + bin.string() + "\" BINARY\n  TRACK 01 " +
                                                             track.mode + "\n    INDEX 01 00:00:00\n");
          ASSERT_TRUE(burner->LoadCueFile(cue.string())) << name;
          // Every command of the burn, and the parameter list of each MODE SELECT.
          std::vector<std::uint8_t> opcodes;
          std::vector<std::vector<std::uint8_t>> lists;
          burner->OnCommandIssued = [&](const TScsiRequest& request, std::int32_t) {
            opcodes.push_back(request.Cdb[0]);
            if (request.Cdb[0] == 0x55)
              lists.emplace_back(request.DataBuffer, request.DataBuffer + request.DataLength);
          };

          if (testWrite && !capable) {
            EXPECT_FALSE(burner->BurnCD()) << name;
            EXPECT_TRUE(lists.empty()) << name;
          } else {
            EXPECT_EQ(Burn(), "") << name;
          }
          burner->OnCommandIssued = nullptr;

          const auto trace = Trace();
          const std::string layout = LayoutText();
          if (testWrite && !capable) {
            EXPECT_TRUE(
                std::none_of(trace.begin(), trace.end(), [](const auto& c) { return c.Opcode() == 0x2A; }));
            EXPECT_EQ(layout.find("track "), std::string::npos) << name;
            continue;
          }
          // The drive took every page the burn sent.
          std::vector<std::string> selects;
          for (const auto& command : trace)
            if (command.Opcode() == 0x55) selects.push_back(command.status);
          ASSERT_GE(selects.size(), lists.size()) << name;
          EXPECT_TRUE(std::all_of(selects.end() - static_cast<std::ptrdiff_t>(lists.size()), selects.end(),
                                  [](const std::string& status) { return status == "00"; }))
              << name;

          const auto firstWrite = std::find(opcodes.begin(), opcodes.end(), 0x2A);
          ASSERT_NE(firstWrite, opcodes.end()) << name;
          const auto selectsBefore = std::count(opcodes.begin(), firstWrite, 0x55);
          ASSERT_GT(selectsBefore, 0) << name;
          const auto& page = lists[static_cast<std::size_t>(selectsBefore - 1)];
          ASSERT_GT(page.size(), kModeHeader + 4) << name;
          EXPECT_EQ(page[kModeHeader], 0x05) << name;
          EXPECT_EQ(page[kModeHeader + 2] & 0x0F, method == wmSAO ? 2 : 1) << name;
          EXPECT_EQ((page[kModeHeader + 2] & 0x10) != 0, testWrite) << name;
          if (method == wmTAO) {
            EXPECT_EQ(page[kModeHeader + 3] & 0x0F, track.control) << name;
            EXPECT_EQ(page[kModeHeader + 4] & 0x0F, track.blockType) << name;
          }

          // A test write records nothing; a burn records the track in its mode.
          if (testWrite) {
            EXPECT_EQ(layout.find("track "), std::string::npos) << name << "\n" << layout;
          } else {
            EXPECT_NE(layout.find("track 1 start 0 end 30 control " + std::to_string(track.control) + " " +
                                  track.recorded),
                      std::string::npos)
                << name << "\n"
                << layout;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvane::test
