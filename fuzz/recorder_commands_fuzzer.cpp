// The virtual recorder's command decoding: a drive and its medium chosen by the first bytes, then
// command blocks of any length with data of any length in any direction, on a manual clock.
//
// Input: medium state, drive options, then commands, each as
//   head (CDB length in the low 5 bits; bit 7: a fault to inject, described by the bytes that
//   follow it) | CDB | direction (low 2 bits; the upper six advance the clock by that many
//   100 ms) | data length (16 bits, little-endian) | the data, for data out only.
// Properties: every answer is a well-formed status with fixed-format sense, the residual never
// exceeds the buffer, and the medium the recorder describes reads back as the same medium.
#include <cstdint>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "manual_clock.h"
#include "medium_store.h"
#include "sub_channel_crc.h"
#include "support/fuzz_check.h"
#include "support/fuzz_input.h"
#include "support/temp_folder.h"
#include "virtual_recorder.h"

namespace {

using corvane::fuzz::FuzzInput;
using namespace corvane::vr;

constexpr std::size_t kMaxCommands = 64;

// Appends a session of `tracks` audio or data tracks of 20 seconds each where the medium's next
// track goes.
void AddSession(Medium& medium, int tracks, bool closed, TrackMode mode) {
  RecordedSession session;
  session.number = static_cast<int>(medium.sessions.size()) + 1;
  std::int32_t start = medium.NextTrackStart();
  int number = medium.TrackCount() + 1;
  for (int i = 0; i < tracks; ++i, ++number) {
    RecordedTrack track;
    track.number = number;
    track.start = start;
    track.end = start + 1500;
    track.mode = mode;
    track.control = mode == TrackMode::kAudio ? 0x0 : 0x4;
    track.indexes = {{1, start}};
    session.tracks.push_back(track);
    start = track.end + (medium.Traits().isCd ? 150 : 0);
  }
  session.closed = closed;
  session.leadOut = session.tracks.back().end;
  medium.sessions.push_back(session);
}

// A title pack and the three size packs of block 0, with their CRCs.
std::vector<std::uint8_t> CdTextPacks() {
  const std::uint8_t heads[4][4] = {{0x80, 0, 0, 0}, {0x8F, 0, 1, 0}, {0x8F, 1, 2, 0}, {0x8F, 2, 3, 0}};
  std::vector<std::uint8_t> packs;
  for (const auto& head : heads) {
    std::uint8_t pack[18] = {head[0], head[1], head[2], head[3], 'A', 0, 'B', 0, 'C', 0};
    const std::uint16_t crc = SubChannelCrc(std::span(pack, 16));
    pack[16] = static_cast<std::uint8_t>(crc >> 8);
    pack[17] = static_cast<std::uint8_t>(crc & 0xFF);
    packs.insert(packs.end(), std::begin(pack), std::end(pack));
  }
  return packs;
}

// The drive's state before the first command: empty, open, pressed, blank, recorded in one or more
// sessions (closed, open, finalized), spoiled, formatted or not.
StoredDriveState StateFor(std::uint8_t selector) {
  static const MediumType kTypes[] = {MediumType::kNone,
                                      MediumType::kCdRom,
                                      MediumType::kCdR,
                                      MediumType::kCdRw,
                                      MediumType::kDvdR,
                                      MediumType::kDvdRwRestrictedOverwrite,
                                      MediumType::kDvdRwSequential,
                                      MediumType::kDvdRam,
                                      MediumType::kDvdPlusRw,
                                      MediumType::kDvdPlusR};
  const MediumType type = kTypes[selector % std::size(kTypes)];
  const int history = (selector / std::size(kTypes)) % 8;
  StoredDriveState state;
  state.medium = Medium::Blank(type, history == 7 ? 74 : 80);
  Medium& medium = state.medium;
  const bool sequential = medium.Present() && medium.Traits().recordable && !medium.Traits().randomWritable &&
                          type != MediumType::kCdRom;
  switch (history) {
    case 1:
      state.trayOpen = true;
      break;
    case 2:
      if (sequential) {
        AddSession(medium, 2, true, TrackMode::kAudio);
        // A disc with its identity: a catalog number, an ISRC and the CD-TEXT of its lead-in.
        medium.sessions.back().catalog = "0724384260927";
        medium.sessions.back().tracks.front().isrc = "GBAYE9900001";
        medium.cdText = CdTextPacks();
      }
      break;
    case 3:
      if (sequential) {
        AddSession(medium, 1, true, TrackMode::kMode1);
        AddSession(medium, 2, false, TrackMode::kAudio);
      }
      break;
    case 4:
      if (sequential) {
        AddSession(medium, 3, true, TrackMode::kAudio);
        medium.finalized = true;
      }
      break;
    case 5:
      medium.spoiled = medium.Present() && type != MediumType::kCdRom;
      break;
    case 6:
      if (medium.Present() && medium.Traits().formattable && !medium.formatted) medium.MarkFormatted();
      break;
    default:
      break;
  }
  return state;
}

DriveConfig ConfigFor(std::uint8_t options) {
  DriveConfig config;
  config.blockDescriptor = (options & 0x01) != 0;
  config.getConfiguration = (options & 0x02) == 0;
  config.atip = (options & 0x04) == 0;
  config.vendorPage30 = (options & 0x08) != 0;
  config.acceptRaw = (options & 0x10) == 0;
  config.acceptTrackAtOnce = (options & 0x20) == 0;
  config.timing.realTime = (options & 0x40) != 0;
  config.bufferUnderrunFree = (options & 0x80) == 0;
  config.bufferSizeKb = 64;  // a real-time buffer that fills within a few commands
  return config;
}

void InjectFault(VirtualRecorder& recorder, FuzzInput& input) {
  const std::uint8_t kind = input.Byte();
  const std::uint8_t opcode = input.Byte();
  switch (kind % 5) {
    case 0:
      recorder.InjectBusy(1 + kind / 5 % 3, opcode);
      break;
    case 1:
      recorder.InjectNotReadyAfter(opcode, 0x04, 100u * input.Byte());
      break;
    case 2:
      recorder.InjectMediumError(static_cast<std::int32_t>(input.Long() % 400000));
      break;
    case 3:
      recorder.InjectRejection(opcode, SenseData{0x05, 0x24, 0x00});
      break;
    default:
      recorder.InjectRemoval(opcode, 1);
      break;
  }
}

void CheckAnswer(const CommandResult& result, std::size_t dataLength) {
  FUZZ_CHECK(result.status == ScsiStatus::kGood || result.status == ScsiStatus::kCheckCondition ||
             result.status == ScsiStatus::kBusy);
  FUZZ_CHECK(result.residual <= dataLength);
  if (result.status == ScsiStatus::kCheckCondition) {
    FUZZ_CHECK(result.sense[0] == 0x70);
    FUZZ_CHECK(result.sense[7] >= 10);
    FUZZ_CHECK(result.SenseKey() != 0 || result.Asc() != 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const corvane::test::TempFolder folder;
  const std::filesystem::path drive = folder.Path() / "drive";
  std::error_code ignored;
  std::filesystem::remove_all(drive, ignored);
  std::filesystem::create_directories(drive, ignored);

  FuzzInput input(data, size);
  FUZZ_CHECK(!MediumStore::Save(drive / VirtualRecorder::kLayoutFileName, StateFor(input.Byte())));
  auto clock = std::make_shared<ManualClock>();
  VirtualRecorder recorder(ConfigFor(input.Byte()), drive, MediumType::kNone, clock);

  std::vector<std::uint8_t> buffer;
  for (std::size_t n = 0; n < kMaxCommands && !input.Empty(); ++n) {
    const std::uint8_t head = input.Byte();
    if ((head & 0x80) != 0) InjectFault(recorder, input);
    const std::vector<std::uint8_t> cdb = input.Bytes(head & 0x1F);
    const std::uint8_t mode = input.Byte();
    const auto direction = static_cast<DataDirection>((mode & 0x03) % 3);
    const std::size_t length = input.Word();
    buffer = input.Bytes(direction == DataDirection::kOut ? length : 0);
    buffer.resize(length, 0);
    clock->Advance(100 * (mode >> 2));

    const CommandResult result = recorder.Execute({cdb, direction, buffer});
    CheckAnswer(result, buffer.size());
    recorder.ClearTrace();
  }

  // What the layout file will hold is a layout this recorder reads back as the same medium. Its
  // cd-text lines describe the packs, which are kept in a file of their own.
  std::string description;
  std::istringstream lines(recorder.LayoutDescription());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("cd-text ", 0) != 0) description += line + '\n';
  }
  const auto reread = MediumStore::Parse(description);
  FUZZ_CHECK(reread.has_value());
  FUZZ_CHECK(MediumStore::Describe(*reread) == description);
  return 0;
}
