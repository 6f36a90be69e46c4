#include "burner/source_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "compilation/audio_file_probe.h"
#include "compilation/audio_stream.h"
#include "platform/file_stamp.h"

namespace corvane {
namespace {

std::string OpenFailureText(const std::string& fileName) {
  return "CAN'T OPEN FILE \"" + fileName + "\" OR FILE IS IN USES BY OTHER SOFTWARE";
}

std::string ReadFailureText(const std::string& fileName) {
  return "CAN'T READ FILE \"" + fileName + "\"";
}

// Silence from byte `from` to byte `to` of the buffer.
void FillSilence(std::uint8_t* buffer, std::int64_t from, std::int64_t to) {
  if (from < to) std::memset(buffer + from, 0, static_cast<std::size_t>(to - from));
}

void SwapSampleBytes(std::uint8_t* buffer, std::int64_t count) {
  for (std::int64_t i = 0; i + 1 < count; i += 2) std::swap(buffer[i], buffer[i + 1]);
}

}  // namespace

TSourceReader::TSourceReader() = default;
TSourceReader::~TSourceReader() = default;

bool TSourceReader::Open(const TFilesQue& entry) {
  entry_ = entry;
  position_ = entry.Offset;
  errorText_.clear();
  // The layout counted the file as it was; what it holds now may not fill the job.
  // (A file that is gone fails to open below, with that text.)
  if (const auto now = platform::StampOf(entry.FileName); entry.Stamp && now && now != entry.Stamp) {
    errorText_ = ReadFailureText(entry.FileName) + ": IT HAS CHANGED SINCE IT WAS LOADED";
    return false;
  }
  if (entry.Coding == TSourceCoding::kDecoded) {
    file_.Close();
    if (!stream_ || streamFile_ != entry.FileName) {
      std::string reason;
      stream_ = OpenAudioStream(entry.FileName, reason);
      streamFile_ = entry.FileName;
      if (!stream_) {
        errorText_ = ReadFailureText(entry.FileName) + ": " + reason;
        return false;
      }
    }
    // Jobs of one file follow each other: seeking where the last ended costs nothing.
    if (!stream_->Seek(entry.Offset / kCdFrameBytes)) {
      errorText_ = ReadFailureText(entry.FileName) + ": " + stream_->ErrorText();
      return false;
    }
    return true;
  }
  stream_.reset();
  streamFile_.clear();
  // A folder opens on Linux and fails only at its first read.
  if (!file_.Open(entry.FileName, platform::InputFile::Folders::kRefuse) || !file_.Seek(entry.Offset)) {
    errorText_ = OpenFailureText(entry.FileName);
    return false;
  }
  return true;
}

std::int64_t TSourceReader::Read(std::uint8_t* buffer, std::int64_t count) {
  const std::int64_t got =
      entry_.Coding == TSourceCoding::kDecoded ? ReadDecoded(buffer, count) : ReadRaw(buffer, count);
  if (got >= 0) position_ += count;
  return got;
}

std::int64_t TSourceReader::ReadRaw(std::uint8_t* buffer, std::int64_t count) {
  // Past the source's audio (a WAVE's trailing chunks) nothing is read: that is silence.
  const std::int64_t audio = std::clamp<std::int64_t>(entry_.DataEnd - position_, 0, count);
  const std::int64_t got = audio > 0 ? file_.Read(buffer, audio) : 0;
  if (got < 0) {
    errorText_ = ReadFailureText(entry_.FileName);
    return -1;
  }
  // Short of what the file held when it was measured: it shrank while it was read.
  if (entry_.Stamp && got < std::clamp<std::int64_t>(entry_.Stamp->Bytes - position_, 0, audio)) {
    errorText_ = ReadFailureText(entry_.FileName) + ": IT ENDS EARLY, IT HAS CHANGED SINCE IT WAS LOADED";
    return -1;
  }
  // A file shorter than its job goes on as silence, never as the previous chunk's bytes.
  FillSilence(buffer, got, count);
  if (entry_.Coding == TSourceCoding::kRawBigEndian) SwapSampleBytes(buffer, got);
  return count;
}

std::int64_t TSourceReader::ReadDecoded(std::uint8_t* buffer, std::int64_t count) {
  // The stream's length is its decoded length; the last sector is padded with silence.
  const std::int64_t available =
      std::clamp<std::int64_t>(stream_->Frames() * kCdFrameBytes - position_, 0, count);
  const std::int64_t frames = available / kCdFrameBytes;
  if (frames > 0) {
    const std::int64_t got = stream_->Read(buffer, frames);
    if (got != frames) {
      errorText_ = ReadFailureText(entry_.FileName) + ": " +
                   (got < 0 ? stream_->ErrorText() : std::string("THE AUDIO ENDS EARLY"));
      return -1;
    }
  }
  FillSilence(buffer, frames * kCdFrameBytes, count);
  return count;
}

}  // namespace corvane
