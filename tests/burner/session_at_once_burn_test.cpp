// Session-at-once burns to the virtual recorder, judged by its disc image, layout and trace.
#include <algorithm>
#include <string>
#include <vector>

#include "burn_fixture.h"
#include "compilation/cue_sheet_entry.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

// Burns a binary image, two wave files and a test write, and compares the result with streams and
// layouts worked out by hand. Tests that look at the data sent to the drive hang a hook on
// OnCommandIssued before Burn and read what it collected afterwards. The order of commands is
// taken from the recorder's trace instead, shortened by CommandOrder so that the number of writes
// does not matter. Positions are in sectors of 2352 bytes, 75 to the second, and the stream begins
// 150 sectors before address 0.
constexpr std::size_t kSector = 2352;

class SessionAtOnceBurn : public BurnFixture {};

// Opcodes in trace order, with each run of WRITE (10) and READ BUFFER CAPACITY folded into one.
std::vector<std::uint8_t> CommandOrder(const std::vector<TracedCommand>& trace) {
  std::vector<std::uint8_t> order;
  for (const TracedCommand& command : trace) {
    const bool streaming = command.Opcode() == 0x2A || command.Opcode() == 0x5C;
    // Only what follows a WRITE (10) is folded: 2A 5C 2A 5C 35 5C becomes 2A 35 5C. A capacity
    // query after the flush therefore stays visible, and any other command between two writes
    // splits the run in two.
    if (streaming && !order.empty() && order.back() == 0x2A) continue;
    order.push_back(command.Opcode());
  }
  return order;
}

