#include "drive_fixture.h"

#include "transport/aspi_provider.h"
#include "transport/provider_search_order.h"

namespace corvane::test {

void DriveFixture::SetUp() {
  provider.Reset();
  AspiProvider& transport = AspiProvider::Instance();
  transport.Reset();
  transport.SetSearchOrder([] { return std::vector<std::string>{CORVANE_RECORDING_PROVIDER}; });
  ASSERT_TRUE(transport.SelectProvider(false));
  device.SetAddress(1, 0, 0);
  device.OnDebugMessage = [this](TSCSIDevice&, const std::string& message, std::uint8_t type) {
    lines.push_back(message);
    lineTypes.push_back(type);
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
  EXPECT_EQ(commands.size(), 1u);
  return commands.empty() ? RecordedCommand{} : commands.front();
}

}  // namespace corvane::test
