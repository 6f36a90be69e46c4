/*
 * Loads the built library as a host program would, through dlopen and the two ASPI entry points,
 * and checks it from the outside. The settings file and the environment variable that names it are
 * in place before the first call. The requests then go from the adapter inquiry down to SCSI
 * commands for single drives, and the trace file shows at the end which of them arrived at a
 * drive.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_folder.h"
#include "transport/adapter_inquiry_request.h"
#include "transport/aspi_constants.h"
#include "transport/aspi_entry_points.h"
#include "transport/scsi_request.h"

namespace corvane::vr::test {
namespace {

// The library reads its settings once, when first called; this is the only test that loads it.
TEST(ProviderLibraryTest, ServesTheDrivesOfItsSettingsFileAndTracesThem) {
  corvane::test::TempFolder folder;
  const auto trace = folder.Path() / "commands.trace";
  const auto settings = folder.WriteFile(
      "recorders.conf",
      "trace_file = " + trace.string() + "\n[drive]\nfolder = " + (folder.Path() / "a").string() +
          "\nproduct = FIRST\n[drive]\nfolder = " + (folder.Path() / "b").string() + "\nmedium = cd-rw\n");
  ASSERT_EQ(setenv("CORVANE_VIRTUAL_RECORDER", settings.c_str(), 1), 0);
  void* library = dlopen(CORVANE_VIRTUAL_RECORDER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto* supportInfo = reinterpret_cast<GetASPI32SupportInfoProc*>(dlsym(library, aspi::kSupportInfoSymbol));
  auto* send = reinterpret_cast<SendASPI32CommandProc*>(dlsym(library, aspi::kSendCommandSymbol));
  ASSERT_NE(supportInfo, nullptr);
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(dlsym(library, "_ZN7corvane2vr8AspiHost4SendEPv"), nullptr);  // nothing else is exported

  // The low byte is the number of adapters, the byte above it the status "complete".
  EXPECT_EQ(supportInfo(), 0x0101u);
  TAdapterInquiryRequest inquiry;
  inquiry.Command = aspi::kHostAdapterInquiry;
  EXPECT_EQ(send(&inquiry), aspi::kStatusComplete);
  EXPECT_EQ(inquiry.HaCount, 1);

  std::uint8_t data[56] = {};
  TScsiRequest info;
  info.Command = aspi::kExecuteScsiCommand;
  info.Target = 1;
  info.Flags = aspi::kFlagDataIn;
  info.CdbLength = 10;
  // READ DISC INFORMATION; byte 8 is the low byte of the allocation length, 56, which the trace
  // shows as 38 hex.
  info.Cdb[0] = 0x51;
  info.Cdb[8] = sizeof data;
  info.DataBuffer = data;
  info.DataLength = sizeof data;
  info.SenseLength = 32;
  EXPECT_EQ(send(&info), aspi::kStatusComplete);
  EXPECT_EQ(data[2], 0x10);  // the second drive holds a blank CD-RW
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "b" / "layout.txt"));

  // The CDB stays all zero, which is TEST UNIT READY; no target is set, and the trace shows drive
  // 0 answering.
  TScsiRequest ready;
  ready.Command = aspi::kExecuteScsiCommand;
  ready.CdbLength = 6;
  ready.SenseLength = 32;
  EXPECT_EQ(send(&ready), aspi::kStatusComplete);

  // The two drives have targets 0 and 1, so 2 is the first number without one.
  info.Target = 2;
  EXPECT_EQ(send(&info), aspi::kStatusNoDevice);
  dlclose(library);

  // Each line names the target that answered; a request for no device reaches no drive.
  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "target 1 | 51 00 00 00 00 00 00 00 38 00 | 56 | 00\n"
            "target 0 | 00 00 00 00 00 00 | 0 | 00\n");
  unsetenv("CORVANE_VIRTUAL_RECORDER");
}

}  // namespace
}  // namespace corvane::vr::test
