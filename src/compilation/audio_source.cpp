/*
 * Finds the audio inside WAVE files by walking their RIFF chunks, and does the sector arithmetic
 * for source files. WalkChunks does the parsing and separates read errors from files that are not
 * WAVE; ReadWaveInfo folds both into an empty result, while GetWaveInfo turns each into its own
 * exception. The remaining functions stand apart from the walk: one measures a file in units, the
 * other shrinks raw sectors in place.
 */
#include "compilation/audio_source.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "compilation/compilation_errors.h"
#include "compilation/disc_units.h"
#include "platform/byte_order.h"
#include "platform/input_file.h"

namespace corvane {
namespace {

// Shorter files are refused whatever they hold.
constexpr std::int64_t kMinimumWaveSize = 57;
constexpr std::int64_t kChunkHeaderSize = 8;
constexpr std::int64_t kFormatFieldsSize = 16;
constexpr std::int64_t kRawSectorHeader = 16;
constexpr std::int64_t kCompactSectorSize = 2332;

enum class WaveRead { kOk, kUnreadable, kNotWave };

bool HasTag(const std::uint8_t* p, const char* tag) {
  return std::memcmp(p, tag, 4) == 0;
}

// Fills info as chunks turn up, so its contents count only when the result is kOk. The first "fmt
// " and the first "data" chunk win, in either order, and other chunks are skipped by their size.
WaveRead WalkChunks(platform::InputFile& file, TWaveInfo& info) {
  const std::int64_t size = file.Size();
  if (size < 0) return WaveRead::kUnreadable;
  if (size < kMinimumWaveSize) return WaveRead::kNotWave;

  std::array<std::uint8_t, 12> riff{};
  if (file.ReadAt(0, riff.data(), riff.size()) != static_cast<std::int64_t>(riff.size())) {
    return WaveRead::kUnreadable;
  }
  if (!HasTag(riff.data(), "RIFF") || !HasTag(riff.data() + 8, "WAVE")) return WaveRead::kNotWave;

  bool haveFormat = false;
  bool haveData = false;
  std::int64_t position = static_cast<std::int64_t>(riff.size());
  // Stops as soon as both chunks are known, so whatever follows them is never read. Each pass
  // moves on by at least the 8 header bytes, so even chunks of size 0 cannot hold the loop.
  while (!(haveFormat && haveData) && position + kChunkHeaderSize <= size) {
    std::array<std::uint8_t, kChunkHeaderSize> header{};
    if (file.ReadAt(position, header.data(), kChunkHeaderSize) != kChunkHeaderSize) {
      return WaveRead::kUnreadable;
    }
    const std::int64_t body = position + kChunkHeaderSize;
    const std::int64_t chunkSize = byte_order::ReadLE32(header.data() + 4);
    if (!haveFormat && HasTag(header.data(), "fmt ")) {
      // Only the first 16 bytes of the format chunk are needed; a longer one is accepted and its
      // extra fields are skipped.
      if (chunkSize < kFormatFieldsSize || body + kFormatFieldsSize > size) return WaveRead::kNotWave;
      std::array<std::uint8_t, kFormatFieldsSize> format{};
      if (file.ReadAt(body, format.data(), kFormatFieldsSize) != kFormatFieldsSize) {
        return WaveRead::kUnreadable;
      }
      info.Channels = byte_order::ReadLE16(format.data() + 2);
      info.SampleRate = byte_order::ReadLE32(format.data() + 4);
      info.BitsPerSample = byte_order::ReadLE16(format.data() + 14);
      haveFormat = true;
    } else if (!haveData && HasTag(header.data(), "data")) {
      info.DataOffset = body;
      // A declared size can exceed what is there: in a 1044-byte file with samples from byte 44, a
      // claim of 5000 bytes becomes 1000. The loop condition guarantees that body is not past the
      // end, so the result is never negative.
      info.DataBytes = std::min(chunkSize, size - body);
      info.Sectors = (info.DataBytes + kSectorSize - 1) / kSectorSize;
      haveData = true;
    }
    // A 5-byte chunk whose header is at 36 has its body at 44, and the next header is at 50, not
    // 49. Without the pad byte, every later tag would be read one byte off.
    position = body + chunkSize + (chunkSize & 1);  // chunks are padded to even sizes
  }
  return haveFormat && haveData ? WaveRead::kOk : WaveRead::kNotWave;
}

}  // namespace

std::optional<TWaveInfo> ReadWaveInfo(const std::filesystem::path& path) {
  platform::InputFile file(path, platform::InputFile::Folders::kRefuse);
  if (!file.IsOpen()) return std::nullopt;
  TWaveInfo info;
  if (WalkChunks(file, info) != WaveRead::kOk) return std::nullopt;
  return info;
}

bool IsValidWave(const std::filesystem::path& path) {
  const std::optional<TWaveInfo> info = ReadWaveInfo(path);
  return info && info->IsCDAudio();
}

// Writes dataOffset only on success; when it throws, the caller's value is untouched.
std::int64_t GetWaveInfo(const std::filesystem::path& path, std::int64_t& dataOffset) {
  platform::InputFile file(path, platform::InputFile::Folders::kRefuse);
  if (!file.IsOpen()) throw MakeFileIOError("OPEN", path, file.Error());
  TWaveInfo info;
  switch (WalkChunks(file, info)) {
    case WaveRead::kOk:
      break;
    case WaveRead::kUnreadable:
      throw MakeFileIOError("READ", path, file.Error());
    case WaveRead::kNotWave:
      throw TFileIOError("NOT A WAVE FILE \"" + path.string() + "\"");
  }
  dataOffset = info.DataOffset;
  return info.Sectors;
}

std::int64_t FileSizeInUnits(const std::filesystem::path& path, std::uint16_t unit) {
  if (unit == 0) throw std::invalid_argument("FileSizeInUnits: unit 0");
  std::error_code error;
  // The overload with an error code does not throw, and a failed lookup also counts as not
  // existing, so it gives -1 too.
  if (!std::filesystem::exists(path, error)) return -1;
  platform::InputFile file(path, platform::InputFile::Folders::kRefuse);
  if (!file.IsOpen()) throw MakeFileIOError("OPEN", path, file.Error());
  const std::int64_t size = file.Size();
  if (size < 0) throw MakeFileIOError("READ", path, file.Error());
  // Rounds up: 2353 bytes in units of 2352 give 2, and an empty file gives 0.
  return (size + unit - 1) / unit;
}

std::int64_t CompactMode2Sectors(std::uint8_t* buffer, std::int64_t& count) {
  const std::int64_t sectors = count > 0 ? count / kSectorSize : 0;
  for (std::int64_t i = 0; i < sectors; ++i) {
    // Source and target overlap, which memcpy does not allow. Going upwards is essential: sector i
    // is written below where sector i + 1 is still to be read. A count of 5000 holds 2 whole
    // sectors and becomes 4664.
    std::memmove(buffer + i * kCompactSectorSize, buffer + i * kSectorSize + kRawSectorHeader,
                 kCompactSectorSize);
  }
  count = sectors * kCompactSectorSize;
  return count;
}

}  // namespace corvane