TEST_F(SessionAtOnceBurn, BinaryFileOfTwoTracksIsBurnedByteForByte) {
  Load("write_capabilities = 0x17\n");  // a CD/DVD-R writer, 48x at most
  // 30000 sectors are 400 seconds, or 06:40:00. Track 2's indexes at 03:00:00 and 03:02:00 are
  // sectors 13500 and 13650.
  const auto audio = PatternBytes(30000 * kSector, 7);
  const auto image = folder.WriteFile("album.bin", audio);
  const auto cue = folder.WriteFile("album.cue", "FILE \"" + image.string() +
                                                     "\" BINARY\n"
                                                     "  TRACK 01 AUDIO\n"
                                                     "    INDEX 01 00:00:00\n"
                                                     "  TRACK 02 AUDIO\n"
                                                     "    INDEX 00 03:00:00\n"
                                                     "    INDEX 01 03:02:00\n");
  ASSERT_TRUE(burner->LoadCueFile(cue.string()));
  std::vector<std::uint8_t> sheet;
  burner->OnCommandIssued = [&sheet](const TScsiRequest& request, std::int32_t) {
    // Keeps a copy of the data sent with SEND CUE SHEET (5D), to be compared once the burn is
    // over.
    if (request.Cdb[0] == 0x5D) sheet.assign(request.DataBuffer, request.DataBuffer + request.DataLength);
  };

  EXPECT_EQ(Burn(), "");

  // control/ADR, track, index, data form, SCMS, minutes, seconds, frames
  const std::vector<std::uint8_t> expectedSheet = {
      0x01, 0x00, 0x00, 0x01, 0x00, 0, 0,  0,  0x01, 0x01, 0x00, 0x00, 0x00, 0, 0, 0,
      0x01, 0x01, 0x01, 0x00, 0x00, 0, 2,  0,  0x01, 0x02, 0x00, 0x00, 0x00, 3, 2, 0,
      0x01, 0x02, 0x01, 0x00, 0x00, 3, 4,  0,  0x01, 0xAA, 0x01, 0x01, 0x00, 6, 42, 0};
  // Six entries of eight bytes: lead-in, two indexes for each track, and lead-out (AA). Times
  // include the two seconds before track 1, so the file's 03:00:00 is sent as 3:02:00 and the
  // lead-out is at 6:40 + 0:02 = 6:42:00.
  EXPECT_EQ(sheet, expectedSheet);
  EXPECT_EQ(burner->BytesWritten(), burner->TotalBytes());
  EXPECT_EQ(burner->CacheFillPercent(), 0);

  std::vector<std::uint8_t> stream = Zeros(150 * kSector);
  Append(stream, Bytes(audio));
  EXPECT_TRUE(DiscImage() == stream) << "the image differs from the data stream";

  const std::string layout = LayoutText();
  // Track 1 ends at track 2's INDEX 00, not its INDEX 01; the 150 sectors from 13500 to 13650
  // belong to track 2's pregap.
  EXPECT_NE(layout.find("track 1 start 0 end 13500 control 0 mode audio"), std::string::npos) << layout;
  EXPECT_NE(layout.find("track 2 start 13650 end 30000 control 0 mode audio"), std::string::npos) << layout;
  EXPECT_NE(layout.find("index 0 13500"), std::string::npos) << layout;
  EXPECT_NE(layout.find("index 1 13650"), std::string::npos) << layout;
  EXPECT_NE(layout.find("finalized yes"), std::string::npos) << layout;

  // A test process has no system bus, so no logind to hold off sleep.
  const std::vector<std::pair<std::string, std::uint8_t>> ownLines = {
      {">>> SLEEP IS NOT HELD OFF: NO SYSTEM BUS (NO SUCH FILE OR DIRECTORY)", 1},
      {">>> STARTING WRITE PROCESS ON CD-R AT 48X", 1},
      {">>> BURN PROCESS STARTED", 1}};
  // The whole list is compared, so an additional line, another order or another type also fails.
  EXPECT_EQ(OwnLogLines(), ownLines);
  EXPECT_EQ(WriteDoneErrors().size(), 1u);

  const std::vector<TracedCommand> trace = Trace();
  const auto firstWrite = std::find_if(trace.begin(), trace.end(), [](const auto& c) { return c.Opcode() == 0x2A; });
  // Guards the uses of firstWrite below, which would otherwise dereference the end of the trace.
  ASSERT_NE(firstWrite, trace.end());
  EXPECT_EQ(firstWrite->Lba(), -150);
  // 27 sectors of 2352 bytes make the 63504 bytes checked next.
  EXPECT_EQ(firstWrite->Blocks(), 27);
  EXPECT_EQ(firstWrite->dataLength, 63504u);

  // From the writer's first command on: preparation, the cue sheet, the stream, the flush, the
  // wait and the resting state.
  const auto order = CommandOrder(trace);
  // The single 2A stands for the whole stream, as CommandOrder folds it. The 5C at the end comes
  // after the flush (35) and so is not folded.
  const std::vector<std::uint8_t> writer = {0x46, 0x00, 0x1B, 0x00, 0x01, 0xBB, 0x5A, 0x5A, 0x5A, 0x55,
                                            0x5A, 0x55, 0x51, 0x52, 0x5D, 0x2A, 0x35, 0x5C};
  // Looks for the sequence as one unbroken run. Whatever was sent before it, such as while
  // loading, is left out of the comparison.
  const auto start = std::search(order.begin(), order.end(), writer.begin(), writer.end());
  ASSERT_NE(start, order.end()) << "writer's commands not found in " << testing::PrintToString(order);
  std::vector<std::uint8_t> ending(start + static_cast<std::ptrdiff_t>(writer.size()), order.end());
  // Over the pass-through emulation, the transport's scan after the burn probes the drive last.
  if (DefaultPath() == Path::kSgDevice && !ending.empty() && ending.back() == 0x12) ending.pop_back();
  // Needed before stepping back five places from the end.
  ASSERT_GE(ending.size(), 5u);
  // Only the last five commands are fixed; how many come between the matched run and these is left
  // open.
  EXPECT_EQ(std::vector<std::uint8_t>(ending.end() - 5, ending.end()),
            (std::vector<std::uint8_t>{0x5A, 0x55, 0x1B, 0x1E, 0x01}));
}

