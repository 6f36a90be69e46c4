// Cue sheet text from the fuzzer, loaded over a few small source files and laid out both ways.
// Properties: only the documented exceptions escape the parser, and a laid-out compilation
// streams exactly the bytes its cue sheet promises, in read jobs that are never empty.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compilation/compilation_errors.h"
#include "compilation/compilation_store.h"
#include "compilation/cue_sheet_parser.h"
#include "compilation/disc_layout.h"
#include "compilation/disc_units.h"
#include "support/cd_audio_flac.h"
#include "support/fuzz_check.h"
#include "support/temp_folder.h"
#include "support/wave_file_writer.h"

namespace {

using corvane::test::TempFolder;

// The source files a fuzzed cue sheet may name: CD audio with a trailing chunk, a BINARY image
// ending in a partial sector, a WAVE file that is not CD audio (it is converted), an empty image
// and a FLAC file.
const TempFolder& Fixtures() {
  static const TempFolder folder;
  static const bool written = [] {
    corvane::test::WaveLayout withTrailer;
    withTrailer.chunksAfterData.push_back({"LIST", corvane::test::PatternBytes(21)});
    folder.WriteFile("a.wav",
                     corvane::test::MakeWave(corvane::test::PatternBytes(3 * 2352 + 100), withTrailer));
    folder.WriteFile("b.bin", corvane::test::PatternBytes(4 * 2352 + 10));
    corvane::test::WaveLayout mono;
    mono.format.channels = 1;
    mono.format.sampleRate = 22050;
    folder.WriteFile("m.wav", corvane::test::MakeWave(corvane::test::PatternBytes(2 * 2352), mono));
    folder.WriteFile("e.bin", std::string_view());
    const std::vector<std::byte> flac = corvane::test::PatternBytes(5 * 2352 + 8);
    corvane::test::WriteCdAudioFlac(folder / "f.flac",
                                    {reinterpret_cast<const std::uint8_t*>(flac.data()),
                                     reinterpret_cast<const std::uint8_t*>(flac.data()) + flac.size()});
    return true;
  }();
  static_cast<void>(written);
  return folder;
}

// The system's devices and kernel files are no source files: reading a terminal or a pipe as
// one would only block the run.
bool NamesSystemFiles(std::string_view text) {
  for (const std::string_view root : {"/dev", "/proc", "/sys", "/run"}) {
    if (text.find(root) != std::string_view::npos) return true;
  }
  return false;
}

void CheckLayout(const corvane::TCompilationStore& store, bool trackAtOnce) {
  corvane::TLayoutTables tables;
  std::int64_t totalBytes = -1;
  if (corvane::BuildLayout(store.Compilation, trackAtOnce, tables, totalBytes) != corvane::lrDone) return;
  FUZZ_CHECK(tables.FileQueueCount <= corvane::kLayoutTableSize);
  FUZZ_CHECK(tables.CueSheetCount <= corvane::kLayoutTableSize);
  FUZZ_CHECK(tables.CueSheetCount >= 2);
  std::int64_t queued = 0;
  for (std::int32_t i = 0; i < tables.FileQueueCount; ++i) {
    const corvane::TFilesQue& job = tables.FileQueue[static_cast<std::size_t>(i)];
    FUZZ_CHECK(job.Size > 0);
    FUZZ_CHECK(job.Offset >= 0);
    queued += job.Size;
  }
  FUZZ_CHECK(tables.FileQueue[static_cast<std::size_t>(tables.FileQueueCount - 1)].TrackEnd);
  // Session at once streams the whole disc from its first pregap to the lead-out.
  if (!trackAtOnce) FUZZ_CHECK(queued == totalBytes);
  const corvane::TCueSheetEntry& leadOut =
      tables.CueSheet[static_cast<std::size_t>(tables.CueSheetCount - 1)];
  FUZZ_CHECK(leadOut.Tno == 0xAA);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (NamesSystemFiles(text)) return -1;
  const std::filesystem::path cue = Fixtures().WriteFile("s.cue", text);

  static corvane::TCompilationStore store;  // large: kept from one input to the next
  corvane::TCueLoadStatus status;
  corvane::TCueSheetParser parser(
      store, status, [](const std::string& message, std::uint8_t) { FUZZ_CHECK(!message.empty()); });
  bool loaded = false;
  try {
    loaded = parser.Load(cue);
  } catch (const corvane::TFileIOError&) {
    return 0;
  } catch (const corvane::TConversionError&) {
    return 0;
  }
  FUZZ_CHECK(status.LineNumber >= 0);
  if (!loaded) return 0;
  FUZZ_CHECK(status.LastError.empty());
  CheckLayout(store, false);
  CheckLayout(store, true);
  return 0;
}
