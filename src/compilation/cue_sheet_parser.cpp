#include "compilation/cue_sheet_parser.h"

#include <array>
#include <system_error>
#include <utility>
#include <vector>

#include "compilation/compilation_errors.h"
#include "compilation/disc_units.h"
#include "compilation/msf_time.h"
#include "platform/input_file.h"

namespace corvane {
namespace {

// Message types of the log lines.
constexpr std::uint8_t kMessageResult = 0;
constexpr std::uint8_t kMessageFailure = 4;

constexpr char kUnexpectedEndOfLine[] = "UNEXPECTED END OF LINE";
constexpr char kFileNotFound[] = "FILE NOT FOUND";

// Splits a text file into lines ending in LF, CR LF or CR.
class TLineReader {
 public:
  TLineReader(platform::InputFile& file, const std::filesystem::path& path) : file_(file), path_(path) {}

  bool Next(std::string& line) {
    line.clear();
    bool started = false;
    for (;;) {
      if (next_ == end_ && !Fill()) return started;
      const char c = buffer_[next_++];
      if (skipLineFeed_) {
        skipLineFeed_ = false;
        if (c == '\n') continue;
      }
      started = true;
      if (c == '\n') return true;
      if (c == '\r') {
        skipLineFeed_ = true;
        return true;
      }
      line.push_back(c);
    }
  }

