/*
 * Decodes audio files through libsndfile into 16-bit or float samples and keeps its own count of
 * the frame it has reached. Opening either yields a decoder, which then owns the descriptor, or a
 * null pointer and a reason. Both kinds of reading share one routine that advances the position
 * and turns library errors and early ends into an error text. Seeking either jumps or, for some
 * codecs, decodes forward through that same routine and throws the samples away.
 */
#include "compilation/sndfile_decoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <string_view>

#include "compilation/compilation_errors.h"
#include "compilation/mpeg_frame_count.h"

namespace corvane {
namespace {

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  // toupper is undefined for negative values, which a plain char above 0x7F may be.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Looks only at the shape of the text: each lead byte must be followed by its number of
// continuation bytes. A Latin-1 0xE9 followed by a plain letter fails, which sends the text to the
// conversion below.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// RIFF INFO and AIFF texts carry no encoding; what is not UTF-8 is taken as Latin-1.
std::string AsUtf8(std::string_view text) {
  if (IsUtf8(text)) return std::string(text);
  std::string converted;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      converted += c;
    } else {
      // Latin-1 bytes equal their code points, so two bytes are enough: 0xE9 becomes C3 A9.
      converted += static_cast<char>(0xC0 | (byte >> 6));
      converted += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return converted;
}

// The last "ERROR : ..." line of the library's log, e.g. a FLAC frame's CRC mismatch, which
// the library does not always turn into an error code.
std::string LastLoggedError(SNDFILE* file) {
  std::string log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
  const std::string_view marker = "ERROR : ";
  const std::size_t at = log.rfind(marker);
  if (at == std::string::npos) return {};
  // If no newline follows, npos less the two offsets still exceeds what is left, so substr runs to
  // the end of the log.
  std::string line = log.substr(at + marker.size(), log.find('\n', at) - at - marker.size());
  // libFLAC's status names: FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH
  const std::string_view statusPrefix = "ERROR_STATUS_";
  if (const std::size_t status = line.find(statusPrefix); status != std::string::npos) {
    line = line.substr(status + statusPrefix.size());
  }
  // The status name quoted above ends up as FRAME CRC MISMATCH.
  std::replace(line.begin(), line.end(), '_', ' ');
  return UpperCase(line);
}

}  // namespace

TSndFileDecoder::TDescriptor::~TDescriptor() {
  if (Fd >= 0) ::close(Fd);
}

// Frames of Vorbis, Opus and MPEG lean on the ones before them, so decoding after a jump into the
// middle may give other samples than decoding straight through. These formats are marked here for
// Seek to reach a frame by decoding.
TSndFileDecoder::TSndFileDecoder(std::unique_ptr<TDescriptor> descriptor, TSndFilePtr file,
                                 const SF_INFO& info)
    : descriptor_(std::move(descriptor)),
      file_(std::move(file)),
      info_(info),
      seekByDecoding_(Subtype() == SF_FORMAT_VORBIS || Subtype() == SF_FORMAT_OPUS ||
                      MajorFormat() == SF_FORMAT_MPEG) {}

std::unique_ptr<TSndFileDecoder> TSndFileDecoder::Open(const std::filesystem::path& path,
                                                       std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = MakeFileIOError("OPEN", path, errno).what();
    return nullptr;
  }
  auto descriptor = std::make_unique<TDescriptor>(fd);
  SF_INFO info{};
  // SF_FALSE leaves closing the descriptor to its owner above. On the early returns below the
  // locals are destroyed in reverse order, so the library's handle goes before the descriptor it
  // reads from.
  TSndFilePtr file(sf_open_fd(fd, SFM_READ, &info, SF_FALSE));
  if (!file) {
    // There is no handle after a failed open; libsndfile keeps that error under the null handle.
    const int error = sf_error(nullptr);
    reason = error == SF_ERR_UNRECOGNISED_FORMAT ? std::string("NOT AN AUDIO FILE")
                                                 : UpperCase(sf_strerror(nullptr));
    return nullptr;
  }
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    // Without a Xing/LAME header the library guesses the length from the first frame's bit rate
    // and stops reading there: a variable bit rate file would be cut short without a word.
    const std::optional<std::int64_t> counted = CountMpegFrames(path);
    // A file libmpg123 could not count is still accepted; a known count must match exactly, and a
    // difference of one sample in either direction refuses the file.
    if (counted && *counted != info.frames) {
      reason = "MP3 WITHOUT A USABLE LENGTH HEADER: ITS " + std::to_string(*counted) +
               " SAMPLES WOULD BE CUT TO " + std::to_string(info.frames);
      return nullptr;
    }
  }
  return std::make_unique<TSndFileDecoder>(std::move(descriptor), std::move(file), info);
}

