// The virtual recorder taking a session-at-once audio burn through its class, as the provider
// library drives it: MB/s and the CPU time the recorder spends per GB written.
//
//   virtual_recorder_bench [megabytes, default 700] [folder, default the system's temp]
//
// Burns the disc three times, without a trace file, with one, and with one flushed at each
// line, into a temporary folder that is removed afterwards, and prints each.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_measure.h"
#include "msf.h"
#include "platform/byte_order.h"
#include "virtual_recorder.h"

namespace {

using corvane::vr::CommandBlock;
using corvane::vr::DataDirection;
using corvane::vr::MediumType;
using corvane::vr::ScsiStatus;
using corvane::vr::VirtualRecorder;
namespace byte_order = corvane::byte_order;

constexpr std::size_t kSector = 2352;
constexpr int kTracks = 10;
constexpr std::int32_t kPregap = 150;
constexpr std::uint16_t kBlocksPerWrite = 27;  // 63,504 bytes, what burning programs commonly send

bool Run(VirtualRecorder& recorder, std::vector<std::uint8_t> cdb, DataDirection direction,
         std::vector<std::uint8_t>& data) {
  const auto result = recorder.Execute(CommandBlock{cdb, direction, data});
  if (result.status != ScsiStatus::kGood) {
    std::fprintf(stderr, "command %02X failed: %X/%02X/%02X\n", cdb[0], result.SenseKey(), result.Asc(),
                 result.Ascq());
    return false;
  }
  return true;
}

void AddCueEntry(std::vector<std::uint8_t>& sheet, std::uint8_t track, std::uint8_t index, std::uint8_t form,
                 std::int32_t lba) {
  const auto msf = corvane::vr::MsfBytes(lba);
  sheet.insert(sheet.end(), {0x01, track, index, form, 0, msf[0], msf[1], msf[2]});
}

using corvane::bench::Measure;

// One whole burn: write parameters and cue sheet, then, timed, the writes from the first pregap
// to the lead-out and the flush.
bool Burn(VirtualRecorder& recorder, std::int32_t sectors, Measure& figures) {
  recorder.InsertMedium(MediumType::kCdR, 80);
  std::vector<std::uint8_t> page(8 + 52, 0);
  page[8] = 0x05;
  page[9] = 0x32;
  page[10] = 0x02;  // session at once
  page[23] = 0x96;
  if (!Run(recorder, {0x55, 0x10, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(page.size()), 0},
           DataDirection::kOut, page)) {
    return false;
  }

  const std::int32_t perTrack = sectors / kTracks;
  std::vector<std::uint8_t> sheet;
  AddCueEntry(sheet, 0, 0, 0x01, -kPregap);
  std::int32_t at = -kPregap;
  for (int track = 1; track <= kTracks; ++track) {
    AddCueEntry(sheet, static_cast<std::uint8_t>(track), 0, 0x00, at);
    AddCueEntry(sheet, static_cast<std::uint8_t>(track), 1, 0x00, at + kPregap);
    at += kPregap + perTrack;
  }
  AddCueEntry(sheet, 0xAA, 1, 0x01, at);
  const std::int32_t leadOut = at;
  std::vector<std::uint8_t> cue{0x5D, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  byte_order::WriteBE24(&cue[6], static_cast<std::uint32_t>(sheet.size()));
  if (!Run(recorder, cue, DataDirection::kOut, sheet)) return false;

  std::vector<std::uint8_t> data(kBlocksPerWrite * kSector);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  bool ok = true;
  figures = corvane::bench::Time([&]() -> std::int64_t {
    std::vector<std::uint8_t> write(10, 0);
    write[0] = 0x2A;
    for (std::int32_t lba = -kPregap; ok && lba < leadOut; lba += kBlocksPerWrite) {
      const auto blocks = static_cast<std::uint16_t>(std::min<std::int32_t>(kBlocksPerWrite, leadOut - lba));
      byte_order::WriteBE32(&write[2], static_cast<std::uint32_t>(lba));
      byte_order::WriteBE16(&write[7], blocks);
      data.resize(blocks * kSector);
      ok = Run(recorder, write, DataDirection::kOut, data);
    }
    std::vector<std::uint8_t> none;
    ok = ok && Run(recorder, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DataDirection::kNone, none);
    return std::int64_t{leadOut + kPregap} * static_cast<std::int64_t>(kSector);
  });
  return ok;
}

void Print(const char* name, const Measure& m) {
  std::printf("%-22s %8.1f MB/s   CPU %6.3f s per GB   (%.0f MB in %.2f s, CPU %.2f s)\n", name, m.MBps(),
              m.CpuPerGB(), static_cast<double>(m.bytes) / 1e6, m.seconds, m.cpuSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 700;
  const std::filesystem::path base =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
  if (megabytes <= 0 || megabytes > 800) {
    std::fprintf(stderr, "megabytes: 1 to 800 (an 80-minute CD)\n");
    return 2;
  }
  std::string pattern = (base / "corvane-vr-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path folder = pattern;
  const auto sectors =
      static_cast<std::int32_t>(megabytes * 1'000'000 / static_cast<long>(kSector)) - kTracks * kPregap;

  bool ok = true;
  {
    VirtualRecorder recorder({}, folder / "drive", MediumType::kCdR);
    std::printf("virtual recorder, session at once, %d tracks, WRITE (10) of %u sectors\n", kTracks,
                unsigned{kBlocksPerWrite});
    Measure plain;
    ok = Burn(recorder, sectors, plain);
    if (ok) Print("no trace file", plain);
    recorder.SetTraceFile(folder / "commands.trace");
    Measure traced;
    ok = ok && Burn(recorder, sectors, traced);
    if (ok) Print("with a trace file", traced);
    // As the provider with trace_flush = yes: each line reaches the file at once.
    recorder.SetTraceFile(std::make_shared<corvane::vr::TraceFile>(folder / "flushed.trace", true),
                          "target 0");
    Measure flushed;
    ok = ok && Burn(recorder, sectors, flushed);
    if (ok) Print("each line flushed", flushed);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return ok ? 0 : 1;
}
