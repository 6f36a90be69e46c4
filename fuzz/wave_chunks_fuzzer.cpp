// Fuzzer bytes as a WAVE file: the chunk walk must stay inside the file and agree with itself.
#include <cstdint>
#include <optional>
#include <string_view>

#include "compilation/audio_source.h"
#include "compilation/compilation.h"
#include "compilation/compilation_errors.h"
#include "compilation/disc_units.h"
#include "compilation/source_file.h"
#include "support/fuzz_check.h"
#include "support/temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const corvane::test::TempFolder folder;
  const std::filesystem::path file =
      folder.WriteFile("f.wav", std::string_view(reinterpret_cast<const char*>(data), size));
  const auto fileSize = static_cast<std::int64_t>(size);

  const std::optional<corvane::TWaveInfo> info = corvane::ReadWaveInfo(file);
  std::int64_t dataOffset = -1;
  std::int64_t sectors = -1;
  try {
    sectors = corvane::GetWaveInfo(file, dataOffset);
  } catch (const corvane::TFileIOError&) {
  }
  // Both readers walk the same chunks.
  FUZZ_CHECK(info.has_value() == (sectors >= 0));
  FUZZ_CHECK(corvane::IsValidWave(file) == (info && info->IsCDAudio()));
  if (!info) return 0;

  FUZZ_CHECK(fileSize >= 57);
  FUZZ_CHECK(info->DataOffset >= 20 && info->DataOffset <= fileSize);
  FUZZ_CHECK(info->DataBytes >= 0 && info->DataEnd() <= fileSize);
  FUZZ_CHECK(info->Sectors == (info->DataBytes + corvane::kSectorSize - 1) / corvane::kSectorSize);
  FUZZ_CHECK(dataOffset == info->DataOffset && sectors == info->Sectors);

  // As a source of the compilation CD audio is taken as it stands, every sector of it one
  // index; other audio may be decoded, which the decoder's own fuzz target covers.
  corvane::TCompilation compilation;
  const bool added = compilation.AddFile(file, corvane::kSourceWave);
  if (!info->IsCDAudio()) return 0;
  FUZZ_CHECK(added);
  FUZZ_CHECK(compilation.FirstFile()->Coding == corvane::TSourceCoding::kRaw);
  compilation.AddTrack(corvane::ttAudio);
  const bool indexed = compilation.AddIndexAt(0);
  FUZZ_CHECK(indexed == (info->Sectors > 0));
  if (indexed) {
    const corvane::TFiles& source = *compilation.FirstFile();
    FUZZ_CHECK(source.IndexLength[0] == info->Sectors && source.DataEnd == info->DataEnd());
  }
  return 0;
}
