#include "medium_store.h"

#include <cstdio>
#include <fstream>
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
  for (const auto& session : medium.sessions) {
    out << "session " << session.number << (session.closed ? " closed" : " open");
    if (session.closed) out << " leadout " << session.leadOut << "  # " << Msf(session.leadOut);
    out << '\n';
    for (const auto& track : session.tracks) {
      out << "track " << track.number << " start " << track.start << " end " << track.end << " control "
          << int{track.control} << " mode " << TrackModeName(track.mode) << (track.damaged ? " damaged" : "")
          << "  # " << Msf(track.start) << '\n';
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
  return Parse(text.str());
}

std::error_code MediumStore::Save(const std::filesystem::path& file, const StoredDriveState& state) {
  return ReplaceFile(file, Describe(state));
}

}  // namespace corvane::vr