std::string TSndFileDecoder::FormatName() const {
  switch (MajorFormat()) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
      return "WAV";
    case SF_FORMAT_RF64:
      return "RF64";
    case SF_FORMAT_W64:
      return "W64";
    case SF_FORMAT_AIFF:
      return "AIFF";
    case SF_FORMAT_FLAC:
      return "FLAC";
    case SF_FORMAT_CAF:
      return "CAF";
    case SF_FORMAT_OGG:
      // Ogg is only a container, so the name comes from the codec inside.
      return Subtype() == SF_FORMAT_OPUS ? "OPUS" : Subtype() == SF_FORMAT_VORBIS ? "OGG VORBIS" : "OGG";
    case SF_FORMAT_MPEG:
      return Subtype() == SF_FORMAT_MPEG_LAYER_I    ? "MP1"
             : Subtype() == SF_FORMAT_MPEG_LAYER_II ? "MP2"
                                                    : "MP3";
    default:
      break;
  }
  SF_FORMAT_INFO format{};
  format.format = MajorFormat();
  if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &format, sizeof format) == 0 && format.extension != nullptr) {
    return UpperCase(format.extension);
  }
  return "AUDIO";
}

// Width of a sample as the file stores it. Mu-law and A-law count as 8 by their coded size
// although they decode to wider values. 0 stands for the subtypes not listed, such as Vorbis and
// MPEG, which have no fixed width.
std::int32_t TSndFileDecoder::BitsPerSample() const {
  switch (Subtype()) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_DPCM_8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return 8;
    case SF_FORMAT_DWVW_12:
      return 12;
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ALAC_16:
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_DWVW_16:
      return 16;
    case SF_FORMAT_ALAC_20:
      return 20;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_ALAC_24:
    case SF_FORMAT_DWVW_24:
      return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32:
    case SF_FORMAT_FLOAT:
      return 32;
    case SF_FORMAT_DOUBLE:
      return 64;
    default:
      return 0;
  }
}

bool TSndFileDecoder::FloatingPoint() const {
  return Subtype() == SF_FORMAT_FLOAT || Subtype() == SF_FORMAT_DOUBLE;
}

bool TSndFileDecoder::ExactIn16Bits() const {
  switch (Subtype()) {
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
      return true;  // decoded to 16-bit integers by the library itself
    default:
      // The test against 0 matters: Vorbis has no width and would otherwise pass as at most 16.
      // 16-bit FLAC is exact, 24-bit FLAC is not.
      return !FloatingPoint() && BitsPerSample() > 0 && BitsPerSample() <= 16;
  }
}

bool TSndFileDecoder::IsPcm16Wave() const {
  return (MajorFormat() == SF_FORMAT_WAV || MajorFormat() == SF_FORMAT_WAVEX) &&
         Subtype() == SF_FORMAT_PCM_16;
}

std::string TSndFileDecoder::Tag(int kind) const {
  // Null when the file has no such text; otherwise the string belongs to the library and is
  // copied.
  const char* text = sf_get_string(file_.get(), kind);
  return text == nullptr ? std::string() : AsUtf8(text);
}

