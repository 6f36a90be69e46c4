#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvane {

// The samples per channel of an MPEG audio file as libmpg123 counts them by walking every frame
// header, less the encoder delay and padding a LAME/Xing header records. Empty when libmpg123
// cannot read the file. Never throws.
std::optional<std::int64_t> CountMpegFrames(const std::filesystem::path& path);

}  // namespace corvane
