// Saving a drive's layout: a save that fails leaves the old layout whole and nothing beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "child_process.h"
#include "medium_store.h"
#include "support/temp_folder.h"
#include "virtual_recorder.h"

namespace corvane::vr::test {
namespace {

class MediumStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(drive_);
    old_.medium = Medium::Blank(MediumType::kCdR);
    ASSERT_EQ(MediumStore::Save(layout_, old_), std::error_code{});
    ASSERT_FALSE(std::filesystem::exists(temporary_));
    changed_.medium = Medium::Blank(MediumType::kCdRw);
    changed_.trayOpen = true;
  }

  corvane::test::TempFolder folder_;
  const std::filesystem::path drive_ = folder_.Path() / "drive";
  const std::filesystem::path layout_ = drive_ / VirtualRecorder::kLayoutFileName;
  const std::filesystem::path temporary_ = std::filesystem::path(layout_).concat(".new");
  StoredDriveState old_;
  StoredDriveState changed_;
};

// No room for a single byte: the temporary file could be made but not written.
TEST_F(MediumStoreTest, AFullDiskLeavesTheOldLayoutAndNoTemporaryFile) {
  const auto child = RunInChild(
      [this] {
        const std::error_code error = MediumStore::Save(layout_, changed_);
        VirtualRecorder recorder({}, drive_);
        recorder.InsertMedium(MediumType::kDvdR);  // the recorder says why its layout stays old
        return error == std::errc::file_too_large ? 0 : 1;
      },
      0);
  EXPECT_EQ(child.status, 0) << child.standardError;
  EXPECT_FALSE(std::filesystem::exists(temporary_));
  const auto loaded = MediumStore::Load(layout_);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->medium.type, MediumType::kCdR);
  EXPECT_FALSE(loaded->trayOpen);
  EXPECT_NE(child.standardError.find("corvane virtual recorder: cannot save " + layout_.string() + ": " +
                                     std::make_error_code(std::errc::file_too_large).message()),
            std::string::npos)
      << child.standardError;
}

// Written and flushed, but the rename fails: the layout's name is taken by a folder.
TEST_F(MediumStoreTest, AFailedRenameLeavesNoTemporaryFile) {
  std::filesystem::remove(layout_);
  std::filesystem::create_directories(layout_ / "in-the-way");
  EXPECT_EQ(MediumStore::Save(layout_, changed_), std::errc::is_a_directory);
  EXPECT_FALSE(std::filesystem::exists(temporary_));
  EXPECT_TRUE(std::filesystem::is_directory(layout_ / "in-the-way"));
}

}  // namespace
}  // namespace corvane::vr::test
