// Track-at-once burns to the virtual recorder: each track where the drive says, sessions left
// open or closed, data tracks each in its own mode.
#include <algorithm>
#include <string>
#include <vector>

#include "burn_fixture.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

// Burns small compilations by track at once and judges each burn by the recorder's layout text,
// the disc image and the command trace. AddThreeWaves keeps the samples it hands to the burner in
// audio_; after the burn, TrackStarts reads where the drive put the tracks, and ExpectTrackAudio
// compares the image there with those samples. The image begins at address -150, so address a lies
// at byte (a + 150) * 2352. Tests that loop over cases call Load and set the write method again
// for each one.
constexpr std::size_t kSector = 2352;

class TrackAtOnceBurn : public BurnFixture {
 protected:
  void SetUp() override {
    Load();
    burner->SetWriteMethod(wmTAO);
  }

  // Three WAV files of the main window, of 40, 75 and 130 sectors and a bit.
  void AddThreeWaves(std::uint32_t seed) {
    // Only the latest batch is kept, so a test that burns twice must copy audio_ before the second
    // call.
    audio_.clear();
    std::vector<std::filesystem::path> files;
    for (const std::size_t sectors : {40u, 75u, 130u}) {
      // The 100 extra bytes leave the last sector partly filled: 40 sectors and 100 bytes take 41
      // on the disc. A new seed per track makes swapped tracks show up as a mismatch.
      const auto samples = PatternBytes(sectors * kSector + 100, seed++);
      audio_.push_back(Bytes(samples));
      // The seed has already been incremented here: seed 1 writes t2.wav to t4.wav and seed 11
      // writes t12.wav to t14.wav, so a second batch leaves the first one's files alone.
      files.push_back(folder.WriteFile("t" + std::to_string(seed) + ".wav", MakeWave(samples)));
    }
    AddWaveTracks(files);
  }

  // The tracks' start addresses as the layout file gives them.
  std::vector<std::int32_t> TrackStarts() const {
    std::vector<std::int32_t> starts;
    const std::string layout = LayoutText();
    // The newline in the search text limits matches to lines that begin with "track ", and at + 1
    // steps past the match just handled.
    for (std::size_t at = layout.find("\ntrack "); at != std::string::npos;
         at = layout.find("\ntrack ", at + 1)) {
      const auto start = layout.find(" start ", at);
      // 7 is the length of " start "; stoi stops at the space after the number.
      starts.push_back(std::stoi(layout.substr(start + 7)));
    }
    return starts;
  }

  // Checks the samples byte for byte, then that the rest of the track's last sector is zero.
  void ExpectTrackAudio(const std::vector<std::uint8_t>& image, std::int32_t start,
                        const std::vector<std::uint8_t>& audio) const {
    // Address 191, for example, is sector 341 of the image, byte 802032.
    const std::size_t offset = static_cast<std::size_t>(start + 150) * kSector;
    // A failed ASSERT leaves only this helper, not the calling test, but it keeps the comparison
    // below from reading past the image.
    ASSERT_GE(image.size(), offset + audio.size());
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), image.begin() + static_cast<std::ptrdiff_t>(offset)))
        << "track at " << start;
    // Rounds up to whole sectors: 94180 bytes become 96432, which leaves 2252 bytes that must be
    // zero. Audio of whole sectors gives an empty range, which passes.
    const std::size_t padded = (audio.size() + kSector - 1) / kSector * kSector;
    EXPECT_TRUE(
        std::all_of(image.begin() + static_cast<std::ptrdiff_t>(offset + audio.size()),
                    image.begin() + static_cast<std::ptrdiff_t>(std::min(image.size(), offset + padded)),
                    [](std::uint8_t b) { return b == 0; }));
  }

  std::vector<std::vector<std::uint8_t>> audio_;
};