// Returns false so that a caller can record the error and leave in one statement.
bool TSndFileDecoder::Fail(const std::string& what) {
  error_ = FormatName() + " DECODING ERROR: " + what;
  return false;
}

std::string TSndFileDecoder::CodecError() const {
  // The log often names the cause more closely than the library's general error text, which serves
  // when nothing was logged.
  if (std::string logged = LastLoggedError(file_.get()); !logged.empty()) return logged;
  return UpperCase(sf_strerror(file_.get()));
}

// Returns the frames read, 0 at the end and -1 on an error. A request is first cut to what is
// left: with 300 frames remaining, asking for 1000 reads 300. position_ moves only when the whole
// cut request was delivered.
template <typename Sample, typename Reader>
std::int64_t TSndFileDecoder::ReadSamples(Sample* samples, std::int64_t frames, Reader reader) {
  const std::int64_t wanted = std::min(Frames() - position_, frames);
  if (wanted <= 0) return 0;
  const sf_count_t read = reader(file_.get(), samples, wanted);
  // A damaged frame may still be handed out (libFLAC fills it with silence): the library's
  // error state after the call is what tells.
  if (sf_error(file_.get()) != SF_ERR_NO_ERROR) {
    Fail(CodecError());
    return -1;
  }
  // The request was already cut to the declared length, so fewer frames mean that the audio stops
  // early, which must not pass for a normal end. If 500 of 1000 frames arrive at position 44100,
  // the message names frame 44600.
  if (read != wanted) {
    const std::string logged = LastLoggedError(file_.get());
    Fail((logged.empty() ? std::string() : logged + ": ") + "THE AUDIO ENDS AT FRAME " +
         std::to_string(position_ + std::max<sf_count_t>(read, 0)) + " OF " + std::to_string(Frames()));
    return -1;
  }
  position_ += read;
  return read;
}

std::int64_t TSndFileDecoder::ReadInt16(std::int16_t* samples, std::int64_t frames) {
  // The count is in frames, so the buffer must hold that many samples for every channel.
  return ReadSamples(samples, frames, [](SNDFILE* file, std::int16_t* into, sf_count_t count) {
    return sf_readf_short(file, into, count);
  });
}

std::int64_t TSndFileDecoder::ReadFloat(float* samples, std::int64_t frames) {
  return ReadSamples(samples, frames, [](SNDFILE* file, float* into, sf_count_t count) {
    return sf_readf_float(file, into, count);
  });
}

// Makes the next read start at the given frame; the frame count itself is allowed and leaves
// nothing to read. Where seeking means decoding, going from 50000 to 90000 discards 16384, 16384
// and 7232 frames, while going back to 10000 rewinds to 0 and discards 10000.
bool TSndFileDecoder::Seek(std::int64_t frame) {
  if (frame == position_) return true;
  if (frame < 0 || frame > Frames()) {
    return Fail("FRAME " + std::to_string(frame) + " IS OUTSIDE THE " + std::to_string(Frames()) + " FRAMES");
  }
  // A direct jump lands on the frame and leaves the loop below nothing to do. A format sought by
  // decoding comes here only to go back, and then to the start.
  if (!seekByDecoding_ || frame < position_) {
    const std::int64_t target = seekByDecoding_ ? 0 : frame;
    if (sf_seek(file_.get(), target, SEEK_SET) != target) return Fail("CANNOT SEEK: " + CodecError());
    position_ = target;
  }
  constexpr std::int64_t kDiscardFrames = 16384;
  discard_.resize(static_cast<std::size_t>(kDiscardFrames * Channels()));
  // ReadFloat advances position_. As the frame is within the file, each call has at least one
  // frame to read and cannot return 0, so the loop ends or fails.
  while (position_ < frame) {
    if (ReadFloat(discard_.data(), std::min(kDiscardFrames, frame - position_)) < 0) return false;
  }
  return true;
}

}  // namespace corvane
