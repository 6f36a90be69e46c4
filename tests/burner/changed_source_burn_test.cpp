// A source file that changes between loading the compilation and reading it is never burned as
// whatever it holds now: the burn stops with the file named, before anything reaches the disc.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "burn_fixture.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

constexpr std::size_t kSector = 2352;

struct Change {
  const char* name;
  std::function<void(const std::filesystem::path&)> apply;
};

void PrintTo(const Change& change, std::ostream* out) {
  *out << change.name;
}

class ChangedSourceBurn : public BurnFixture, public testing::WithParamInterface<Change> {};

TEST_P(ChangedSourceBurn, StopsTheBurnWithTheFileNamed) {
  Load();
  const auto wave = folder.WriteFile("song.wav", MakeWave(PatternBytes(300 * kSector, 4)));
  AddWaveTracks({wave});
  GetParam().apply(wave);

  EXPECT_FALSE(burner->BurnCD());
  ASSERT_TRUE(WaitForWriteDone(1));
  EXPECT_EQ(WriteDoneErrors().back(),
            "CAN'T READ FILE \"" + wave.string() + "\": IT HAS CHANGED SINCE IT WAS LOADED");
  EXPECT_TRUE(DiscImage().empty()) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedSourceBurn,
    testing::Values(
        Change{"shrank", [](const auto& path) { std::filesystem::resize_file(path, 50 * kSector); }},
        Change{"grew",
               [](const auto& path) { std::ofstream(path, std::ios::app) << std::string(5000, 'x'); }},
        Change{"rewritten",
               [](const auto& path) {
                 std::filesystem::last_write_time(
                     path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
               }}),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::test
