/*
 * These tests build a host from settings text, pass it request blocks through Send and check what
 * it writes back into them. Results are read from Send's return value, from the block's status
 * byte and, for requests with event notification, after waiting on the event. Blocks, data buffers
 * and events belong to the test and are passed by pointer, so they have to stay in place until
 * their request has ended. The drives keep their state in a folder of the fixture, which lets one
 * test open the same drive twice. The settings parser and its default folder are tested on their
 * own, without a host.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>

#include "aspi_host.h"
#include "manual_clock.h"
#include "platform/manual_reset_event.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "transport/abort_request.h"
#include "transport/adapter_inquiry_request.h"
#include "transport/aspi_constants.h"
#include "transport/disk_info_request.h"
#include "transport/scsi_request.h"

namespace corvane::vr::test {
namespace {

// Read through atomic_ref because the host's worker may store the status while the test looks at
// it. The acquire load makes whatever was written before a matching release store visible too.
std::uint8_t StatusOf(TScsiRequest& request) {
  return std::atomic_ref<std::uint8_t>(request.Status).load(std::memory_order_acquire);
}

class AspiHostTest : public ::testing::Test {
 protected:
  // Relative to the fixture's folder, so a drive without a folder of its own lands there. Text
  // that does not parse fails the test but does not stop it: the caller goes on with default
  // settings.
  ProviderSettings Settings(const std::string& text) {
    std::string error;
    auto settings = ProviderSettings::Parse(text, folder_.Path(), error);
    EXPECT_TRUE(settings.has_value()) << error;
    return settings.value_or(ProviderSettings{});
  }
  // The block only points to the data buffer, so the caller keeps that alive until the request has
  // ended. The command bytes are copied without a bound check and must fit the block's Cdb array;
  // their number becomes CdbLength.
  static TScsiRequest Request(std::uint8_t target, std::initializer_list<std::uint8_t> cdb,
                              std::uint8_t flags, std::uint8_t* data = nullptr, std::uint32_t length = 0) {
    TScsiRequest request;
    request.Command = aspi::kExecuteScsiCommand;
    request.Target = target;
    request.Flags = flags;
    request.CdbLength = static_cast<std::uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), request.Cdb);
    request.SenseLength = 32;
    request.DataBuffer = data;
    request.DataLength = length;
    return request;
  }

  // A fixture member outlives the locals of a test body, so the folder is still there while a host
  // declared in the test is being destroyed.
  corvane::test::TempFolder folder_;
};

TEST_F(AspiHostTest, SettingsFileIsParsedAndRejectsUnknownKeys) {
  const auto settings = Settings(
      "# two drives\n"
      "async = yes\n"
      "trace_file = /tmp/x.trace\n"
      "trace_flush = yes\n"
      "[drive]\n"
      "vendor = ACME\n"
      "product = WRITER  \n"
      "serial = ABC123\n"
      "write_speeds = 706, 1411\n"
      "write_types = tao,sao\n"
      "medium = cd-rw\n"
      "cd_minutes = 74\n"
      "[drive]\n"
      "folder = /var/tmp/second\n"
      "device_type = 0x04\n"
      "medium = dvd+rw\n"
      "hang_opcode = 0x2A\n");
  EXPECT_TRUE(settings.asynchronous);
  EXPECT_EQ(settings.traceFile, "/tmp/x.trace");
  EXPECT_TRUE(settings.traceFlush);
  ASSERT_EQ(settings.drives.size(), 2u);
  EXPECT_EQ(settings.drives[0].config.vendor, "ACME");
  // The two spaces after WRITER in the text are trimmed.
  EXPECT_EQ(settings.drives[0].config.product, "WRITER");
  EXPECT_EQ(settings.drives[0].config.serialNumber, "ABC123");
  // The second drive names no serial, so it gets one ending in its target number, 1.
  EXPECT_EQ(settings.drives[1].config.serialNumber, "VR000001") << "each target its own by default";
  EXPECT_EQ(settings.drives[0].config.writeSpeeds, (std::vector<std::uint16_t>{706, 1411}));
  // write_types replaces the accepted set: raw is not listed, so it is off.
  EXPECT_FALSE(settings.drives[0].config.acceptRaw);
  EXPECT_EQ(settings.drives[0].medium, MediumType::kCdRw);
  EXPECT_EQ(settings.drives[0].cdMinutes, 74);
  // Without a folder key the drive's folder is named after its position in the file, below the
  // base folder.
  EXPECT_EQ(settings.drives[0].folder, folder_.Path() / "target0");
  EXPECT_EQ(settings.drives[1].folder, "/var/tmp/second");
  EXPECT_EQ(settings.drives[1].config.deviceType, 0x04);
  EXPECT_EQ(settings.drives[1].hangOpcode, 0x2A);

  // In turn: an unknown key, an unknown medium, a drive key before the first [drive], a vendor of
  // nine characters where INQUIRY has room for eight, a length that is not accepted, and a key
  // without a value.
  for (const char* bad : {"[drive]\ncolour = red\n", "[drive]\nmedium = floppy\n", "vendor = X\n",
                          "[drive]\nvendor = NINECHARS\n", "[drive]\ncd_minutes = 90\n", "async\n"}) {
    std::string error;
    EXPECT_FALSE(ProviderSettings::Parse(bad, folder_.Path(), error).has_value()) << bad;
    EXPECT_NE(error.find("line"), std::string::npos);
  }
}

// XDG_DATA_HOME, else HOME, else the user's home of the password database: never a folder
// relative to wherever the program was started.
TEST_F(AspiHostTest, DefaultFolderIsNeverTheCurrentFolder) {
  // An unset, empty or relative value falls through to the next source, and with no absolute path
  // left the result is empty. XDG_DATA_HOME already is the data folder, so only the two homes get
  // .local/share added: /data gives /data/corvane/virtual-recorder.
  const struct {
    const char* xdgDataHome;
    const char* home;
    const char* accountHome;
    const char* folder;
  } cases[] = {
      {"/data", "/home/u", "/account", "/data/corvane/virtual-recorder"},
      {nullptr, "/home/u", "/account", "/home/u/.local/share/corvane/virtual-recorder"},
      {"relative", "/home/u", "/account", "/home/u/.local/share/corvane/virtual-recorder"},
      {nullptr, nullptr, "/account", "/account/.local/share/corvane/virtual-recorder"},
      {nullptr, "", "/account", "/account/.local/share/corvane/virtual-recorder"},
      {"", "relative", "/account", "/account/.local/share/corvane/virtual-recorder"},
      {nullptr, nullptr, nullptr, ""},
      {nullptr, "relative", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProviderSettings::DefaultFolder(c.xdgDataHome, c.home, c.accountHome), c.folder)
        << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << ", " << (c.home ? c.home : "(unset)") << ", "
        << (c.accountHome ? c.accountHome : "(none)");
  }
}

// Without HOME the drive is kept in the user's home, and the settings say where; a user without
// a home is told what to set.
TEST_F(AspiHostTest, WithoutHomeTheDriveIsKeptInTheUsersHomeFolder) {
  corvane::test::ScopedEnvironment environment;
  environment.Set("HOME", std::nullopt);
  environment.Set("XDG_DATA_HOME", std::nullopt);
  environment.Set("CORVANE_VIRTUAL_RECORDER", std::nullopt);
  std::string error;
  const auto settings = ProviderSettings::FromEnvironment(error);
  // Looked up after FromEnvironment, because getpwuid may return a static record that the next
  // lookup overwrites.
  const passwd* account = ::getpwuid(::getuid());
  // Some accounts have no absolute home, so the test accepts either outcome and picks the one to
  // expect from the account it runs under.
  if (account == nullptr || account->pw_dir == nullptr || account->pw_dir[0] != '/') {
    EXPECT_TRUE(settings.drives.empty());
    EXPECT_NE(error.find("set HOME or XDG_DATA_HOME"), std::string::npos) << error;
    return;
  }
  EXPECT_EQ(error, "");
  const auto folder = std::filesystem::path(account->pw_dir) / ".local/share/corvane/virtual-recorder";
  ASSERT_EQ(settings.drives.size(), 1u);
  EXPECT_EQ(settings.drives[0].folder, folder);
  EXPECT_EQ(settings.note,
            "HOME is not set: the drives are kept in " + folder.string() + " (the user's home folder)");
}

TEST_F(AspiHostTest, FreshDriveGetsTheConfiguredMedium) {
  {
    // The inner scope ends this host before the second one opens the same target0 folder.
    AspiHost host(Settings("[drive]\nmedium = cd-rw\ncd_minutes = 74\n"));
    EXPECT_EQ(host.Recorder(0).CurrentMedium().type, MediumType::kCdRw);
    // 74 minutes at 75 frames a second are 74 * 60 * 75 = 333000 frames. Less the 150 frames
    // before address 0 that leaves 332850, and the expected value is one below it.
    EXPECT_EQ(host.Recorder(0).CurrentMedium().capacity, 332849);
    host.Recorder(0).InsertMedium(MediumType::kDvdR);
  }
  AspiHost again(Settings("[drive]\nmedium = cd-rw\n"));
  EXPECT_EQ(again.Recorder(0).CurrentMedium().type, MediumType::kDvdR);  // the folder's medium wins
}

TEST_F(AspiHostTest, AdapterInquiryAndDiskInformation) {
  AspiHost host(Settings("[drive]\n[drive]\n"));
  // The high byte is the status and the low byte the number of adapters, so 0x0101 means complete
  // with one adapter. The host without drives below is checked by the high byte alone.
  EXPECT_EQ(host.SupportInfo(), 0x0101u);
  TAdapterInquiryRequest inquiry;
  inquiry.Command = aspi::kHostAdapterInquiry;
  EXPECT_EQ(host.Send(&inquiry), aspi::kStatusComplete);
  EXPECT_EQ(inquiry.Status, aspi::kStatusComplete);
  EXPECT_EQ(inquiry.HaCount, 1);
  // The name fills all 16 characters, so the length is given instead of relying on a terminator.
  EXPECT_EQ(std::string(inquiry.ManagerId, 16), "CORVANE VIRT MGR");
  EXPECT_STREQ(inquiry.AdapterId, "VIRTUAL");
  inquiry.HostAdapter = 1;
  EXPECT_EQ(host.Send(&inquiry), aspi::kStatusInvalidHostAdapter);

  TDiskInfoRequest disk;
  disk.Command = aspi::kGetDiskInfo;
  disk.Target = 1;
  EXPECT_EQ(host.Send(&disk), aspi::kStatusComplete);
  EXPECT_EQ(disk.Int13Drive, 4);
  // Two drives take targets 0 and 1, which makes 2 the first one without a device.
  disk.Target = 2;
  EXPECT_EQ(host.Send(&disk), aspi::kStatusNoDevice);

  AspiHost none(ProviderSettings{});
  EXPECT_EQ(none.SupportInfo() >> 8, aspi::kSupportNoAdapters);
}

TEST_F(AspiHostTest, ExecuteFillsStatusTargetStatusAndSense) {
  // The first drive is left empty to make TEST UNIT READY fail; the second has its own product
  // name to show that Target picks the drive.
  AspiHost host(Settings("[drive]\nmedium = none\nproduct = FIRST\n[drive]\nproduct = SECOND\n"));
  std::uint8_t data[36] = {};
  auto inquiry = Request(1, {0x12, 0, 0, 0, 36, 0}, aspi::kFlagDataIn, data, sizeof data);
  EXPECT_EQ(host.Send(&inquiry), aspi::kStatusComplete);
  // Standard INQUIRY data holds the product name from byte 16.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data) + 16, 6), "SECOND");

  auto ready = Request(0, {0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(host.Send(&ready), aspi::kStatusError);
  // Send reports only that the command failed; the reason is in the block. Target status 0x02 is
  // CHECK CONDITION, and the sense says not ready (key 2), medium not present (0x3A).
  EXPECT_EQ(ready.TargetStatus, 0x02);
  EXPECT_EQ(ready.Sense[0], 0x70);
  EXPECT_EQ(ready.Sense[2], 0x02);
  EXPECT_EQ(ready.Sense[12], 0x3A);

  auto missing = Request(2, {0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(host.Send(&missing), aspi::kStatusNoDevice);
  // The first byte is the command code, and this one is unknown. The block is eight bytes long, so
  // reading it as a full SCSI request would run past its end.
  std::uint8_t bogus[8] = {0x42};
  EXPECT_EQ(host.Send(bogus), aspi::kStatusInvalidRequest);
}

TEST_F(AspiHostTest, AsynchronousRequestsCompleteOnTheWorkerAndSignal) {
  ManualResetEvent done;  // outlives the host's worker
  AspiHost host(Settings("async = yes\n[drive]\n"));
  std::uint8_t data[36] = {};
  auto request =
      Request(0, {0x12, 0, 0, 0, 36, 0}, aspi::kFlagDataIn | aspi::kFlagEventNotify, data, sizeof data);
  request.NotifyEvent = &done;
  const auto returned = host.Send(&request);
  // The worker may finish before Send returns, so both answers are right. Only the event tells
  // when the data can be read.
  EXPECT_TRUE(returned == aspi::kStatusPending || returned == aspi::kStatusComplete);
  ASSERT_TRUE(done.Wait(10000));
  EXPECT_EQ(StatusOf(request), aspi::kStatusComplete);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data) + 8, 7), "CORVANE");

  // Without event notification the request finishes before Send returns.
  auto plain = Request(0, {0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(host.Send(&plain), aspi::kStatusComplete);
}

TEST_F(AspiHostTest, NeverFinishingCommandEndsOnlyByAbort) {
  ManualResetEvent done;
  AspiHost host(Settings("[drive]\nhang_opcode = 0x35\n"));
  auto request = Request(0, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, aspi::kFlagEventNotify);
  request.NotifyEvent = &done;
  // Pending although the settings do not ask for asynchronous requests: the command never ends, so
  // Send cannot wait for it.
  EXPECT_EQ(host.Send(&request), aspi::kStatusPending);
  EXPECT_FALSE(done.Wait(50));
  EXPECT_EQ(StatusOf(request), aspi::kStatusPending);

  TAbortRequest abort;
  abort.Command = aspi::kAbortRequest;
  abort.RequestToAbort = &request;
  EXPECT_EQ(host.Send(&abort), aspi::kStatusComplete);
  // The event is checked without waiting, so the abort must have finished the request by the time
  // Send returns.
  EXPECT_TRUE(done.IsSet());
  EXPECT_EQ(StatusOf(request), aspi::kStatusAborted);
  EXPECT_EQ(host.Send(&abort), aspi::kStatusAbortFailed);  // nothing left to abort

  // The aborted command must not leave the drive blocked for the next one.
  auto other = Request(0, {0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(host.Send(&other), aspi::kStatusComplete);
}

TEST_F(AspiHostTest, ConcurrentAsynchronousRequestsAreSerialised) {
  constexpr int kRequests = 40;
  // Sized once and never grown, because each request keeps a pointer to its event.
  std::vector<ManualResetEvent> events(kRequests);
  std::vector<TScsiRequest> requests;
  requests.reserve(kRequests);
  for (int i = 0; i < kRequests; ++i) {
    requests.push_back(Request(static_cast<std::uint8_t>(i % 2), {0, 0, 0, 0, 0, 0}, aspi::kFlagEventNotify));
    requests.back().NotifyEvent = &events[i];
  }
  const auto trace = folder_.Path() / "both.trace";
  // Declared after the events and requests, so it is destroyed first and its worker cannot outlive
  // them. With trace_flush the file can be read below while the host is still open.
  AspiHost host(
      Settings("async = yes\ntrace_file = " + trace.string() + "\ntrace_flush = yes\n[drive]\n[drive]\n"));
  // This thread sends the even requests, all for target 0, and the other the odd ones for target
  // 1, so the threads share the host but no request.
  std::thread first([&] {
    for (int i = 0; i < kRequests; i += 2) host.Send(&requests[i]);
  });
  std::thread second([&] {
    for (int i = 1; i < kRequests; i += 2) host.Send(&requests[i]);
  });
  first.join();
  second.join();
  for (int i = 0; i < kRequests; ++i) {
    // Waiting for every event first means that no request is still running when the traces are
    // counted.
    ASSERT_TRUE(events[i].Wait(10000)) << i;
    EXPECT_EQ(StatusOf(requests[i]), aspi::kStatusComplete);
  }
  EXPECT_EQ(host.Recorder(0).Trace().size() + host.Recorder(1).Trace().size(), std::size_t{kRequests});

  // Both drives share the trace file; every line stays whole.
  std::ifstream in(trace);
  int lines[2] = {};
  for (std::string line; std::getline(in, line);) {
    if (line == "target 0 | 00 00 00 00 00 00 | 0 | 00") {
      ++lines[0];
    } else {
      // A line torn or mixed by two writers matches neither text and fails here.
      EXPECT_EQ(line, "target 1 | 00 00 00 00 00 00 | 0 | 00");
      ++lines[1];
    }
  }
  EXPECT_EQ(lines[0], kRequests / 2);
  EXPECT_EQ(lines[1], kRequests / 2);
}

}  // namespace
}  // namespace corvane::vr::test
