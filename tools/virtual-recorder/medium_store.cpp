/*
 * Turns the drive's medium, tray state and recorded layout into text and back. Describe writes one
 * key per line, and nesting is expressed by order alone: Parse attaches a track to the last
 * session read and an index to the last track. Save and Load wrap the two with a file. A key or
 * word changed on one side must change on the other, or stored layouts no longer load.
 */
#include "medium_store.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace corvane::vr {

namespace {

std::string Msf(std::int32_t lba) {
  // Disc time counts from 150 sectors before address 0: for 4500, a is 4650, which gives 01:02:00.
  const std::int32_t a = lba + 150;
  // Addresses below -150 have no such time. The text only appears in comments, so "-" does no harm
  // to Parse.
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
  for (const auto& session : medium.sessions) {
    out << "session " << session.number << (session.closed ? " closed" : " open");
    if (session.closed) out << " leadout " << session.leadOut << "  # " << Msf(session.leadOut);
    out << '\n';
    for (const auto& track : session.tracks) {
      // `int{}` around the control makes the stream write a number; a std::uint8_t would come out
      // as a character.
      out << "track " << track.number << " start " << track.start << " end " << track.end << " control "
          << int{track.control} << " mode " << TrackModeName(track.mode) << "  # " << Msf(track.start)
          << '\n';
      for (const auto& index : track.indexes) {
        out << "index " << index.number << ' ' << index.address << "  # " << Msf(index.address) << '\n';
      }
    }
  }
  return out.str();
}

// Rejects the whole text at the first unknown key or unreadable value, so the caller never gets
// half a layout. A repeated single-value key overwrites the earlier one, while sessions, tracks
// and indexes accumulate.
std::optional<StoredDriveState> MediumStore::Parse(const std::string& text) {
  StoredDriveState state;
  Medium& medium = state.medium;
  // Without this flag an empty text would pass as a valid state with no medium.
  bool sawMedium = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Drops the readable times that Describe adds after '#', and whole comment lines; a line left
    // empty is then skipped.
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
      // Only a closed session has a lead-out, so Describe writes that pair of words for closed
      // ones alone.
      if (session.closed) {
        std::string leadOutKey;
        if (!(words >> leadOutKey >> session.leadOut) || leadOutKey != "leadout") return std::nullopt;
      }
      medium.sessions.push_back(session);
    } else if (key == "track") {
      // A track line before any session has nothing to belong to, and back() on an empty vector is
      // undefined.
      if (medium.sessions.empty()) return std::nullopt;
      RecordedTrack track;
      std::string startKey, endKey, controlKey, modeKey, modeName;
      // Read as int because extracting into a std::uint8_t would take the character '4' (52), not
      // the number 4.
      int control = 0;
      if (!(words >> track.number >> startKey >> track.start >> endKey >> track.end >> controlKey >>
            control >> modeKey >> modeName) ||
          startKey != "start" || endKey != "end" || controlKey != "control" || modeKey != "mode") {
        return std::nullopt;
      }
      const auto mode = TrackModeFromName(modeName);
      if (!mode) return std::nullopt;
      track.mode = *mode;
      track.control = static_cast<std::uint8_t>(control);
      medium.sessions.back().tracks.push_back(track);
    } else if (key == "index") {
      if (medium.sessions.empty() || medium.sessions.back().tracks.empty()) return std::nullopt;
      TrackIndex index;
      if (!(words >> index.number >> index.address)) return std::nullopt;
      medium.sessions.back().tracks.back().indexes.push_back(index);
    } else {
      // Unknown keys are errors, so a new key in Describe needs a branch here.
      return std::nullopt;
    }
  }
  if (!sawMedium) return std::nullopt;
  return state;
}

std::optional<StoredDriveState> MediumStore::Load(const std::filesystem::path& file) {
  std::ifstream in(file);
  // A file that cannot be opened and a text that does not parse give the same empty result.
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

bool MediumStore::Save(const std::filesystem::path& file, const StoredDriveState& state) {
  // Write beside and rename, so a crash never leaves half a layout.
  const auto temporary = std::filesystem::path(file).concat(".new");
  {
    // The inner block closes the stream before the rename, since Windows may refuse to rename an
    // open file.
    std::ofstream out(temporary, std::ios::trunc);
    if (!out) return false;
    out << Describe(state);
    // Flushing brings out write errors, such as a full disk, while the previous file is still
    // untouched.
    if (!out.flush()) return false;
  }
  std::error_code error;
  // The error_code overload reports failure through `error` instead of throwing.
  std::filesystem::rename(temporary, file, error);
  return !error;
}

}  // namespace corvane::vr
