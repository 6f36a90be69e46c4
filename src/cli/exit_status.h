#pragma once

namespace corvane::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// A job stopped by a signal, as shells report one ended by SIGINT.
inline constexpr int kExitInterrupted = 130;

}  // namespace corvane::cli
