// Reading a burn back: a faithful disc, altered sectors, and a drive that reads audio shifted.
#include <fstream>
#include <functional>
#include <iterator>

#include "burn_fixture.h"
#include "burner/burn_verifier.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

constexpr std::size_t kSector = 2352;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BurnVerifierTest : public BurnFixture {
 protected:
  // A track-at-once burn of two tracks, 300 and 200 sectors at addresses 0 and 450.
  void BurnTwoTracks(TBurnVerifier& verifier) {
    Load("write_capabilities = 0x17\n");
    burner->SetWriteMethod(wmTAO);
    AddWaveTracks({folder.WriteFile("a.wav", MakeWave(PatternBytes(300 * kSector, 3))),
                   folder.WriteFile("b.wav", MakeWave(PatternBytes(200 * kSector, 4)))});
    ASSERT_EQ(Burn(), "");
    ASSERT_EQ(verifier.SectorsRecorded(), 500);
    ASSERT_EQ(verifier.DataSectorsRecorded(), 0);
  }

  // Changes what the drive keeps of the disc, as a disc that reads back otherwise.
  void Edit(const std::string& file, const std::function<void(std::string&)>& change) {
    std::string text = ReadText(DriveFolder() / file);
    change(text);
    std::ofstream(DriveFolder() / file, std::ios::binary | std::ios::trunc) << text;
    Reopen();
  }
  static void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }

  void WriteImage(const std::vector<std::uint8_t>& image) {
    std::fstream file(DriveFolder() / "disc.img", std::ios::binary | std::ios::in | std::ios::out);
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
};

TEST_F(BurnVerifierTest, FindsEveryAlteredSectorAndTheFirstOfThem) {
  int seenByEarlierHandler = 0;
  burner->OnCommandIssued = [&](const TScsiRequest&, std::int32_t) { ++seenByEarlierHandler; };
  {
    TBurnVerifier verifier(*burner);
    BurnTwoTracks(verifier);

    TVerifyResult result = verifier.Verify(0);
    EXPECT_TRUE(result.Passed());
    EXPECT_EQ(result.SectorsCompared, 500);
    EXPECT_EQ(result.SectorsSkipped + result.SectorsUnreachable, 0);

    // One byte in the last sector of the first track, one in the middle of the second.
    std::vector<std::uint8_t> image = DiscImage();
    image[(299 + 150) * kSector + 17] ^= 0x01;
    image[(500 + 150) * kSector + 2351] ^= 0x80;
    WriteImage(image);
    result = verifier.Verify(0);
    EXPECT_FALSE(result.Passed());
    EXPECT_EQ(result.SectorsCompared, 500);
    EXPECT_EQ(result.SectorsDiffering, 2);
    EXPECT_EQ(result.FirstDifference, 299);
    EXPECT_EQ(result.ReadError, "");
  }
  // The handler it found saw the burn's commands, and has its place back.
  EXPECT_GT(seenByEarlierHandler, 0);
  const int before = seenByEarlierHandler;
  burner->TestUnitReady(5000);
  EXPECT_EQ(seenByEarlierHandler, before + 1);
}

TEST_F(BurnVerifierTest, ReadOffsetLooksForTheDataThatManySamplesLater) {
  TBurnVerifier verifier(*burner);
  BurnTwoTracks(verifier);

  // A drive with a read offset of +3 samples returns every byte 12 bytes late.
  const std::vector<std::uint8_t> image = DiscImage();
  std::vector<std::uint8_t> shifted(image.size(), 0);
  std::copy(image.begin(), image.end() - 12, shifted.begin() + 12);
  WriteImage(shifted);

  TVerifyResult result = verifier.Verify(3);
  EXPECT_TRUE(result.Passed());
  // The last sector of each track would need a sector the burn did not write.
  EXPECT_EQ(result.SectorsCompared, 498);
  EXPECT_EQ(result.SectorsSkipped, 2);

  result = verifier.Verify(0);
  EXPECT_EQ(result.SectorsDiffering, 500);
  EXPECT_EQ(result.FirstDifference, 0);
}

