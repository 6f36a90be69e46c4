// One compilation burned through the provider library and through the SG device (the transport's
// pass-through emulation, SG_IO and the recorder's preload library): the discs must not differ.
#include <ostream>
#include <string>
#include <vector>

#include "burn_fixture.h"
#include "support/wave_file_writer.h"

namespace corvane {
// The parameter's name in the test list.
[[maybe_unused]] static void PrintTo(TWriteMethod method, std::ostream* out) {
  *out << (method == wmSAO ? "session at once" : "track at once");
}
}  // namespace corvane

namespace corvane::test {
namespace {

constexpr std::size_t kSector = 2352;

class SameImage : public BurnFixture, public ::testing::WithParamInterface<TWriteMethod> {
 protected:
  struct Disc {
    std::vector<std::uint8_t> image;
    std::string layout;
  };

  Disc BurnOver(Path path) {
    Load("write_capabilities = 0x17\n", path);
    burner->SetWriteMethod(GetParam());
    std::vector<std::filesystem::path> files;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      files.push_back(folder.WriteFile("t" + std::to_string(seed) + ".wav",
                                       MakeWave(PatternBytes(seed * 60 * kSector + 333, seed))));
    }
    AddWaveTracks(files);
    EXPECT_EQ(Burn(), "");
    return {DiscImage(), LayoutText()};
  }
};

TEST_P(SameImage, AsTheProviderLibrarysBurn) {
  const Disc library = BurnOver(Path::kProviderLibrary);
  const Disc sg = BurnOver(Path::kSgDevice);
  ASSERT_GT(library.image.size(), 180 * kSector);
  EXPECT_TRUE(sg.image == library.image) << "the images differ: " << sg.image.size() << " and "
                                         << library.image.size() << " bytes";
  EXPECT_EQ(sg.layout, library.layout);
}

INSTANTIATE_TEST_SUITE_P(WriteMethods, SameImage, ::testing::Values(wmSAO, wmTAO),
                         [](const auto& info) { return info.param == wmSAO ? "SessionAtOnce" : "TrackAtOnce"; });

}  // namespace
}  // namespace corvane::test
