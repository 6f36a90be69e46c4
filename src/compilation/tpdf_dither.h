#pragma once

#include <cstdint>

namespace corvane {

// Quantises a sample (full scale at 1.0) to 16 bits with triangular dither of one LSB either
// side, clipping instead of wrapping. The noise is a hash of the frame position and channel, so
// a frame reads the same however the stream got there.
std::int16_t DitherTo16(float sample, std::int64_t frame, std::int32_t channel);

}  // namespace corvane