TEST_F(SessionAtOnceBurn, WaveFilesWithPregapAndPostgapGiveTheirAudioOnly) {
  Load();
  // 236,200 bytes, which is 100 full sectors and 1000 bytes of another. The same size and seed are
  // used again for a.wav, so this is the audio that file holds.
  const auto first = Bytes(PatternBytes(100 * kSector + 1000, 3));
  const auto second = Bytes(PatternBytes(50 * kSector, 5));
  WaveLayout trailing;
  // A chunk behind the audio data: a reader that went on to the end of the file would burn these
  // 3000 bytes too.
  trailing.chunksAfterData.push_back({"LIST", PatternBytes(3000, 9)});
  const auto a = folder.WriteFile("a.wav", MakeWave(PatternBytes(100 * kSector + 1000, 3)));
  const auto b = folder.WriteFile("b.wav", MakeWave(PatternBytes(50 * kSector, 5), trailing));
  const auto cue = folder.WriteFile("mix.cue", "FILE \"" + a.string() +
                                                   "\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                                   "FILE \"" + b.string() +
                                                   "\" WAVE\n  TRACK 02 AUDIO\n    PREGAP 00:01:00\n"
                                                   "    INDEX 01 00:00:00\n    POSTGAP 00:02:00\n");
  ASSERT_TRUE(burner->LoadCueFile(cue.string()));

  EXPECT_EQ(Burn(), "");

  // Two seconds before track 1, the first file padded to whole sectors, one second of pregap,
  // the second file without its trailing chunk, two seconds of postgap.
  std::vector<std::uint8_t> stream = Zeros(150 * kSector);
  Append(stream, first);
  // 1352 bytes of silence fill the last sector, so the first file takes up 101 sectors.
  Append(stream, Zeros(kSector - 1000));
  Append(stream, Zeros(75 * kSector));
  Append(stream, second);
  Append(stream, Zeros(150 * kSector));
  EXPECT_TRUE(DiscImage() == stream) << "the image differs from the data stream";
  // Silence counts as written too: 150 + 101 + 75 + 50 + 150 = 526 sectors, or 1,237,152 bytes.
  EXPECT_EQ(burner->BytesWritten(), static_cast<std::int64_t>(stream.size()));
  const std::string layout = LayoutText();
  // 101 sectors of track 1 and 75 of pregap put the start at 176. The end is 176 + 50 + 150 = 376,
  // as the postgap counts as part of track 2, and the lead-out follows there.
  EXPECT_NE(layout.find("track 2 start 176 end 376"), std::string::npos) << layout;
  EXPECT_NE(layout.find("session 1 closed leadout 376"), std::string::npos) << layout;
}

TEST_F(SessionAtOnceBurn, TestWriteRecordsNothing) {
  Load("write_capabilities = 0x17\n");
  burner->SetTestWrite(true);
  AddWaveTracks({folder.WriteFile("a.wav", MakeWave(PatternBytes(300 * kSector)))});
  std::vector<std::uint8_t> pageByte2;
  burner->OnCommandIssued = [&pageByte2](const TScsiRequest& request, std::int32_t) {
    // MODE SELECT (10) data begins with an eight-byte header, so byte 10 is byte 2 of the page
    // that follows it. The length check keeps shorter data from being read past its end.
    if (request.Cdb[0] == 0x55 && request.DataLength > 10) pageByte2.push_back(request.DataBuffer[10]);
  };

  EXPECT_EQ(Burn(), "");

  ASSERT_GE(pageByte2.size(), 2u);
  // The mask keeps the test-write bit (0x10) and the write type in the low four bits, where 2 is
  // session at once.
  EXPECT_EQ(pageByte2[0] & 0x1F, 0x12) << "test write, session at once";
  const auto lines = OwnLogLines();
  const auto start = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
    return line.first.starts_with(">>> STARTING WRITE PROCESS");
  });
  // The distance is 0 when the line is not found and 1 when it is the last one, so this covers
  // both before next is used.
  ASSERT_GE(std::distance(start, lines.end()), 2);
  EXPECT_EQ(std::next(start)->first, ">>> TEST/DUMMY WRITE");
  EXPECT_EQ(LayoutText().find("session"), std::string::npos) << LayoutText();
  EXPECT_TRUE(burner->IsDiscWritable());
  // The low two bits of byte 2 give the disc status, and 0 means empty.
  EXPECT_EQ(burner->DiscInformation()[2] & 0x03, 0) << "the disc is still blank";
}

}  // namespace
}  // namespace corvane::test
