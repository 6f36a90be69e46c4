// Fuzzer bytes as an audio file of any format: probing, opening and reading it all must agree
// with itself and stay inside the announced length, and a seek back must read the same again.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compilation/audio_file_probe.h"
#include "support/fuzz_check.h"
#include "support/temp_folder.h"

namespace {
// Enough to pass several decoder blocks and resampler chunks without slowing the run down.
constexpr std::int64_t kMostFramesRead = 1 << 18;
constexpr std::int64_t kPiece = 5000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const corvane::test::TempFolder folder;
  const std::filesystem::path file =
      folder.WriteFile("audio", std::string_view(reinterpret_cast<const char*>(data), size));

  std::string probeReason;
  const std::optional<corvane::TAudioFileInfo> info = corvane::ProbeAudioFile(file, probeReason);
  std::string openReason;
  const std::unique_ptr<corvane::TAudioStream> stream = corvane::OpenAudioStream(file, openReason);
  FUZZ_CHECK(info.has_value() == (stream != nullptr));
  if (!info) {
    FUZZ_CHECK(!probeReason.empty() && probeReason == openReason);
    return 0;
  }
  FUZZ_CHECK(info->Channels == 1 || info->Channels == 2);
  FUZZ_CHECK(info->SourceFrames > 0 && info->Frames >= 0);
  FUZZ_CHECK(stream->Frames() == info->Frames);
  const bool cdShaped = info->Channels == 2 && info->SampleRate == 44100 && !info->FloatingPoint;
  if (info->Conversion.empty()) FUZZ_CHECK(cdShaped && info->BitsPerSample <= 16);
  if (cdShaped && info->BitsPerSample == 16) FUZZ_CHECK(info->Conversion.empty());
  if (info->IsPlainCdWave) {
    FUZZ_CHECK(info->DataOffset > 0 && info->DataOffset + info->DataBytes <= static_cast<std::int64_t>(size));
  }

  std::vector<std::uint8_t> first(kPiece * 4);
  std::vector<std::uint8_t> buffer(kPiece * 4);
  std::int64_t total = 0;
  std::int64_t firstFrames = -1;
  while (total < std::min(stream->Frames(), kMostFramesRead)) {
    const std::int64_t read = stream->Read(total == 0 ? first.data() : buffer.data(), kPiece);
    FUZZ_CHECK(read >= -1 && read <= kPiece);
    if (read < 0) {
      FUZZ_CHECK(!stream->ErrorText().empty());
      return 0;
    }
    FUZZ_CHECK(read > 0);  // short only at the end, which is not reached yet
    if (total == 0) firstFrames = read;
    total += read;
  }
  FUZZ_CHECK(total <= stream->Frames());
  if (total == stream->Frames()) FUZZ_CHECK(stream->Read(buffer.data(), kPiece) == 0);
  // A damaged MP3 frame may borrow bytes of the frames before it (the layer III bit reservoir),
  // which libmpg123 still holds after a seek back and did not have on the first read, so its
  // samples differ. A burn reads each file front to back and never seeks back over a damage.
  const bool reservoirAfterSeek = info->FormatName == "MP3";
  if (firstFrames > 0 && !reservoirAfterSeek && stream->Seek(0)) {
    const std::int64_t again = stream->Read(buffer.data(), kPiece);
    if (again >= 0) {
      FUZZ_CHECK(again == firstFrames);
      FUZZ_CHECK(std::equal(first.begin(), first.begin() + again * 4, buffer.begin()));
    }
  }
  return 0;
}
