/*
 * Gives each test a burner wired to the recording provider and undoes the global part afterwards.
 * The provider and the transport are process-wide instances, so they are reset both before and
 * after a test, and the default search order is put back at the end.
 */
#include "drive_fixture.h"

#include "transport/aspi_provider.h"
#include "transport/provider_search_order.h"

namespace corvane::test {

void DriveFixture::SetUp() {
  provider.Reset();
  AspiProvider& transport = AspiProvider::Instance();
  transport.Reset();
  transport.SetSearchOrder([] { return std::vector<std::string>{CORVANE_RECORDING_PROVIDER}; });
  // A failure here returns from SetUp at once, and GoogleTest then skips the test body.
  ASSERT_TRUE(transport.SelectProvider(false));
  device.SetAddress(1, 0, 0);
  device.OnDebugMessage = [this](TSCSIDevice&, const std::string& message, std::uint8_t type) {
    lines.push_back(message);
    lineTypes.push_back(type);
  };
  device.OnCommandIssued = [this](const TScsiRequest&, std::int32_t timeOutMs) {
    timeOuts.push_back(timeOutMs);
  };
}

void DriveFixture::TearDown() {
  provider.Reset();
  AspiProvider& transport = AspiProvider::Instance();
  transport.Reset();
  transport.SetSearchOrder(DefaultProviderSearchOrder);
}

RecordedCommand DriveFixture::OnlyCommand() const {
  const auto commands = provider.Commands();
  // An EXPECT is needed because ASSERT macros can't be used in a function that returns a value;
  // the empty command below keeps a failing test from reading a missing element.
  EXPECT_EQ(commands.size(), 1u);
  return commands.empty() ? RecordedCommand{} : commands.front();
}

std::string DriveFixture::HexText(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::string DriveFixture::CdbText(const TScsiRequest& request) {
  return HexText(request.Cdb, request.CdbLength);
}

}  // namespace corvane::test
