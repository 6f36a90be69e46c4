#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "recording_provider.h"

namespace corvane::test {

// INQUIRY data of 128 bytes: device type, then vendor (8), product (16) and revision (4) as given.
std::vector<std::uint8_t> InquiryReply(std::uint8_t deviceType, const std::string& vendor,
                                       const std::string& product, const std::string& revision = "1.00");

// A MODE SENSE (10) reply carrying `page`, after an 8-byte block descriptor when asked.
std::vector<std::uint8_t> ModeReply(const std::vector<std::uint8_t>& page, bool blockDescriptor = false);

// Page 2Ah with the given read and write bits and speeds (kB/s).
std::vector<std::uint8_t> CapabilitiesPage(std::uint8_t readBits, std::uint8_t writeBits,
                                           std::uint16_t maxRead, std::uint16_t maxWrite,
                                           std::uint16_t currentWrite, std::uint16_t bufferKb = 2048,
                                           std::uint8_t byte4 = 0);

// Page 05h of 52 bytes: page length 32h, recognisable bytes everywhere else.
std::vector<std::uint8_t> WriteParametersPage();

// A drive answering from what it is given; every command it has no answer for succeeds without data.
struct ScriptedDrive {
  std::vector<std::uint8_t> inquiry = InquiryReply(0x05, "VENDOR", "RECORDER");
  std::vector<std::uint8_t> capabilitiesDefault;  // empty: the command fails
  std::vector<std::uint8_t> capabilitiesCurrent;
  std::vector<std::uint8_t> vendorPage30;
  std::vector<std::uint8_t> writeParameters = ModeReply(WriteParametersPage());
  // MODE SELECT lists the drive refuses; it gets the list as sent.
  std::function<bool(const std::vector<std::uint8_t>& list)> refuseModeSelect;
  std::map<std::uint8_t, std::function<ScriptedReply(const TScsiRequest&)>> byOpcode;

  ScriptedReply operator()(const TScsiRequest& request) const;
};

ScriptedReply DataReply(std::vector<std::uint8_t> data);
ScriptedReply Refused();  // ILLEGAL REQUEST, INVALID FIELD IN CDB

}  // namespace corvane::test
