/*
 * Checks how AspiProvider chooses between a loadable provider library and the pass-through
 * emulation, and what it answers after a selection, an unload or a re-initialisation. The fixture
 * gives it a search order the test can change and simulated devices whose recorded opens and
 * commands show which side served a request. The library cases load real shared objects and ask
 * the process whether they are still held. The later suites cover the process-wide instance, the
 * order of the search and the lookup of real files in temporary folders.
 */
#include "transport/aspi_provider.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dynamic_library.h"
#include "simulated_device_access.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "transport/aspi_constants.h"
#include "transport/provider_assertion_error.h"
#include "transport/provider_search_order.h"
#include "transport/scsi_request.h"
#include "transport/spti_emulation.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The build passes in these paths. The tests rely on the second library lacking SendASPI32Command,
// the third GetASPI32SupportInfo and the last both.
const std::string kComplete = CORVANE_TEST_PROVIDER_COMPLETE;
const std::string kWithoutSend = CORVANE_TEST_PROVIDER_WITHOUT_SEND;
const std::string kWithoutSupport = CORVANE_TEST_PROVIDER_WITHOUT_SUPPORT;
const std::string kNeither = CORVANE_TEST_PROVIDER_NEITHER;

// Whether the process holds the library at that path right now.
bool IsLoaded(const std::string& path) {
  // RTLD_NOLOAD loads nothing, but a hit still adds a reference; without the dlclose below, the
  // check itself would keep the library in memory.
  void* const handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// A counter that the test provider library keeps, read through a second reference to it.
std::uint32_t ProviderCounter(const std::string& path, const char* name) {
  // While the provider holds the library, opening the same path gives the same copy, so the count
  // is that of the provider's own calls. A missing symbol reads as 0, like a counter that was
  // never raised.
  DynamicLibrary library = DynamicLibrary::Open(path);
  const auto counter = reinterpret_cast<std::uint32_t (*)()>(library.Symbol(name));
  return counter != nullptr ? counter() : 0;
}

// Leaves the CDB at the request's defaults; the emulation test below checks that it reaches the
// device as opcode 0x00.
TScsiRequest TestUnitReady() {
  TScsiRequest request;
  request.Command = aspi::kExecuteScsiCommand;
  request.SenseLength = 32;
  request.CdbLength = 6;
  return request;
}

class AspiProviderTest : public ::testing::Test {
 protected:
  // The provider searches searchOrder_, and records that it did.
  AspiProvider provider_{emulation_, [this] {
                           // The order is read at each search, not at construction, so a test may
                           // change searchOrder_ between calls.
                           searched_ = true;
                           return searchOrder_;
                         }};

  void AddDrive() { system_.AddDevice("/dev/sr0").Address = ScsiAddress{0, 0, 0, 0}; }

  test::SimulatedDeviceAccess system_;
  SptiEmulation emulation_{system_};
  std::vector<std::string> searchOrder_;
  bool searched_ = false;
};

TEST_F(AspiProviderTest, LibraryIsPreferredAndDrivesAreNotScanned) {
  AddDrive();
  // The missing first candidate must be passed over without ending the search. A drive is present
  // as well, so the library wins by preference and not for want of an alternative.
  searchOrder_ = {"/nonexistent/libwnaspi32.so", kComplete};

  EXPECT_TRUE(provider_.SelectProvider(false));
  EXPECT_TRUE(provider_.ProviderLoaded());
  EXPECT_EQ(provider_.ProviderName(), fs::path(kComplete).filename().string());
  EXPECT_TRUE(system_.Opens.empty()) << "the emulation touched a device";
  // Selecting the library already asks it for its support info once, so this count is taken before
  // the explicit call that follows.
  EXPECT_EQ(ProviderCounter(kComplete, "TestProviderSupportInfoCalls"), 1u);

  EXPECT_EQ(provider_.GetASPI32SupportInfo(), 0x0101u);
  TScsiRequest request = TestUnitReady();
  EXPECT_EQ(provider_.SendASPI32Command(&request), aspi::kStatusComplete);
  EXPECT_EQ(ProviderCounter(kComplete, "TestProviderCommandsAnswered"), 1u);
  EXPECT_TRUE(system_.Commands.empty());
}

TEST_F(AspiProviderTest, EmulationStandsInWhenNoLibraryIsFound) {
  AddDrive();
  searchOrder_ = {"/nonexistent/libwnaspi32.so"};

  EXPECT_TRUE(provider_.SelectProvider(false));
  EXPECT_TRUE(searched_);
  EXPECT_EQ(provider_.ProviderName(), "QXASPI32");
  EXPECT_EQ(provider_.GetASPI32SupportInfo(), 0x0101u);
  TScsiRequest request = TestUnitReady();
  EXPECT_EQ(provider_.SendASPI32Command(&request), aspi::kStatusComplete);
  // The status is both returned and stored in the request, so both are checked.
  EXPECT_EQ(request.Status, aspi::kStatusComplete);
  ASSERT_EQ(system_.Commands.size(), 3u)
      << "the scan's INQUIRY, the identity check as the node opens for commands, and the command";
  EXPECT_EQ(system_.Commands.back().Cdb[0], 0x00);
}

TEST_F(AspiProviderTest, PreferringTheEmulationSkipsTheLibraryWhileDrivesExist) {
  // The preference holds only while the scan finds a drive, so one is added first; the next test
  // leaves it out and ends up with the library. Here the search function must not even be called.
  AddDrive();
  searchOrder_ = {kComplete};
  EXPECT_TRUE(provider_.SelectProvider(true));
  EXPECT_EQ(provider_.ProviderName(), "QXASPI32");
  EXPECT_FALSE(searched_);
  EXPECT_FALSE(IsLoaded(kComplete));
}

TEST_F(AspiProviderTest, PreferringTheEmulationWithoutDrivesFallsBackToTheLibrary) {
  searchOrder_ = {kComplete};
  EXPECT_TRUE(provider_.SelectProvider(true));
  EXPECT_EQ(provider_.ProviderName(), fs::path(kComplete).filename().string());
}

// A library the user named that does not load, or a library that is no provider at all, is
// passed over with its reason; the system's drives are served as without it.
TEST_F(AspiProviderTest, LibrariesThatCannotServeAreNamedWithTheirReasonAndHideNoDrive) {
  AddDrive();
  test::ScopedEnvironment environment;
  environment.Set(kProviderLibrarySetting, "/nonexistent/named.so");
  searchOrder_ = {"/nonexistent/named.so", kNeither, "/nonexistent/libwnaspi32.so"};

  EXPECT_TRUE(provider_.SelectProvider(false));
  EXPECT_EQ(provider_.ProviderName(), "QXASPI32");
  const std::vector<std::string> refusals = provider_.LibraryRefusals();
  // Three candidates give two refusals: the library named by the setting does not load, and
  // kNeither loads but has no entry point. The third path is missing too, but as the setting does
  // not name it, it is not reported.
  ASSERT_EQ(refusals.size(), 2u);
  EXPECT_EQ(refusals[0].rfind("CAN'T LOAD THE PROVIDER LIBRARY /nonexistent/named.so: ", 0), 0u) << refusals[0];
  EXPECT_NE(refusals[0].find("No such file"), std::string::npos) << "the loader's own reason: " << refusals[0];
  EXPECT_EQ(refusals[1], "NOT A PROVIDER LIBRARY: " + kNeither +
                             " EXPORTS NEITHER GetASPI32SupportInfo NOR SendASPI32Command");
  // A library that was passed over must also be released, not just left unused.
  EXPECT_FALSE(IsLoaded(kNeither));
}

TEST_F(AspiProviderTest, NothingToSelect) {
  // With neither a library nor a drive there is no entry point to call, yet each function must
  // still return an error value, and a request must carry the error in its own status too.
  searchOrder_ = {"/nonexistent/libwnaspi32.so"};
  EXPECT_FALSE(provider_.SelectProvider(false));
  EXPECT_FALSE(provider_.ProviderLoaded());
  EXPECT_EQ(provider_.ProviderName(), "");
  EXPECT_EQ(provider_.GetASPI32SupportInfo(), 0xE800u);

  TScsiRequest request = TestUnitReady();
  EXPECT_EQ(provider_.SendASPI32Command(&request), aspi::kStatusError);
  EXPECT_EQ(request.Status, aspi::kStatusError);
}

TEST_F(AspiProviderTest, LibraryWithoutAnEntryPointStopsTheSelection) {
  struct Case {
    std::string library;
    const char* text;
  };
  for (const Case& c : {Case{kWithoutSupport, "Assertion failure (znASPI, line 477)"},
                        Case{kWithoutSend, "Assertion failure (znASPI, line 478)"}}) {
    // A usable library comes second and must not be reached: one entry point without the other
    // stops the selection with an exception, whereas a library with neither is passed over.
    AspiProvider provider(emulation_, [&c] { return std::vector<std::string>{c.library, kComplete}; });
    try {
      provider.SelectProvider(false);
      // Reached only when nothing was thrown; without it, a selection that wrongly succeeds would
      // go unnoticed.
      ADD_FAILURE() << "no assertion for " << c.library;
    } catch (const ProviderAssertionError& error) {
      EXPECT_STREQ(error.what(), c.text);
    }
    // The half-installed library stays held and named, but no request calls a missing entry point.
    EXPECT_TRUE(provider.ProviderLoaded());
    EXPECT_EQ(provider.ProviderName(), fs::path(c.library).filename().string());
    EXPECT_TRUE(IsLoaded(c.library));
    TScsiRequest request = TestUnitReady();
    const std::uint32_t sent = provider.SendASPI32Command(&request);
    // Only the missing half has a fixed answer, so what sending through kWithoutSupport returns is
    // left unchecked.
    if (c.library == kWithoutSend) {
      EXPECT_EQ(sent, aspi::kStatusError);
      EXPECT_EQ(request.Status, aspi::kStatusError);
    }
    if (c.library == kWithoutSupport) {
      EXPECT_EQ(provider.GetASPI32SupportInfo(), 0xE800u);
    }
  }
  // Each provider lives for one pass of the loop, so its destructor has run by now.
  EXPECT_FALSE(IsLoaded(kWithoutSend)) << "released with the provider";
}

TEST_F(AspiProviderTest, UnloadReleasesTheLibraryOnly) {
  searchOrder_ = {kComplete};
  ASSERT_TRUE(provider_.SelectProvider(false));
  EXPECT_TRUE(provider_.UnloadProvider());
  EXPECT_FALSE(provider_.ProviderLoaded());
  EXPECT_FALSE(IsLoaded(kComplete));
  TScsiRequest request = TestUnitReady();
  EXPECT_EQ(provider_.SendASPI32Command(&request), aspi::kStatusError);
  EXPECT_TRUE(provider_.UnloadProvider()) << "nothing left to release";

  // An empty search order and a drive leave only the emulation to select. Unloading reports
  // success here too, but must leave the emulation installed.
  AspiProvider emulated(emulation_, [] { return std::vector<std::string>{}; });
  AddDrive();
  ASSERT_TRUE(emulated.SelectProvider(false));
  EXPECT_TRUE(emulated.UnloadProvider());
  EXPECT_TRUE(emulated.ProviderLoaded()) << "the emulation is not a library";
}

TEST_F(AspiProviderTest, ReinitializeReloadsTheLibrary) {
  searchOrder_ = {kComplete};
  ASSERT_TRUE(provider_.SelectProvider(false));
  // The first selection has set the flag; clearing it lets the check below prove a second search.
  searched_ = false;
  EXPECT_TRUE(provider_.ReinitializeProvider());
  EXPECT_TRUE(searched_);
  EXPECT_TRUE(provider_.ProviderLoaded());
  EXPECT_TRUE(IsLoaded(kComplete));
  // Two selections but a count of 1: the old copy must have left memory before the second load, or
  // its counter would have gone on to 2.
  EXPECT_EQ(ProviderCounter(kComplete, "TestProviderSupportInfoCalls"), 1u) << "a fresh copy of the library";
}

TEST_F(AspiProviderTest, ReinitializeClosesAndRescansTheEmulation) {
  AddDrive();
  ASSERT_TRUE(provider_.SelectProvider(false));
  TScsiRequest request = TestUnitReady();
  provider_.SendASPI32Command(&request);
  // The command leaves the device node open for later ones, which gives the re-initialisation a
  // handle to close.
  ASSERT_EQ(system_.OpenHandles(), 1u);
  // Cleared so that only the rescan's opens are counted, one for the one drive.
  system_.Opens.clear();

  EXPECT_TRUE(provider_.ReinitializeProvider());
  EXPECT_EQ(system_.OpenHandles(), 0u);
  EXPECT_EQ(system_.Opens.size(), 1u) << "the drives are scanned again";
  EXPECT_EQ(provider_.ProviderName(), "QXASPI32");
  EXPECT_EQ(provider_.GetASPI32SupportInfo(), 0x0101u);

  // Without the preference the library is tried before the rescan.
  searchOrder_ = {kComplete};
  EXPECT_TRUE(provider_.ReinitializeProvider());
  EXPECT_EQ(provider_.ProviderName(), fs::path(kComplete).filename().string());
  EXPECT_EQ(system_.OpenHandles(), 0u);
}

// A drive plugged in after the program started (a USB burner) is found by a new selection or a
// re-initialisation, whatever was installed before, nothing included.
TEST_F(AspiProviderTest, ADrivePluggedInLaterIsFoundByANewSelectionOrReinitialisation) {
  ASSERT_FALSE(provider_.SelectProvider(true));
  AddDrive();
  EXPECT_TRUE(provider_.ReinitializeProvider());
  EXPECT_EQ(provider_.ProviderName(), "QXASPI32");
  EXPECT_EQ(provider_.GetASPI32SupportInfo(), 0x0101u);

  system_.AddDevice("/dev/sr1").Address = ScsiAddress{1, 0, 0, 0};
  EXPECT_TRUE(provider_.SelectProvider(true));
  // In ASPI the low byte is the number of host adapters: drives on hosts 0 and 1 turn 0x0101 into
  // 0x0102.
  EXPECT_EQ(provider_.GetASPI32SupportInfo(), 0x0102u);
  EXPECT_EQ(emulation_.DeviceName(1, 0, 0), "/dev/sr1");
}

TEST_F(AspiProviderTest, ReinitializeReportsABrokenLibraryInsteadOfThrowing) {
  AddDrive();
  ASSERT_TRUE(provider_.SelectProvider(false));
  // SelectProvider throws for this library. Re-initialising returns false instead, and the broken
  // library stays installed and named although a drive is there for the emulation.
  searchOrder_ = {kWithoutSend};
  EXPECT_FALSE(provider_.ReinitializeProvider());
  EXPECT_EQ(provider_.ProviderName(), fs::path(kWithoutSend).filename().string());
}

TEST_F(AspiProviderTest, RequestsFromSeveralThreadsAreSerialised) {
  AddDrive();
  ASSERT_TRUE(provider_.SelectProvider(false));
  std::atomic<int> completed{0};
  std::vector<std::thread> threads;
  // Four threads of 50 requests must give 200 completions. Reading the name in between makes it
  // compete with the commands, and the total is read only after all threads are joined.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        TScsiRequest request = TestUnitReady();
        if (provider_.SendASPI32Command(&request) == aspi::kStatusComplete) ++completed;
        provider_.ProviderName();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(completed, 200);
}

// The process-wide provider, as the drive layer reaches it, over simulated devices.
TEST(ProcessWideProviderTest, SimulatedDevicesAndResetBetweenTests) {
  test::SimulatedDeviceAccess system;
  system.AddDevice("/dev/sr0").Address = ScsiAddress{0, 0, 0, 0};
  // The process-wide objects outlive this test while `system` is local, so the calls at the end
  // must detach them from it before it goes out of scope.
  SptiEmulation::Instance().UseDeviceAccess(system);
  AspiProvider::Instance().SetSearchOrder([] { return std::vector<std::string>{}; });

  EXPECT_TRUE(SelectProvider(false));
  EXPECT_TRUE(ProviderLoaded());
  EXPECT_EQ(ProviderName(), "QXASPI32");
  EXPECT_EQ(GetASPI32SupportInfo(), 0x0101u);
  TScsiRequest request = TestUnitReady();
  EXPECT_EQ(SendASPI32Command(&request), aspi::kStatusComplete);
  EXPECT_EQ(system.OpenHandles(), 1u);

  // Reset comes while the simulated devices are still in use, so that the open handle is closed on
  // them; only then does the emulation return to the system's drives.
  AspiProvider::Instance().Reset();
  EXPECT_FALSE(ProviderLoaded());
  EXPECT_EQ(ProviderName(), "");
  EXPECT_EQ(system.OpenHandles(), 0u);

  AspiProvider::Instance().SetSearchOrder(DefaultProviderSearchOrder);
  SptiEmulation::Instance().UseSystemDevices();
}

// The order of the search, and the folders it never takes.
TEST(ProviderSearchOrderTest, SettingThenExecutableFolderThenSystemSearch) {
  struct Case {
    const char* setting;
    fs::path folder;
    std::vector<std::string> expected;
  };
  // A null or empty setting drops the first entry, and an empty or relative executable folder
  // drops the second, so that no path depends on the current directory. The bare name stays last
  // in each case and is left to the loader's own search.
  const Case cases[] = {
      {"/opt/aspi/libvirtual.so",
       "/usr/lib/corvane",
       {"/opt/aspi/libvirtual.so", "/usr/lib/corvane/libwnaspi32.so", "libwnaspi32.so"}},
      {nullptr, "/usr/lib/corvane", {"/usr/lib/corvane/libwnaspi32.so", "libwnaspi32.so"}},
      {"", "/usr/lib/corvane", {"/usr/lib/corvane/libwnaspi32.so", "libwnaspi32.so"}},
      {nullptr, "", {"libwnaspi32.so"}},
      {nullptr, "bin", {"libwnaspi32.so"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProviderSearchOrder(c.setting, c.folder), c.expected) << c.folder;
  }
}

class ProviderLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A setting inherited from the environment would be searched first and decide these tests, so
    // it is removed.
    environment_.Set(kProviderLibrarySetting, std::nullopt);
    workingFolder_ = fs::current_path();
    // Nothing of that name may be installed, or the system search would hide what is tested.
    ASSERT_FALSE(DynamicLibrary::Open(kProviderLibraryName).IsLoaded());
  }
  void TearDown() override {
    // A test may have moved into folder_; TearDown runs before the members are destroyed, so the
    // process has left the folder by the time it is removed.
    fs::current_path(workingFolder_);
  }

  test::SimulatedDeviceAccess system_;
  SptiEmulation emulation_{system_};
  test::TempFolder folder_;
  test::ScopedEnvironment environment_;
  fs::path workingFolder_;
};