TEST_F(TrackAtOnceBurn, ThreeWaveFilesLeaveTheDiscOpenAndASecondBurnAppends) {
  AddThreeWaves(1);
  EXPECT_EQ(Burn(), "");
  EXPECT_EQ(burner->BytesWritten(), burner->TotalBytes());

  // The tracks take 41, 76 and 131 sectors, so the second starts at 0 + 41 + 150 = 191 and the
  // third at 191 + 76 + 150 = 417.
  const std::vector<std::int32_t> first = {0, 191, 417};  // each after the drive's 150-sector pregap
  EXPECT_EQ(TrackStarts(), first) << LayoutText();
  auto image = DiscImage();
  for (std::size_t i = 0; i < 3; ++i) ExpectTrackAudio(image, first[i], audio_[i]);
  EXPECT_NE(LayoutText().find("finalized no"), std::string::npos) << LayoutText();
  EXPECT_NE(LayoutText().find("session 1 closed"), std::string::npos) << LayoutText();

  // AddThreeWaves clears audio_, and the first session's samples are needed again after the second
  // burn.
  const auto firstAudio = audio_;
  AddThreeWaves(11);
  EXPECT_EQ(Burn(), "");
  const auto starts = TrackStarts();
  ASSERT_EQ(starts.size(), 6u) << LayoutText();
  EXPECT_NE(LayoutText().find("session 2 closed"), std::string::npos) << LayoutText();
  // The third track ends at 417 + 131 = 548, and 6750 sectors of lead-out follow, so the next
  // start must lie beyond 7298.
  EXPECT_GT(starts[3], first[2] + 131 + 6750) << "the second session starts after the first's lead-out";
  // The image is read afresh, and the first three tracks are compared again to show that appending
  // left them intact.
  image = DiscImage();
  for (std::size_t i = 0; i < 3; ++i) ExpectTrackAudio(image, starts[i], firstAudio[i]);
  for (std::size_t i = 0; i < 3; ++i) ExpectTrackAudio(image, starts[3 + i], audio_[i]);
}

TEST_F(TrackAtOnceBurn, FinalizedDiscIsComplete) {
  burner->SetFinalizeDisc(true);
  AddThreeWaves(1);
  EXPECT_EQ(Burn(), "");
  EXPECT_NE(LayoutText().find("finalized yes"), std::string::npos) << LayoutText();
  // Asks the burner as well as the layout text, so both views of the disc must agree that it is
  // closed.
  EXPECT_FALSE(burner->IsDiscWritable());
}

TEST_F(TrackAtOnceBurn, PowerCalibrationBeforeTheFirstTrackAndAfterEachTrack) {
  burner->SetPerformOPC(true);
  AddThreeWaves(1);
  EXPECT_EQ(Burn(), "");

  // Keeps the order of SEND OPC INFORMATION (54h), SYNCHRONIZE CACHE (35h) and WRITE (10) (2Ah)
  // and drops other commands.
  std::vector<std::uint8_t> order;
  for (const auto& command : Trace())
    if (command.Opcode() == 0x54 || command.Opcode() == 0x35 || command.Opcode() == 0x2A)
      order.push_back(command.Opcode());
  // Collapses runs of the same opcode, so a track's many writes count as one entry. How often a
  // command was repeated in a row is therefore not checked.
  order.erase(std::unique(order.begin(), order.end()), order.end());
  // OPC, the first track, its flush, OPC, ... and the final flush.
  EXPECT_EQ(order,
            (std::vector<std::uint8_t>{0x54, 0x2A, 0x35, 0x54, 0x2A, 0x35, 0x54, 0x2A, 0x35, 0x54, 0x35}));
}

