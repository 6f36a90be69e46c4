/*
 * Exercises DynamicLibrary and ExecutableFolder against two real shared objects whose paths the
 * build passes in as macros. The ownership test does not rely on the object's own word: it asks
 * the dynamic loader whether the file is still mapped, so a handle released too early or leaked
 * shows up.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/executable_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

const std::string kComplete = CORVANE_TEST_PROVIDER_COMPLETE;
const std::string kWithoutSend = CORVANE_TEST_PROVIDER_WITHOUT_SEND;

bool IsLoaded(const std::string& path) {
  // RTLD_NOLOAD maps nothing: it yields a handle only when the library is already resident. That
  // handle adds a reference, so it must be closed again or the later checks for an unloaded
  // library would fail.
  void* const handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

TEST(DynamicLibraryTest, SymbolsOfALoadedLibrary) {
  DynamicLibrary library = DynamicLibrary::Open(kWithoutSend);
  ASSERT_TRUE(library.IsLoaded());
  EXPECT_NE(library.Symbol("GetASPI32SupportInfo"), nullptr);
  EXPECT_EQ(library.Symbol("SendASPI32Command"), nullptr);
}

TEST(DynamicLibraryTest, AMissingFileGivesAnEmptyObject) {
  DynamicLibrary library = DynamicLibrary::Open("/nonexistent/libnothing.so");
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_EQ(library.Symbol("GetASPI32SupportInfo"), nullptr);
  EXPECT_TRUE(library.Close());
}

TEST(DynamicLibraryTest, TheLastOwnerReleasesTheLibrary) {
  {
    DynamicLibrary first = DynamicLibrary::Open(kComplete);
    DynamicLibrary second = std::move(first);
    EXPECT_FALSE(first.IsLoaded());  // NOLINT(bugprone-use-after-move): moved-from is empty
    EXPECT_TRUE(IsLoaded(kComplete));

    DynamicLibrary third;
    third = std::move(second);
    EXPECT_TRUE(IsLoaded(kComplete));
  }
  EXPECT_FALSE(IsLoaded(kComplete));

  DynamicLibrary library = DynamicLibrary::Open(kComplete);
  EXPECT_TRUE(library.Close());
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_FALSE(IsLoaded(kComplete));
}

TEST(ExecutableFolderTest, IsTheFolderOfTheRunningProgram) {
  EXPECT_EQ(fs::canonical(ExecutableFolder()), fs::canonical(CORVANE_TEST_EXECUTABLE_FOLDER));
}

}  // namespace
}  // namespace corvane
