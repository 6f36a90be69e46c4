/*
 * Assembles a WAVE file in memory from a format, samples and optional extra chunks. The body is
 * built first, because the RIFF header in front of it has to state its length.
 */
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

// Lowest byte first: 44100 is 0xAC44, so four bytes of it come out as 44 AC 00 00.
void PutLittle(std::vector<std::byte>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
}

void PutTag(std::vector<std::byte>& out, const std::string& tag) {
  for (char c : tag) out.push_back(static_cast<std::byte>(c));
}

void PutChunk(std::vector<std::byte>& out, const ExtraChunk& chunk) {
  PutTag(out, chunk.tag);
  PutLittle(out, static_cast<std::uint32_t>(chunk.payload.size()), 4);
  out.insert(out.end(), chunk.payload.begin(), chunk.payload.end());
  // Chunks start at even offsets, but the padding is not part of the stated size: a payload of 3
  // bytes records 3 and takes up 4.
  if (chunk.payload.size() % 2 != 0) out.push_back(std::byte{0});
}

}  // namespace

std::vector<std::byte> PatternBytes(std::size_t count, std::uint32_t seed) {
  std::vector<std::byte> bytes(count);
  std::uint32_t state = seed * 2654435761u + 12345u;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    // Taken from the middle of the state, because the low bits of such a generator repeat after a
    // few steps; the lowest one merely alternates.
    bytes[i] = static_cast<std::byte>((state >> 16) & 0xFF);
  }
  return bytes;
}

std::vector<std::byte> MakeWave(const std::vector<std::byte>& samples, const WaveLayout& layout) {
  std::vector<std::byte> body;
  PutTag(body, "WAVE");
  PutTag(body, "fmt ");
  const WaveFormat& f = layout.format;
  PutLittle(body, f.formatChunkSize, 4);
  PutLittle(body, f.formatTag, 2);
  PutLittle(body, f.channels, 2);
  PutLittle(body, f.sampleRate, 4);
  // Bytes for one sample of all channels: 2 channels of 16 bits give 4, and at 44100 Hz a rate of
  // 176400 bytes a second.
  const std::uint32_t blockAlign = f.channels * (f.bitsPerSample / 8u);
  PutLittle(body, f.sampleRate * blockAlign, 4);
  PutLittle(body, blockAlign, 2);
  PutLittle(body, f.bitsPerSample, 2);
  // The fields above fill 16 bytes; a size of 18 adds two zero bytes and 40 adds 24.
  for (std::uint32_t i = 16; i < f.formatChunkSize; ++i) body.push_back(std::byte{0});
  for (const ExtraChunk& chunk : layout.chunksBeforeData) PutChunk(body, chunk);
  PutChunk(body, ExtraChunk{"data", samples});
  for (const ExtraChunk& chunk : layout.chunksAfterData) PutChunk(body, chunk);

  std::vector<std::byte> file;
  PutTag(file, "RIFF");
  PutLittle(file, static_cast<std::uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::filesystem::path WriteSilentWave(const TempFolder& folder, std::string_view name,
                                      std::size_t sampleBytes, const WaveLayout& layout) {
  return folder.WriteFile(name, MakeWave(std::vector<std::byte>(sampleBytes), layout));
}

}  // namespace corvane::test
