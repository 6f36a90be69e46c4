#pragma once

#include <atomic>

namespace corvane {

inline constexpr char kJobRunningText[] = ">>> ANOTHER BURN OR ERASE IS RUNNING";

// The right to run the program's one burn or erase. They share the compilation tables, the
// disc records and the drive, so a second one is refused while the first holds its claim.
class TDriveJobClaim {
 public:
  // An empty claim when another job holds it.
  static TDriveJobClaim TryAcquire();
  // Whether any job holds the claim now.
  static bool Held();

  TDriveJobClaim() = default;
  ~TDriveJobClaim() { Release(); }
  TDriveJobClaim(TDriveJobClaim&& other) noexcept : owns_(other.owns_) { other.owns_ = false; }
  TDriveJobClaim& operator=(TDriveJobClaim&& other) noexcept;
  TDriveJobClaim(const TDriveJobClaim&) = delete;
  TDriveJobClaim& operator=(const TDriveJobClaim&) = delete;

  explicit operator bool() const { return owns_; }
  // Lets the next job start; does nothing on an empty claim.
  void Release();

 private:
  explicit TDriveJobClaim(bool owns) : owns_(owns) {}

  static std::atomic<bool> held_;
  bool owns_ = false;
};

}  // namespace corvane
