#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "compilation/audio_file_info.h"
#include "compilation/audio_stream.h"

namespace corvane {

// Opens and analyses the file by its content (never by its name or extension). Empty with
// `reason` set (upper case, e.g. "NOT AN AUDIO FILE", "5 CHANNELS: ONLY MONO AND STEREO CAN BE BURNED",
// "EMPTY AUDIO FILE", the library's own text in upper case) when it cannot be burned. Never throws.
std::optional<TAudioFileInfo> ProbeAudioFile(const std::filesystem::path& path, std::string& reason);

// Opens the file's CD-audio stream (decoded and converted as the probe said). Null with reason.
std::unique_ptr<TAudioStream> OpenAudioStream(const std::filesystem::path& path, std::string& reason);

}  // namespace corvane
