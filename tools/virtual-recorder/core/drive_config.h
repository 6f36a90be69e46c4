#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::vr {

// Durations of the drive's own work. With realTime off, commands without the immediate bit
// finish at once; with the immediate bit the drive stays busy for these durations either way.
struct DriveTiming {
  bool realTime = false;  // writing takes the time of the current speed; the buffer fills and drains
  std::uint32_t closeSessionMs = 500;
  std::uint32_t minimalBlankMs = 2000;
  std::uint32_t fullBlankMs = 6000;
  std::uint32_t formatMs = 3000;
  std::uint32_t opcMs = 0;
};

// Everything that makes one virtual drive differ from another.
struct DriveConfig {
  std::uint8_t deviceType = 0x05;
  std::string vendor = "CORVANE";
  std::string product = "VIRTUAL RECORDER";
  std::string revision = "1.00";
  std::string serialNumber = "VR000000";  // unit serial number page (80h) and device identification

  // Mode page 2Ah.
  std::uint8_t readCapabilities = 0x3F;   // CD-R, CD-RW, method 2, DVD-ROM, DVD-R, DVD-RAM
  std::uint8_t writeCapabilities = 0x37;  // CD-R, CD-RW, test write, DVD-R, DVD-RAM
  bool bufferUnderrunFree = true;         // BUF
  std::uint16_t maxReadSpeed = 8467;      // kB/s
  std::uint16_t bufferSizeKb = 2048;
  std::vector<std::uint16_t> writeSpeeds = {8467, 7056, 5645, 4234, 2822, 1411, 706};  // kB/s

  bool vendorPage30 = false;
  bool acceptTrackAtOnce = true;
  bool acceptSessionAtOnce = true;
  bool acceptRaw = true;
  bool blockDescriptor = false;  // MODE SENSE replies carry an 8-byte block descriptor
  bool getConfiguration = true;
  bool atip = true;
  bool acceptRewind = false;  // command 01h
  bool cdText = true;         // writes R-W in the lead-in of a session at once (CD-TEXT)

  DriveTiming timing;

  std::uint16_t MaxWriteSpeed() const;
  std::uint16_t MinWriteSpeed() const;
};

}  // namespace corvane::vr