TEST_F(TrackAtOnceBurn, AudioTracksOfABinaryImageStayAudio) {
  const auto audio = PatternBytes(100 * kSector, 6);
  const auto bin = folder.WriteFile("album.bin", audio);
  // Index 00:00:40 is frame 40, so the first track is sectors 0 to 39 of the file and the second
  // is sectors 40 to 99.
  const auto cue = folder.WriteFile("album.cue", "FILE \"" + bin.string() +
                                                     "\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                                     "  TRACK 02 AUDIO\n    INDEX 01 00:00:40\n");
  ASSERT_TRUE(burner->LoadCueFile(cue.string()));

  EXPECT_EQ(Burn(), "");

  for (const auto& command : Trace()) {
    if (command.Opcode() == 0x2A) {
      EXPECT_EQ(command.dataLength, command.Blocks() * 2352u);
    }
  }
  const std::string layout = LayoutText();
  // This text would match both "mode mode1" and "mode mode2", so its absence means that no track
  // was recorded as data.
  EXPECT_EQ(layout.find("mode mode"), std::string::npos) << layout;
  const auto image = DiscImage();
  const auto bytes = Bytes(audio);
  ExpectTrackAudio(image, 0, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 40 * kSector));
  // The drive's gap moves the second track away from its place in the file, so its start is taken
  // from the layout.
  ExpectTrackAudio(image, TrackStarts().at(1),
                   std::vector<std::uint8_t>(bytes.begin() + 40 * kSector, bytes.end()));
}