// A data track comes back from READ CD as data, not as the audio compared: its sectors are
// counted apart, by either method, and the audio of the same burn is still verified.
TEST_F(BurnVerifierTest, DataTrackSectorsAreCountedNotCompared) {
  for (const TWriteMethod method : {wmSAO, wmTAO}) {
    SCOPED_TRACE(method == wmSAO ? "session at once" : "track at once");
    Load("write_capabilities = 0x17\n");
    burner->SetWriteMethod(method);
    folder.WriteFile("mixed.bin", PatternBytes(400 * kSector, 6));
    const auto cue = folder.WriteFile("mixed.cue",
                                      "FILE mixed.bin BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                      "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:04:00\n");
    ASSERT_TRUE(burner->LoadCueFile(cue.string())) << burner->LastError();
    TBurnVerifier verifier(*burner);
    ASSERT_EQ(Burn(), "");
    // Session at once sends track 1's pregap and track 2's pregap as well.
    const std::int64_t data = method == wmSAO ? 150 + 300 : 300;
    const std::int64_t audio = method == wmSAO ? 150 + 100 : 100;
    EXPECT_EQ(verifier.DataSectorsRecorded(), data);
    EXPECT_EQ(verifier.SectorsRecorded(), audio);
    const TVerifyResult result = verifier.Verify(0);
    EXPECT_TRUE(result.Passed());
    EXPECT_EQ(result.SectorsDiffering, 0);
    EXPECT_EQ(result.SectorsCompared + result.SectorsUnreachable, audio);
  }
}

TEST_F(BurnVerifierTest, ReadsTheCatalogNumberIsrcsAndCdTextBackAndNamesTheFirstDifference) {
  Load();
  burner->SetWriteMethod(wmSAO);
  folder.WriteFile("album.bin", PatternBytes(600 * kSector, 5));
  const auto cue = folder.WriteFile(
      "album.cue",
      "CATALOG 0724384260927\nTITLE \"Album\"\nFILE album.bin BINARY\n  TRACK 01 AUDIO\n    TITLE \"One\"\n"
      "    ISRC GBAYE9900001\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"Two\"\n    ISRC GBAYE9900002\n"
      "    INDEX 01 00:04:00\n");
  ASSERT_TRUE(burner->LoadCueFile(cue.string())) << burner->LastError();
  TBurnVerifier verifier(*burner);
  ASSERT_EQ(Burn(), "");
  // The lead-in's sub-channel blocks are neither audio nor data of a track.
  EXPECT_EQ(verifier.DataSectorsRecorded(), 0);
  EXPECT_EQ(verifier.SectorsRecorded(), 750);
  TVerifyResult result = verifier.Verify(0);
  EXPECT_TRUE(result.Passed()) << result.IdentityDifference;

  const std::string layout = LayoutText();
  const std::string packs = ReadText(DriveFolder() / "cdtext.bin");
  ASSERT_EQ(packs.size() % 18, 0u);
  const std::string packCount = std::to_string(packs.size() / 18);
  const struct {
    const char* what;
    const char* file;
    std::function<void(std::string&)> change;
    std::string difference;
  } cases[] = {
      {"catalog", "layout.txt", [](std::string& t) { Replace(t, "catalog 0724384260927", "catalog 0724384260928"); },
       "CATALOG NUMBER 0724384260927 WRITTEN, 0724384260928 READ BACK"},
      {"no catalog", "layout.txt", [](std::string& t) { Replace(t, "catalog 0724384260927\n", ""); },
       "CATALOG NUMBER 0724384260927 WRITTEN, NONE READ BACK"},
      {"ISRC", "layout.txt", [](std::string& t) { Replace(t, "isrc GBAYE9900002", "isrc GBAYE9900003"); },
       "ISRC OF TRACK 2 GBAYE9900002 WRITTEN, GBAYE9900003 READ BACK"},
      {"a pack's text", "cdtext.bin", [](std::string& t) { t[20] ^= 0x01; },
       "CD-TEXT PACK 2 READ BACK DIFFERS FROM THE ONE WRITTEN"},
      {"a pack missing", "cdtext.bin", [](std::string& t) { t.resize(t.size() - 18); },
       "CD-TEXT: " + packCount + " PACKS WRITTEN, " + std::to_string(packs.size() / 18 - 1) + " READ BACK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Edit(c.file, c.change);
    result = verifier.Verify(0);
    EXPECT_FALSE(result.Passed());
    EXPECT_EQ(result.SectorsDiffering, 0) << "the audio still agrees";
    EXPECT_EQ(result.IdentityDifference, c.difference);
    Edit("layout.txt", [&](std::string& t) { t = layout; });
    Edit("cdtext.bin", [&](std::string& t) { t = packs; });
  }
}

TEST_F(BurnVerifierTest, TrackAtOnceIdentityIsReadBackByTheTracksStart) {
  TBurnVerifier verifier(*burner);
  Load("write_capabilities = 0x17\n");
  burner->SetWriteMethod(wmTAO);
  AddWaveTracks({folder.WriteFile("a.wav", MakeWave(PatternBytes(300 * kSector, 3))),
                 folder.WriteFile("b.wav", MakeWave(PatternBytes(200 * kSector, 4)))});
  burner->CurrentTrack()->Isrc = "GBAYE9900002";  // the second track's
  burner->SetCDCatalog("0724384260927");
  ASSERT_EQ(Burn(), "");
  EXPECT_TRUE(verifier.Verify(0).Passed());
  EXPECT_NE(LayoutText().find("isrc GBAYE9900002"), std::string::npos);

  Edit("layout.txt", [](std::string& t) { Replace(t, "isrc GBAYE9900002\n", ""); });
  EXPECT_EQ(verifier.Verify(0).IdentityDifference, "ISRC OF TRACK 2 GBAYE9900002 WRITTEN, NONE READ BACK");
}

}  // namespace
}  // namespace corvane::test
