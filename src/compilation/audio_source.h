#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvane {

// What the RIFF chunks of a WAVE file say about its audio.
struct TWaveInfo {
  std::uint16_t Channels = 0;
  std::uint32_t SampleRate = 0;
  std::uint16_t BitsPerSample = 0;
  std::int64_t DataOffset = 0;  // first byte of the "data" chunk's samples
  std::int64_t DataBytes = 0;   // the "data" chunk's byte count, clamped to the file
  std::int64_t Sectors = 0;     // DataBytes in sectors, rounded up

  std::int64_t DataEnd() const { return DataOffset + DataBytes; }
  // 16-bit stereo at 44.1 kHz, the only audio a CD holds.
  bool IsCDAudio() const { return Channels == 2 && SampleRate == 44100 && BitsPerSample == 16; }
};

// Walks the chunks. Empty when the file cannot be read, is shorter than 57 bytes, is not
// RIFF/WAVE or has no readable "fmt " or "data" chunk. Never throws.
std::optional<TWaveInfo> ReadWaveInfo(const std::filesystem::path& path);

// The file is a WAVE file of CD audio. Never throws.
bool IsValidWave(const std::filesystem::path& path);

// Sector count of the audio data, and where it begins. Throws TFileIOError when the file cannot
// be read or is not a WAVE file.
std::int64_t GetWaveInfo(const std::filesystem::path& path, std::int64_t& dataOffset);

// File size divided by unit, rounded up; -1 when the file does not exist. Throws TFileIOError
// when an existing file cannot be opened.
std::int64_t FileSizeInUnits(const std::filesystem::path& path, std::uint16_t unit);

// Turns the whole raw sectors in buffer into 2332-byte sectors (each loses its 16-byte sync and
// header and its last 4 bytes); a partial sector at the end is dropped. Returns the new byte
// count and stores it in count.
std::int64_t CompactMode2Sectors(std::uint8_t* buffer, std::int64_t& count);

}  // namespace corvane
