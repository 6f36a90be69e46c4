#include "medium_store.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "file_replacement.h"

namespace corvane::vr {

namespace {

std::string Msf(std::int32_t lba) {
  const std::int32_t a = lba + 150;
  if (a < 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", a / 4500, a / 75 % 60, a % 75);
  return text;
}

const char* YesNo(bool value) {
  return value ? "yes" : "no";
}

std::optional<bool> ParseYesNo(const std::string& word) {
  if (word == "yes") return true;
  if (word == "no") return false;
  return std::nullopt;
}

constexpr const char* kTrackAtOnce = "track-at-once";
constexpr const char* kSessionAtOnce = "session-at-once";
constexpr const char* kRaw = "raw";

const char* KindName(UnfinishedRecording::Kind kind) {
  switch (kind) {
    case UnfinishedRecording::Kind::kTrackAtOnce:
      return kTrackAtOnce;
    case UnfinishedRecording::Kind::kSessionAtOnce:
      return kSessionAtOnce;
    case UnfinishedRecording::Kind::kRaw:
      return kRaw;
  }
  return kRaw;
}

std::optional<UnfinishedRecording::Kind> KindFromName(const std::string& name) {
  if (name == kTrackAtOnce) return UnfinishedRecording::Kind::kTrackAtOnce;
  if (name == kSessionAtOnce) return UnfinishedRecording::Kind::kSessionAtOnce;
  if (name == kRaw) return UnfinishedRecording::Kind::kRaw;
  return std::nullopt;
}

// "control C mode M" of a track line, and what may follow: "damaged".
bool ParseControlAndMode(std::istringstream& words, RecordedTrack& track) {
  std::string controlKey, modeKey, modeName;
  int control = 0;
  if (!(words >> controlKey >> control >> modeKey >> modeName) || controlKey != "control" ||
      modeKey != "mode")
    return false;
  const auto mode = TrackModeFromName(modeName);
  if (!mode) return false;
  track.mode = *mode;
  track.control = static_cast<std::uint8_t>(control);
  std::string flag;
  if (words >> flag) {
    if (flag != "damaged") return false;
    track.damaged = true;
  }
  return true;
}

constexpr const char* kCdTextKey = "cd-text";
constexpr std::size_t kPackSize = 18;

const char* PackTypeName(std::uint8_t type) {
  switch (type) {
    case 0x80: return "title";
    case 0x81: return "performer";
    case 0x82: return "songwriter";
    case 0x83: return "composer";
    case 0x84: return "arranger";
    case 0x85: return "message";
    case 0x87: return "genre";
    case 0x8E: return "code";
    default: return nullptr;
  }
}

// The texts of the packs of block 0, one line each: "cd-text title 1 "...""; characters outside
// printable ASCII as \xHH, so that the line stays one line. The zeros that pad a type's last
// pack end no texts of their own.
void DescribeCdText(std::ostringstream& out, const std::vector<std::uint8_t>& packs) {
  std::uint8_t type = 0;
  int track = 0;
  std::string text;
  std::vector<std::pair<int, std::string>> texts;  // of the type at hand
  const auto endType = [&] {
    while (!texts.empty() && texts.back().second.empty()) texts.pop_back();
    if (const char* name = PackTypeName(type)) {
      for (const auto& [number, line] : texts) out << kCdTextKey << ' ' << name << ' ' << number << " \"" << line << "\"\n";
    }
    texts.clear();
  };
  for (std::size_t at = 0; at + kPackSize <= packs.size(); at += kPackSize) {
    const std::uint8_t* pack = &packs[at];
    if ((pack[3] & 0x70) != 0 || PackTypeName(pack[0]) == nullptr) continue;
    if (pack[0] != type) {
      endType();
      text.clear();
      type = pack[0];
      track = pack[1];
    }
    for (int i = 4; i < 16; ++i) {
      const auto c = static_cast<unsigned char>(pack[i]);
      if (c == 0) {
        texts.emplace_back(track++, text);
        text.clear();
      } else if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        text += escaped;
      } else {
        text += static_cast<char>(c);
      }
    }
  }
  endType();
}

std::filesystem::path CdTextPath(const std::filesystem::path& layoutFile) {
  return layoutFile.parent_path() / MediumStore::kCdTextFileName;
}

}  // namespace

std::string MediumStore::Describe(const StoredDriveState& state) {
  const Medium& medium = state.medium;
  std::ostringstream out;
  out << "# Corvane virtual recorder: the medium in the drive and its recorded layout.\n"
      << "# Addresses are logical block addresses (sectors; 0 is 00:02:00).\n";
  out << "medium " << medium.Traits().name << '\n';
  out << "capacity " << medium.capacity << "  # " << Msf(medium.capacity) << '\n';
  out << "tray " << (state.trayOpen ? "open" : "closed") << '\n';
  out << "finalized " << YesNo(medium.finalized) << '\n';
  out << "spoiled " << YesNo(medium.spoiled) << '\n';
  out << "formatted " << YesNo(medium.formatted) << '\n';
  if (const auto& unfinished = medium.unfinished) {
    out << "recording " << KindName(unfinished->kind);
    if (unfinished->kind == UnfinishedRecording::Kind::kTrackAtOnce) {
      const RecordedTrack& track = unfinished->track;
      out << " track " << track.number << " start " << track.start << " control " << int{track.control}
          << " mode " << TrackModeName(track.mode) << "  # " << Msf(track.start);
    }
    out << '\n';
  }
  DescribeCdText(out, medium.cdText);
  for (const auto& session : medium.sessions) {
    out << "session " << session.number << (session.closed ? " closed" : " open");
    if (session.closed) out << " leadout " << session.leadOut << "  # " << Msf(session.leadOut);
    out << '\n';
    if (!session.catalog.empty()) out << "catalog " << session.catalog << '\n';
    for (const auto& track : session.tracks) {
      out << "track " << track.number << " start " << track.start << " end " << track.end << " control "
          << int{track.control} << " mode " << TrackModeName(track.mode) << (track.damaged ? " damaged" : "")
          << "  # " << Msf(track.start) << '\n';
      if (!track.isrc.empty()) out << "isrc " << track.isrc << '\n';
      for (const auto& index : track.indexes) {
        out << "index " << index.number << ' ' << index.address << "  # " << Msf(index.address) << '\n';
      }
    }
  }
  return out.str();
}

std::optional<StoredDriveState> MediumStore::Parse(const std::string& text) {
  StoredDriveState state;
  Medium& medium = state.medium;
  bool sawMedium = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    std::string word;
    if (key == "medium") {
      if (!(words >> word)) return std::nullopt;
      const auto type = MediumTypeFromName(word);
      if (!type) return std::nullopt;
      medium.type = *type;
      sawMedium = true;
    } else if (key == "capacity") {
      if (!(words >> medium.capacity)) return std::nullopt;
    } else if (key == "tray") {
      if (!(words >> word) || (word != "open" && word != "closed")) return std::nullopt;
      state.trayOpen = word == "open";
    } else if (key == "finalized" || key == "spoiled" || key == "formatted") {
      if (!(words >> word)) return std::nullopt;
      const auto value = ParseYesNo(word);
      if (!value) return std::nullopt;
      (key == "finalized" ? medium.finalized : key == "spoiled" ? medium.spoiled : medium.formatted) = *value;
    } else if (key == "session") {
      RecordedSession session;
      if (!(words >> session.number >> word)) return std::nullopt;
      session.closed = word == "closed";
      if (session.closed) {
        std::string leadOutKey;
        if (!(words >> leadOutKey >> session.leadOut) || leadOutKey != "leadout") return std::nullopt;
      }
      medium.sessions.push_back(session);
    } else if (key == "track") {
      if (medium.sessions.empty()) return std::nullopt;
      RecordedTrack track;
      std::string startKey, endKey;
      if (!(words >> track.number >> startKey >> track.start >> endKey >> track.end) || startKey != "start" ||
          endKey != "end" || !ParseControlAndMode(words, track)) {
        return std::nullopt;
      }
      medium.sessions.back().tracks.push_back(track);
    } else if (key == kCdTextKey) {
      continue;  // a description only: the packs are kept beside the layout
    } else if (key == "catalog") {
      if (medium.sessions.empty() || !(words >> medium.sessions.back().catalog)) return std::nullopt;
    } else if (key == "isrc") {
      if (medium.sessions.empty() || medium.sessions.back().tracks.empty() ||
          !(words >> medium.sessions.back().tracks.back().isrc)) {
        return std::nullopt;
      }
    } else if (key == "recording") {
      const auto kind = words >> word ? KindFromName(word) : std::nullopt;
      if (!kind) return std::nullopt;
      UnfinishedRecording unfinished{*kind, {}};
      if (*kind == UnfinishedRecording::Kind::kTrackAtOnce) {
        RecordedTrack& track = unfinished.track;
        std::string trackKey, startKey;
        if (!(words >> trackKey >> track.number >> startKey >> track.start) || trackKey != "track" ||
            startKey != "start" || !ParseControlAndMode(words, track)) {
          return std::nullopt;
        }
      }
      medium.unfinished = unfinished;
    } else if (key == "index") {
      if (medium.sessions.empty() || medium.sessions.back().tracks.empty()) return std::nullopt;
      TrackIndex index;
      if (!(words >> index.number >> index.address)) return std::nullopt;
      medium.sessions.back().tracks.back().indexes.push_back(index);
    } else {
      return std::nullopt;
    }
  }
  if (!sawMedium) return std::nullopt;
  return state;
}

std::optional<StoredDriveState> MediumStore::Load(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  auto state = Parse(text.str());
  if (state) {
    std::ifstream packs(CdTextPath(file), std::ios::binary);
    state->medium.cdText.assign(std::istreambuf_iterator<char>(packs), std::istreambuf_iterator<char>());
    state->medium.cdText.resize(state->medium.cdText.size() / kPackSize * kPackSize);
  }
  return state;
}

std::error_code MediumStore::Save(const std::filesystem::path& file, const StoredDriveState& state) {
  const std::vector<std::uint8_t>& packs = state.medium.cdText;
  if (packs.empty()) {
    std::error_code ignored;
    std::filesystem::remove(CdTextPath(file), ignored);
  } else if (const auto failure = ReplaceFile(CdTextPath(file), std::string(packs.begin(), packs.end()))) {
    return failure;
  }
  return ReplaceFile(file, Describe(state));
}

}  // namespace corvane::vr