 private:
  bool Fill() {
    const std::int64_t n = file_.Read(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
    if (n < 0) throw MakeFileIOError("READ", path_, file_.Error());
    next_ = 0;
    end_ = static_cast<std::size_t>(n);
    return n > 0;
  }

  platform::InputFile& file_;
  const std::filesystem::path& path_;
  std::vector<char> buffer_ = std::vector<char>(65536);
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool skipLineFeed_ = false;
};

// Blanks and control characters.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Text up to (not including) the first of the stop characters.
std::string_view UpTo(std::string_view text, std::string_view stops) {
  return text.substr(0, std::min(text.find_first_of(stops), text.size()));
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

bool IsExistingFile(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error);
}

// Cue sheets written elsewhere name their files with either separator.
std::string_view LastComponent(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\");
  return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

std::optional<TTrackMode> TrackModeOf(const std::string& word) {
  static constexpr std::array<std::pair<std::string_view, TTrackMode>, 8> kModes{{
      {"AUDIO", ttAudio},
      {"CDG", ttCDG},
      {"MODE1/2048", ttMode1_2048},
      {"MODE1/2352", ttMode1_2352},
      {"MODE2/2048", ttMode2_2352},
      {"MODE2/2352", ttMode2_2352},
      {"CDI/2336", ttCDI2336},
      {"CDI/2352", ttCDI2352},
  }};
  for (const auto& [name, mode] : kModes) {
    if (word == name) return mode;
  }
  return std::nullopt;
}

}  // namespace

TCueSheetParser::TCueSheetParser(TCompilationStore& store, TCueLoadStatus& status, TCueLogFunction log)
    : store_(store), status_(status), log_(std::move(log)) {}

bool TCueSheetParser::Load(const std::filesystem::path& cuePath) {
  store_.Clear();
  status_.LastError.clear();
  status_.LineNumber = 0;
  cueFolder_ = cuePath.parent_path();

  platform::InputFile file(cuePath, platform::InputFile::Folders::kRefuse);
  if (!file.IsOpen()) throw MakeFileIOError("OPEN", cuePath, file.Error());
  TLineReader reader(file, cuePath);
  std::string raw;
  while (reader.Next(raw)) {
    ++status_.LineNumber;
    const std::string_view line = Trim(raw);
    // Only the space separates words; a tab belongs to its word.
    const std::size_t space = line.find(' ');
    const std::string keyword = Upper(line.substr(0, std::min(space, line.size())));
    if (keyword.empty()) continue;
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (!HandleLine(keyword, rest)) return false;
  }
  return true;
}

bool TCueSheetParser::HandleLine(const std::string& keyword, std::string_view rest) {
  if (keyword == "FILE") return HandleFile(rest);
  if (keyword == "TRACK") return HandleTrack(rest);
  if (keyword == "INDEX") return HandleIndex(rest);
  if (keyword == "FLAGS") return HandleFlags(rest);
  if (keyword == "PREGAP" || keyword == "POSTGAP") return HandleGap(keyword, rest);
  if (keyword == "TITLE" || keyword == "PERFORMER" || keyword == "SONGWRITER" || keyword == "ISRC") {
    return HandleIgnoredText(keyword, rest);
  }
  return Fail("INVALID COMMAND " + Quoted(keyword));
}

bool TCueSheetParser::HandleFile(std::string_view rest) {
  const std::string_view text = Trim(rest);
  std::string_view name;
  std::string type;
  if (!text.empty() && text.front() == '"') {
    const std::size_t closing = text.find('"', 1);
    if (closing == std::string_view::npos) return Fail(kUnexpectedEndOfLine);
    name = text.substr(1, closing - 1);
    // After a quoted name the type word counts only as written.
    type = std::string(UpTo(Trim(text.substr(closing + 1)), " ;"));
  } else {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return Fail(kUnexpectedEndOfLine);
    name = text.substr(0, space);
    type = Upper(UpTo(Trim(text.substr(space + 1)), " ;"));
  }

  const std::optional<std::filesystem::path> path = FindSourceFile(name);
  if (!path) return Fail(kFileNotFound);

  bool added = false;
  if (type == "BINARY") {
    added = store_.Compilation.AddFile(*path, kSourceBinary);
  } else if (type == "WAVE") {
    added = store_.Compilation.AddFile(*path, kSourceWave);
  }
  if (!added) {
    Log(">>> ERROR: GETTING FILE INFO " + Quoted(path->string()), kMessageFailure);
    return false;
  }
  return true;
}

bool TCueSheetParser::HandleTrack(std::string_view rest) {
  const std::size_t lastSpace = rest.rfind(' ');
  const std::string_view last = lastSpace == std::string_view::npos ? rest : rest.substr(lastSpace + 1);
  const std::string word = Upper(UpTo(last, ";"));
  const std::optional<TTrackMode> mode = TrackModeOf(word);
  if (!mode) return Fail("INVALID FIELD " + Quoted(word) + " IN PARAMETER LIST");
  // Tracks are numbered on the disc in the order of their lines; before any FILE this adds nothing.
  store_.Compilation.AddTrack(*mode);
  return true;
}

bool TCueSheetParser::HandleIndex(std::string_view rest) {
  if (!RequireTrack("INDEX")) return false;
  // The index number is not used: the layout numbers the indexes.
  const std::size_t space = rest.find(' ');
  const std::string_view time = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  const TMSF msf = ParseMSF(UpTo(time, " ;"));
  // A refused index leaves the line accepted.
  store_.Compilation.AddIndex(msf.Minutes, msf.Seconds, msf.Frames);
  return true;
}

bool TCueSheetParser::HandleFlags(std::string_view rest) {
  if (!RequireTrack("FLAGS")) return false;
  bool copyPermitted = false;
  bool preEmphasis = false;
  bool fourChannel = false;
  // Only the first three words count.
  for (int i = 0; i < 3; ++i) {
    const std::size_t space = rest.find(' ');
    const std::string word = Upper(rest.substr(0, std::min(space, rest.size())));
    copyPermitted = copyPermitted || word == "DCP";
    preEmphasis = preEmphasis || word == "PRE";
    fourChannel = fourChannel || word == "4CH";
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  store_.Compilation.SetTrackFlags(copyPermitted, preEmphasis, fourChannel);
  return true;
}

bool TCueSheetParser::HandleGap(const std::string& keyword, std::string_view rest) {
  if (!RequireTrack(keyword)) return false;
  const TMSF msf = ParseMSF(UpTo(Trim(rest), " "));
  const auto sectors = static_cast<std::int32_t>(MSFToSectors(msf.Minutes, msf.Seconds, msf.Frames));
  if (keyword == "PREGAP") {
    store_.Compilation.SetPregap(sectors);
  } else {
    store_.Compilation.SetPostgap(sectors);
  }
  return true;
}

bool TCueSheetParser::HandleIgnoredText(const std::string& keyword, std::string_view rest) {
  const std::string_view text = Trim(rest);
  if (!text.empty() && text.front() == '"' && text.find('"', 1) == std::string_view::npos) {
    return Fail(kUnexpectedEndOfLine);
  }
  Log(">>>  " + Quoted(keyword) + " COMMAND NOT SUPPORTED YET", kMessageResult);
  return true;
}

bool TCueSheetParser::RequireTrack(const std::string& keyword) {
  if (store_.Compilation.CurrentTrack()) return true;
  return Fail("NO CURRENT TRACK FOR COMMAND " + Quoted(keyword));
}

std::optional<std::filesystem::path> TCueSheetParser::FindSourceFile(std::string_view name) const {
  const std::filesystem::path asWritten{std::string(name)};
  if (IsExistingFile(asWritten)) return asWritten;
  const std::filesystem::path beside = cueFolder_ / std::string(LastComponent(name));
  if (IsExistingFile(beside)) return beside;
  return std::nullopt;
}

bool TCueSheetParser::Fail(std::string text) {
  status_.LastError = std::move(text);
  return false;
}

void TCueSheetParser::Log(const std::string& message, std::uint8_t type) const {
  if (log_) log_(message, type);
}

}  // namespace corvane
