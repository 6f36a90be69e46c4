/*
 * Checks that integers of two, three and four bytes reach memory in the byte order asked for and
 * read back unchanged, and that an event stays signalled until it is reset.
 */
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "platform/byte_order.h"
#include "platform/manual_reset_event.h"

namespace corvane {
namespace {

TEST(ByteOrder, BigAndLittleEndianRoundTrips) {
  std::array<std::uint8_t, 4> b{};
  byte_order::WriteBE32(b.data(), 0x01020304u);
  EXPECT_EQ(b, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(byte_order::ReadBE32(b.data()), 0x01020304u);
  // Starting one byte in skips the 1, so the three bytes read are 2, 3 and 4; the 16-bit read
  // below starts at the 3 in the same way.
  EXPECT_EQ(byte_order::ReadBE24(b.data() + 1), 0x020304u);
  EXPECT_EQ(byte_order::ReadBE16(b.data() + 2), 0x0304u);
  EXPECT_EQ(byte_order::ReadLE32(b.data()), 0x04030201u);
  EXPECT_EQ(byte_order::ReadLE16(b.data()), 0x0201u);

  byte_order::WriteLE32(b.data(), 0xFFFFFF6Au);  // -150 as a two's complement address
  EXPECT_EQ(b, (std::array<std::uint8_t, 4>{0x6A, 0xFF, 0xFF, 0xFF}));
  std::array<std::uint8_t, 5> wide{};
  byte_order::WriteBE24(wide.data(), 0xABCDEFu);
  byte_order::WriteBE16(wide.data() + 3, 0x1234u);
  EXPECT_EQ(wide, (std::array<std::uint8_t, 5>{0xAB, 0xCD, 0xEF, 0x12, 0x34}));
  byte_order::WriteLE16(b.data(), 0xBEEFu);
  EXPECT_EQ(b[0], 0xEF);
  EXPECT_EQ(b[1], 0xBE);
}

TEST(ManualResetEvent, StaysSetUntilResetAndWakesAWaiter) {
  ManualResetEvent event;
  EXPECT_FALSE(event.Wait(1));
  std::thread setter([&] { event.Set(); });
  // Either thread may come first: a Set made before this Wait is not lost, because the event stays
  // set.
  event.Wait();
  setter.join();
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.Wait(0));
  event.Reset();
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.Wait(0));
}

}  // namespace
}  // namespace corvane
