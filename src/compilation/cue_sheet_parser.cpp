/*
 * Reads a cue sheet and fills the store's compilation from it, line by line. Load reads and
 * decodes the whole sheet, splits it and passes each line to HandleLine, which picks a handler by
 * the first word; the first handler to return false ends the load, with the reason left in status_
 * by Fail. Handlers work on the compilation's current track, so FILE has to precede TRACK, and
 * TRACK has to precede INDEX, FLAGS, ISRC and the gaps. Each line travels both decoded and in its
 * original bytes, because a file name on disk may be spelled either way.
 */
#include "compilation/cue_sheet_parser.h"
#include "compilation/source_file_kind.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>
#include <vector>

#include "compilation/compilation_errors.h"
#include "compilation/cue_text_decoding.h"
#include "compilation/disc_identity_codes.h"
#include "compilation/disc_units.h"
#include "compilation/msf_time.h"
#include "platform/input_file.h"

namespace corvane {
namespace {

// Message types of the log lines.
constexpr std::uint8_t kMessageFailure = 4;

constexpr char kUnexpectedEndOfLine[] = "UNEXPECTED END OF LINE";
constexpr char kFileNotFound[] = "FILE NOT FOUND";

// Cue sheets are small; anything this large is not one.
constexpr std::int64_t kMaxCueSheetBytes = 16 * 1024 * 1024;

// Failures are thrown as TFileIOError instead of going through Fail, so they leave Load as
// exceptions and LastError stays empty.
std::string ReadAll(const std::filesystem::path& path) {
  platform::InputFile file(path, platform::InputFile::Folders::kRefuse);
  if (!file.IsOpen()) throw MakeFileIOError("OPEN", path, file.Error());
  std::string bytes;
  std::array<char, 65536> chunk;
  for (;;) {
    const std::int64_t n = file.Read(chunk.data(), static_cast<std::int64_t>(chunk.size()));
    if (n < 0) throw MakeFileIOError("READ", path, file.Error());
    if (n == 0) return bytes;
    // Checked against the bytes actually read and before they are appended, so memory stays
    // bounded even for a source without a known size. A sheet of exactly the limit still passes.
    if (static_cast<std::int64_t>(bytes.size()) + n > kMaxCueSheetBytes) {
      throw TFileIOError("CAN'T READ FILE \"" + path.string() + "\": TOO LARGE FOR A CUE SHEET");
    }
    bytes.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

// Lines ending in LF, CR LF or CR.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The lines are views into the text passed in, which must outlive them. Blank lines are kept so
  // that line numbers stay right: "a", CR LF, CR LF, "b" gives "a", "" and "b". A line end at the
  // very end adds no further line.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, end));
    std::size_t next = end + 1;
    // CR LF is one line end; taken as two it would add a blank line after each line and double the
    // line numbers.
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    text.remove_prefix(next);
  }
  return lines;
}

// Blanks and control characters.
bool IsBlank(char c) {
  // Without the cast, bytes from 0x80 up are negative where char is signed, and accented letters
  // at the ends of a text would be trimmed as blanks.
  return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte characters pass
// through intact.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Text up to (not including) the first of the stop characters.
std::string_view UpTo(std::string_view text, std::string_view stops) {
  // When no stop character occurs, the search gives npos and the minimum turns that into the whole
  // text. "WAVE;x" with the stops " ;" gives "WAVE".
  return text.substr(0, std::min(text.find_first_of(stops), text.size()));
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Only a regular file (after its links) can be a source: a FIFO or a device would block or
// never end.
bool IsExistingFile(const std::filesystem::path& path) {
  // With the error code a failed lookup counts as "no such file" instead of throwing.
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// The argument of a text line: the text between its first and last double quote, or all of it.
// Empty when a quote opens and never closes.
std::optional<std::string_view> TextArgument(std::string_view rest) {
  const std::string_view text = Trim(rest);
  if (text.empty() || text.front() != '"') return text;
  // Searching from the end keeps quotes inside a title: "The "Big" One" gives The "Big" One.
  // Whatever follows the last quote is dropped.
  const std::size_t closing = text.rfind('"');
  // The only quote is the opening one. An empty pair of quotes, by contrast, is a valid empty
  // text.
  if (closing == 0) return std::nullopt;
  return text.substr(1, closing - 1);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string TwoDigits(std::int32_t number) {
  return PadNumber(2, "0", number);
}

// Turns a refusal by PlaceIndex into the message for LastError. The track's last number serves to
// tell a repeated index from one out of order; a null file is tolerated and shown with an empty
// name and length 0.
std::string IndexRefusalText(TIndexResult result, std::int32_t number, std::int32_t lastNumber,
                             std::string_view time, const TFiles* file) {
  const std::string index = "INDEX " + TwoDigits(number);
  switch (result) {
    case TIndexResult::kAdded:
      break;
    case TIndexResult::kNoTrack:
      return "NO CURRENT TRACK FOR COMMAND \"INDEX\"";
    case TIndexResult::kNotAfterPrevious:
      return index + " AT " + std::string(time) + " IS NOT AFTER THE PREVIOUS INDEX OF ITS FILE";
    case TIndexResult::kPastEndOfFile:
      return index + " AT " + std::string(time) + " IS PAST THE END OF " +
             Quoted(file ? file->FileName : "") + " (" + MSFText(file ? file->Sectors : 0) + ")";
    case TIndexResult::kNumberOutOfOrder:
      return number == lastNumber ? index + " REPEATED"
                                  : index + " OUT OF ORDER: IT FOLLOWS INDEX " + TwoDigits(lastNumber);
    case TIndexResult::kBeforeIndexOne:
      return index + " BEFORE INDEX 01";
    case TIndexResult::kNumberTooLarge:
      return index + " OUT OF RANGE: INDEXES RUN FROM 00 TO 99";
    case TIndexResult::kTooMany:
      return "TOO MANY INDEXES";
  }
  return {};
}

// Cue sheets written elsewhere name their files with either separator.
std::string_view LastComponent(std::string_view name) {
  // "\rips\a.wav" and "/rips/a.wav" both give "a.wav"; a name ending in a separator gives an empty
  // text.
  const std::size_t separator = name.find_last_of("/\\");
  return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

// Compares exactly, so the word must already be in upper case.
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

// The store cannot be copied, so the parser works on the caller's object, which must outlive it.
TCueSheetParser::TCueSheetParser(TCompilationStore& store, TCueLoadStatus& status, TCueLogFunction log)
    : store_(store), status_(status), log_(std::move(log)) {}

// The store is emptied before the sheet is read: a load that fails on opening leaves no earlier
// compilation behind, and one that fails midway leaves what was added up to that line.
bool TCueSheetParser::Load(const std::filesystem::path& cuePath) {
  store_.Clear();
  status_.LastError.clear();
  status_.LineNumber = 0;
  cueFolder_ = cuePath.parent_path();
  sawTrackLine_ = false;

  const std::string bytes = ReadAll(cuePath);
  const TCueText text = DecodeCueText(bytes);
  const std::vector<std::string_view> lines = SplitLines(text.Text);
  // The sheet's own bytes, line for line, for names that the file system spells that way.
  std::string_view undecoded = bytes;
  if (undecoded.starts_with("\xEF\xBB\xBF")) undecoded.remove_prefix(3);
  // When decoding changed nothing, both spellings are the same and the decoded lines serve for
  // both.
  const std::vector<std::string_view> rawLines = text.Converted ? SplitLines(undecoded) : lines;

  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Counted before blank lines are skipped, so the number matches the one an editor shows.
    ++status_.LineNumber;
    const std::string_view line = Trim(lines[i]);
    // Only the space separates words; a tab belongs to its word.
    const std::size_t space = line.find(' ');
    // A line of a single word has no space; the minimum then takes all of it and the rest stays
    // empty.
    const std::string keyword = Upper(line.substr(0, std::min(space, line.size())));
    if (keyword.empty()) continue;
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    // Falls back to the decoded line if the raw bytes split into fewer lines.
    const std::string_view rawLine = Trim(i < rawLines.size() ? rawLines[i] : line);
    const std::size_t rawSpace = rawLine.find(' ');
    const std::string_view rawRest =
        rawSpace == std::string_view::npos ? std::string_view() : rawLine.substr(rawSpace + 1);
    if (!HandleLine(keyword, rest, rawRest)) return false;
  }
  return true;
}

// Expects the keyword in upper case. A command that is not listed ends the load instead of being
// skipped; only REM lines are passed over.
bool TCueSheetParser::HandleLine(const std::string& keyword, std::string_view rest,
                                 std::string_view rawRest) {
  if (keyword == "REM") return true;
  if (keyword == "FILE") return HandleFile(rest, rawRest);
  if (keyword == "TRACK") return HandleTrack(rest);
  if (keyword == "INDEX") return HandleIndex(rest);
  if (keyword == "FLAGS") return HandleFlags(rest);
  if (keyword == "PREGAP" || keyword == "POSTGAP") return HandleGap(keyword, rest);
  if (keyword == "TITLE" || keyword == "PERFORMER" || keyword == "SONGWRITER")
    return HandleText(keyword, rest);
  if (keyword == "CATALOG") return HandleCatalog(rest);
  if (keyword == "ISRC") return HandleIsrc(rest);
  if (keyword == "CDTEXTFILE") return HandleCdTextFile(rest, rawRest);
  return Fail("INVALID COMMAND " + Quoted(keyword));
}

// Takes the name and the type word, finds the file and appends it to the compilation. A quoted
// name ends at the next quote, unlike in TextArgument, and a name without quotes ends at the first
// space. So a.wav wave is accepted, while "a.wav" wave fails as an unknown type, since the word is
// put in upper case only after an unquoted name.
bool TCueSheetParser::HandleFile(std::string_view rest, std::string_view rawRest) {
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
  // The same name as the sheet's own bytes spell it; quotes and spaces stand where they did.
  const std::string_view rawText = Trim(rawRest);
  // Must be cut by the same rules as the decoded name, or the two would stand for different files.
  const std::string_view rawName =
      !rawText.empty() && rawText.front() == '"' ? UpTo(rawText.substr(1), "\"") : UpTo(rawText, " ");

  const std::optional<std::filesystem::path> path = FindSourceFile(name, rawName);
  if (!path) return Fail(std::string(kFileNotFound) + ": " + Quoted(name));

  TCompilation& compilation = store_.Compilation;
  bool added = false;
  std::string reason;
  // For audio files the content decides how they are read, not the word.
  if (type == "BINARY") {
    // An existing file that cannot be opened makes AddFile throw, and the exception passes through
    // Load.
    added = compilation.AddFile(*path, kSourceBinary);
  } else if (type == "MOTOROLA") {
    added = compilation.AddFile(*path, kSourceBinary, TSourceCoding::kRawBigEndian);
  } else if (type == "WAVE" || type == "MP3" || type == "AIFF") {
    added = compilation.AddFile(*path, kSourceWave);
  } else {
    reason = "UNKNOWN FILE TYPE " + Quoted(type);
  }
  if (!added) {
    // An unknown type has already set its reason; AddFile was not called then, and its last error
    // would be unrelated.
    if (reason.empty()) reason = compilation.LastFileError();
    Log(">>> ERROR: GETTING FILE INFO " + Quoted(path->string()), kMessageFailure);
    return Fail("CAN'T USE FILE " + Quoted(path->string()) + ": " + reason);
  }
  return true;
}

// Only the word after the last space is read, so the written track number has no effect: TRACK 07
// AUDIO and TRACK 01 AUDIO do the same. Load has trimmed the line, so a word does follow that
// space.
bool TCueSheetParser::HandleTrack(std::string_view rest) {
  const std::size_t lastSpace = rest.rfind(' ');
  const std::string_view last = lastSpace == std::string_view::npos ? rest : rest.substr(lastSpace + 1);
  const std::string word = Upper(UpTo(last, ";"));
  const std::optional<TTrackMode> mode = TrackModeOf(word);
  if (!mode) return Fail("INVALID FIELD " + Quoted(word) + " IN PARAMETER LIST");
  // Set even when no FILE came before and no track is made; from here on HandleText no longer
  // writes to the disc's texts.
  sawTrackLine_ = true;
  // Tracks are numbered on the disc in the order of their lines; before any FILE this adds nothing.
  store_.Compilation.AddTrack(*mode);
  return true;
}

// The check for a current track comes first because its last index number is read below without a
// null test.
bool TCueSheetParser::HandleIndex(std::string_view rest) {
  if (!RequireTrack("INDEX")) return false;
  const std::size_t space = rest.find(' ');
  const std::string_view numberText = Trim(rest.substr(0, std::min(space, rest.size())));
  const std::string_view time = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  // One or two digits and nothing else: std::stoi can then neither throw nor overflow, and no sign
  // gets through, so the sheet cannot produce kNextIndexNumber, which is -1.
  if (numberText.empty() || numberText.size() > 2 ||
      !std::all_of(numberText.begin(), numberText.end(), IsDigit)) {
    return Fail("INVALID INDEX NUMBER " + Quoted(numberText));
  }
  const std::int32_t number = std::stoi(std::string(numberText));
  const std::string_view timeText = UpTo(time, " ;");
  const TMSF msf = ParseMSF(timeText);
  TCompilation& compilation = store_.Compilation;
  const std::int32_t lastNumber = compilation.CurrentTrack()->LastIndexNumber;
  const TIndexResult result = compilation.PlaceIndex(
      static_cast<std::uint32_t>(MSFToSectors(msf.Minutes, msf.Seconds, msf.Frames)), number);
  if (result == TIndexResult::kAdded) return true;
  // The last file is the one PlaceIndex measured the position against, also when the current track
  // began in an earlier file, so its name and length belong in the message.
  return Fail(IndexRefusalText(result, number, lastNumber, timeText, compilation.LastFile()));
}

// Words other than the three known ones are ignored. The flags are set together, so a second FLAGS
// line for a track replaces the first instead of adding to it.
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
    // Without this, npos + 1 would wrap to 0, nothing would be removed and the last word would be
    // read again.
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  store_.Compilation.SetTrackFlags(copyPermitted, preEmphasis, fourChannel);
  return true;
}

// Only the first word is taken as the length. A repeated line for the same track replaces the
// earlier length.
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

// Any keyword but TITLE and PERFORMER lands in the songwriter field, so HandleLine must pass only
// the three text commands.
bool TCueSheetParser::HandleText(const std::string& keyword, std::string_view rest) {
  const std::optional<std::string_view> text = TextArgument(rest);
  if (!text) return Fail(kUnexpectedEndOfLine);
  // Before the first TRACK line a text is the disc's, after it the current track's.
  if (!sawTrackLine_) {
    TDiscText& disc = store_.Compilation.DiscText();
    std::string& field = keyword == "TITLE"       ? disc.Title
                         : keyword == "PERFORMER" ? disc.Performer
                                                  : disc.SongWriter;
    // The assignment copies the text; the view points into the decoded sheet, which is gone when
    // Load returns.
    field = *text;
    return true;
  }
  // After a TRACK line that came before any FILE there is no track to name.
  if (!store_.Compilation.CurrentTrack()) return true;
  TTrack& track = *store_.Compilation.CurrentTrack();
  std::string& field = keyword == "TITLE"       ? track.Title
                       : keyword == "PERFORMER" ? track.Performer
                                                : track.SongWriter;
  field = *text;
  return true;
}

// The number is stored only once it has passed the check. It belongs to the disc, so the line may
// stand anywhere, even before the first FILE.
bool TCueSheetParser::HandleCatalog(std::string_view rest) {
  const std::optional<std::string_view> text = TextArgument(rest);
  if (!text) return Fail(kUnexpectedEndOfLine);
  if (!IsCatalogNumber(*text))
    return Fail("INVALID CATALOG NUMBER " + Quoted(*text) + ": 13 DIGITS EXPECTED");
  store_.Compilation.DiscText().Catalog = *text;
  return true;
}

bool TCueSheetParser::HandleIsrc(std::string_view rest) {
  if (!RequireTrack("ISRC")) return false;
  const std::optional<std::string_view> text = TextArgument(rest);
  if (!text) return Fail(kUnexpectedEndOfLine);
  // Put in upper case before the check, so a code in small letters is accepted and stored in
  // capitals; the error message still quotes it as written.
  const std::string isrc = Upper(*text);
  if (!IsIsrc(isrc)) {
    return Fail("INVALID ISRC " + Quoted(*text) +
                ": 12 CHARACTERS EXPECTED, COUNTRY (2 LETTERS), REGISTRANT (3 LETTERS OR DIGITS), YEAR AND "
                "NUMBER (7 DIGITS)");
  }
  store_.Compilation.CurrentTrack()->Isrc = isrc;
  return true;
}

// A file that is not found does not end the load here. The name is kept as written, so whoever
// opens CdTextFile has to expect a path that does not exist.
bool TCueSheetParser::HandleCdTextFile(std::string_view rest, std::string_view rawRest) {
  const std::optional<std::string_view> name = TextArgument(rest);
  const std::optional<std::string_view> rawName = TextArgument(rawRest);
  if (!name || !rawName) return Fail(kUnexpectedEndOfLine);
  const std::optional<std::filesystem::path> path = FindSourceFile(*name, *rawName);
  store_.Compilation.DiscText().CdTextFile = path ? path->string() : std::string(*name);
  return true;
}

// Also fails after a TRACK line that stood before any FILE, because AddTrack made no track then.
bool TCueSheetParser::RequireTrack(const std::string& keyword) {
  if (store_.Compilation.CurrentTrack()) return true;
  return Fail("NO CURRENT TRACK FOR COMMAND " + Quoted(keyword));
}

// The decoded spelling is tried in all places before the raw one. Equal spellings are not searched
// twice.
std::optional<std::filesystem::path> TCueSheetParser::FindSourceFile(std::string_view name,
                                                                     std::string_view rawName) const {
  if (std::optional<std::filesystem::path> found = FindSourceFile(name)) return found;
  if (rawName != name) return FindSourceFile(rawName);
  return std::nullopt;
}

// Tries the places in the order they are added, from the most literal reading of the name to the
// loosest, and returns the first regular file.
std::optional<std::filesystem::path> TCueSheetParser::FindSourceFile(std::string_view name) const {
  const std::filesystem::path asWritten{std::string(name)};
  // A relative name means the sheet's folder first: a file of that name in the folder the user
  // happens to stand in is not the album's.
  std::vector<std::filesystem::path> candidates = {asWritten.is_relative() ? cueFolder_ / asWritten
                                                                           : asWritten};
  if (name.find('\\') != std::string_view::npos) {
    std::string portable(name);
    std::replace(portable.begin(), portable.end(), '\\', '/');
    // Dropping the root keeps the path below the sheet's folder; joined with its root it would
    // replace that folder. "\rips\a.wav" is looked for as rips/a.wav there.
    candidates.push_back(cueFolder_ / std::filesystem::path(portable).relative_path());
  }
  candidates.push_back(asWritten);
  // Last resort for a sheet that was moved together with its files: the folders in the name are
  // ignored.
  candidates.push_back(cueFolder_ / std::string(LastComponent(name)));
  // A separate pass before the one for pipes and devices, so a regular file in a later place wins
  // over a pipe in an earlier one.
  for (const std::filesystem::path& candidate : candidates) {
    if (IsExistingFile(candidate)) return candidate;
  }
  // A pipe or a device of that name is the file meant; adding it says why it cannot be used.
  for (const std::filesystem::path& candidate : candidates) {
    std::error_code error;
    // Folders are left out, so a name that matches nothing but a folder is reported as not found.
    if (!std::filesystem::is_directory(candidate, error) && !NotARegularFileText(candidate).empty())
      return candidate;
  }
  return std::nullopt;
}

// Returns false in every case so that a handler can set the reason and stop the load in one
// statement.
bool TCueSheetParser::Fail(std::string text) {
  status_.LastError = std::move(text);
  return false;
}

void TCueSheetParser::Log(const std::string& message, std::uint8_t type) const {
  // The log function may be empty; messages are then dropped.
  if (log_) log_(message, type);
}

}  // namespace corvane