TEST_F(TrackAtOnceBurn, BinaryDataTrackGoesIn2332ByteBlocks) {
  const auto raw = Bytes(PatternBytes(100 * kSector, 4));
  std::vector<std::byte> rawBytes(raw.size());
  std::transform(raw.begin(), raw.end(), rawBytes.begin(), [](std::uint8_t b) { return std::byte{b}; });
  const auto bin = folder.WriteFile("data.bin", rawBytes);
  const auto cue = folder.WriteFile(
      "data.cue", "FILE \"" + bin.string() + "\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  ASSERT_TRUE(burner->LoadCueFile(cue.string()));

  EXPECT_EQ(Burn(), "");

  std::vector<TracedCommand> writes;
  for (const auto& command : Trace())
    if (command.Opcode() == 0x2A) writes.push_back(command);
  ASSERT_EQ(writes.size(), 4u);  // 27, 27, 27 and 19 sectors
  // 27 blocks of 2332 bytes make 62964, and three such writes leave 100 - 81 = 19 sectors for the
  // last.
  EXPECT_EQ(writes[0].Blocks(), 27);
  EXPECT_EQ(writes[0].dataLength, 62964u);
  EXPECT_EQ(writes[3].Blocks(), 19);
  EXPECT_EQ(writes[3].dataLength, 19u * 2332);
  EXPECT_EQ(writes[1].Lba(), 27);

  // The drive keeps each sector's 2332 bytes behind a header of its own.
  const auto image = DiscImage();
  ASSERT_GE(image.size(), 250 * kSector);
  for (std::size_t sector = 0; sector < 100; ++sector) {
    // Skips the 12 sync bytes and 4 header bytes on both sides. The comparison ends at byte 2348,
    // so the last 4 bytes of a sector are not looked at.
    const auto from = raw.begin() + static_cast<std::ptrdiff_t>(sector * kSector + 16);
    const auto at = image.begin() + static_cast<std::ptrdiff_t>((150 + sector) * kSector + 16);
    ASSERT_TRUE(std::equal(from, from + 2332, at)) << "sector " << sector;
  }
}

TEST_F(TrackAtOnceBurn, DataTrackAfterAnAudioTrackGoesInItsOwnModeAndFlagsReachTheDisc) {
  // One kind of data track, with the part of its source sectors that must turn up unchanged on the
  // disc.
  struct Case {
    std::string mode;
    std::size_t sourceSector;
    std::size_t userDataAt;  // in a source sector
    std::size_t userData;    // bytes of it the disc keeps behind its own header
    std::string recorded;
  };
  const Case cases[] = {{"MODE1/2352", 2352, 16, 2048, "mode mode1"},
                        {"MODE2/2352", 2352, 16, 2332, "mode mode2"}};
  const auto audio = PatternBytes(60 * kSector, 3);
  const auto audioFile = folder.WriteFile("audio.bin", audio);
  for (const Case& c : cases) {
    Load();
    burner->SetWriteMethod(wmTAO);
    const auto data = Bytes(PatternBytes(40 * c.sourceSector, 5));
    std::vector<std::byte> dataBytes(data.size());
    std::transform(data.begin(), data.end(), dataBytes.begin(), [](std::uint8_t b) { return std::byte{b}; });
    const auto dataFile = folder.WriteFile("data.bin", dataBytes);
    // PRE sets bit 0 of the control nibble and DCP bit 1, hence control 3 for the audio track
    // below; the data track has control 4.
    const auto cue = folder.WriteFile("mixed.cue", "FILE \"" + audioFile.string() +
                                                       "\" BINARY\n  TRACK 01 AUDIO\n    FLAGS PRE DCP\n"
                                                       "    INDEX 01 00:00:00\nFILE \"" +
                                                       dataFile.string() + "\" BINARY\n  TRACK 02 " + c.mode +
                                                       "\n    INDEX 01 00:00:00\n");
    ASSERT_TRUE(burner->LoadCueFile(cue.string())) << burner->LastError();

    EXPECT_EQ(Burn(), "") << c.mode;

    const std::string layout = LayoutText();
    EXPECT_NE(layout.find("track 1 start 0 end 60 control 3 mode audio"), std::string::npos) << layout;
    // The audio ends at 60 and the gap takes 150 sectors, so the 40 data sectors run from 210 to
    // 250.
    EXPECT_NE(layout.find("track 2 start 210 end 250 control 4 " + c.recorded), std::string::npos) << layout;
    const auto image = DiscImage();
    ASSERT_GE(image.size(), (150 + 250) * kSector) << c.mode;
    for (std::size_t sector = 0; sector < 40; ++sector) {
      const auto from = data.begin() + static_cast<std::ptrdiff_t>(sector * c.sourceSector + c.userDataAt);
      const auto at = image.begin() + static_cast<std::ptrdiff_t>((150 + 210 + sector) * kSector + 16);
      ASSERT_TRUE(std::equal(from, from + static_cast<std::ptrdiff_t>(c.userData), at))
          << c.mode << " sector " << sector;
    }
  }
}

TEST_F(TrackAtOnceBurn, DataTracksOfShorterSectorsAreRefusedBeforeAnythingStarts) {
  for (const std::string mode : {"MODE1/2048", "CDI/2336"}) {
    Load();
    burner->SetWriteMethod(wmTAO);
    // The same 81920 bytes serve both modes: 40 sectors of 2048, or 35 of 2336 with 160 bytes left
    // over.
    const auto bin = folder.WriteZeroFile("data.bin", 40 * 2048);
    const auto cue = folder.WriteFile(
        "data.cue", "FILE \"" + bin.string() + "\" BINARY\n  TRACK 01 " + mode + "\n    INDEX 01 00:00:00\n");
    // The sheet itself must load; the refusal is expected from BurnCD.
    ASSERT_TRUE(burner->LoadCueFile(cue.string())) << burner->LastError();

    const bool started = burner->BurnCD();
    // Should the burn start after all, it is waited for, so that it does not run on into the next
    // case.
    if (started) WaitForWriteDone(WriteDoneErrors().size() + 1);
    EXPECT_FALSE(started) << mode;

    EXPECT_EQ(OwnLogLines().back(),
              std::make_pair(
                  std::string(">>> CAN'T BURN: TRACK AT ONCE WRITES DATA TRACKS OF 2352-BYTE SECTORS ONLY"),
                  std::uint8_t{4}));
    for (const auto& command : Trace()) EXPECT_NE(command.Opcode(), 0x2A) << mode;
  }
}

}  // namespace
}  // namespace corvane::test
