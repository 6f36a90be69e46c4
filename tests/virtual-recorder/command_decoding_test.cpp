// Command blocks as a careless or hostile initiator sends them: cut short, with data of any length.
#include <cstdint>
#include <vector>

#include "mmc_opcodes.h"
#include "recorder_fixture.h"

namespace corvane::vr::test {
namespace {

class CommandDecodingTest : public RecorderFixture {};

// Every command the recorder knows, with the direction of its data.
struct KnownCommand {
  std::uint8_t opcode;
  DataDirection direction;
};

constexpr KnownCommand kKnownCommands[] = {
    {op::kTestUnitReady, DataDirection::kNone},
    {op::kRequestSense, DataDirection::kIn},
    {op::kFormatUnit, DataDirection::kOut},
    {op::kInquiry, DataDirection::kIn},
    {op::kStartStopUnit, DataDirection::kNone},
    {op::kPreventAllowRemoval, DataDirection::kNone},
    {op::kReadFormatCapacities, DataDirection::kIn},
    {op::kReadCapacity, DataDirection::kIn},
    {op::kRead10, DataDirection::kIn},
    {op::kWrite10, DataDirection::kOut},
    {op::kSynchronizeCache, DataDirection::kNone},
    {op::kReadSubChannel, DataDirection::kIn},
    {op::kReadTocPmaAtip, DataDirection::kIn},
    {op::kPlayAudio10, DataDirection::kNone},
    {op::kGetConfiguration, DataDirection::kIn},
    {op::kReadDiscInformation, DataDirection::kIn},
    {op::kReadTrackInformation, DataDirection::kIn},
    {op::kSendOpcInformation, DataDirection::kOut},
    {op::kModeSelect10, DataDirection::kOut},
    {op::kModeSense10, DataDirection::kIn},
    {op::kCloseTrackSession, DataDirection::kNone},
    {op::kReadBufferCapacity, DataDirection::kIn},
    {op::kSendCueSheet, DataDirection::kOut},
    {op::kBlank, DataDirection::kNone},
    {op::kReadDvdStructure, DataDirection::kIn},
    {op::kSetCdSpeed, DataDirection::kNone},
    {op::kReadCd, DataDirection::kIn},
};

// A CDB of only its operation code answers as the same CDB padded with zeros to 16 bytes, and is
// traced as sent. (Handlers used to read the missing bytes past the end of the caller's CDB.)
TEST_F(CommandDecodingTest, ShortCommandBlocksReadAsPaddedWithZeros) {
  Make();
  VirtualRecorder padded(config_, folder_.Path() / "padded", MediumType::kCdR, clock_);
  padded.InsertMedium(MediumType::kCdR);
  for (const KnownCommand& known : kKnownCommands) {
    SCOPED_TRACE(int{known.opcode});
    const std::vector<std::uint8_t> shortCdb{known.opcode};  // exactly one byte on the heap
    std::vector<std::uint8_t> fullCdb(16, 0);
    fullCdb[0] = known.opcode;
    std::vector<std::uint8_t> shortData(64, 0);
    std::vector<std::uint8_t> fullData(64, 0);
    const DataDirection direction = known.direction;
    const CommandResult cut = recorder_->Execute(
        {shortCdb, direction, direction == DataDirection::kNone ? std::span<std::uint8_t>() : shortData});
    const CommandResult whole = padded.Execute(
        {fullCdb, direction, direction == DataDirection::kNone ? std::span<std::uint8_t>() : fullData});
    EXPECT_EQ(cut.status, whole.status);
    EXPECT_EQ(cut.sense, whole.sense);
    EXPECT_EQ(cut.residual, whole.residual);
    EXPECT_EQ(shortData, fullData);
    ASSERT_FALSE(recorder_->Trace().empty());
    EXPECT_EQ(recorder_->Trace().back().cdb, shortCdb);
  }
  EXPECT_EQ(recorder_->LayoutDescription(), padded.LayoutDescription());
}

}  // namespace
}  // namespace corvane::vr::test