TEST_F(ProviderLocationTest, TheCurrentDirectoryIsNeverSearched) {
  // The copy is a working provider under the very name that is searched for, so a search of this
  // folder would make the selection succeed. No drive is added, as the emulation would then
  // succeed in its place.
  fs::copy_file(kComplete, folder_ / kProviderLibraryName);
  fs::current_path(folder_.Path());

  AspiProvider provider(emulation_, DefaultProviderSearchOrder);
  EXPECT_FALSE(provider.SelectProvider(false));
  EXPECT_FALSE(IsLoaded((folder_ / kProviderLibraryName).string()));
}

TEST_F(ProviderLocationTest, TheSettingNamesTheLibrary) {
  // The file has a name of its own, so the name reported below can only come from the setting.
  const fs::path library = folder_ / "libcustom.so";
  fs::copy_file(kComplete, library);
  setenv(kProviderLibrarySetting, library.c_str(), 1);

  AspiProvider provider(emulation_, DefaultProviderSearchOrder);
  EXPECT_TRUE(provider.SelectProvider(false));
  EXPECT_EQ(provider.ProviderName(), "libcustom.so");
}

TEST_F(ProviderLocationTest, TheSettingComesBeforeTheExecutableFolder) {
  fs::create_directory(folder_ / "bin");
  fs::copy_file(kComplete, folder_ / "bin" / kProviderLibraryName);
  fs::copy_file(kComplete, folder_ / "libcustom.so");
  const std::string setting = (folder_ / "libcustom.so").string();

  // Both files are copies of one provider, so only the reported name tells which was taken.
  AspiProvider both(emulation_, [&] { return ProviderSearchOrder(setting.c_str(), folder_ / "bin"); });
  EXPECT_TRUE(both.SelectProvider(false));
  EXPECT_EQ(both.ProviderName(), "libcustom.so");

  // Without the setting the same folder does serve, which shows that its library lost above by
  // order alone.
  AspiProvider folderOnly(emulation_, [&] { return ProviderSearchOrder(nullptr, folder_ / "bin"); });
  EXPECT_TRUE(folderOnly.SelectProvider(false));
  EXPECT_EQ(folderOnly.ProviderName(), kProviderLibraryName);
  // The bare file name does not say where the library came from, so the full path is checked too.
  EXPECT_TRUE(IsLoaded((folder_ / "bin" / kProviderLibraryName).string()));
}

}  // namespace
}  // namespace corvane
