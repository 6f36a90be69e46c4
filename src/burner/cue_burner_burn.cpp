/*
 * Runs a burn from the first check to its end or abort. BurnCD claims the drive, checks
 * compilation, disc and layout in turn, waits until a read-ahead cache is primed, then hands the
 * cache and the claim to a writer thread, so true means the burn has started, not that it is done.
 * The cache pointer is shared with AbortBurn and CacheFillPercent under cacheLock_. BurnCD and the
 * destructor reap the writer thread of the burn before.
 */
#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "burner/cue_burner.h"
#include "burner/cue_cache_thread.h"
#include "burner/threaded_write.h"
#include "compilation/compilation_store.h"
#include "compilation/disc_limits.h"
#include "compilation/msf_time.h"
#include "compilation/track_mode.h"
#include "platform/sleep.h"

namespace corvane {
namespace {

constexpr std::int64_t kMebibyte = 1048576;
constexpr std::int64_t kSmallestCacheSize = 2 * kMebibyte;
constexpr std::uint32_t kPrimingPollMs = 100;
constexpr char kAbortedText[] = "OPERATION ABORTED BY USER";
// What the desktop shows as the reason sleep is held off.
constexpr char kBurnWhy[] = "Burning an audio CD";

// The layout gives a track at once the length of its source in 2352-byte sectors, so a source of
// shorter sectors (MODE1/2048, CDI/2336) would lose its end.
bool HasDataTrackOfShortSectors(const TCompilation& compilation) {
  for (const TFiles* file = compilation.FirstFile(); file; file = file->Next.get()) {
    for (const TTrack* track = file->FirstTrack.get(); track; track = track->Next.get()) {
      if (track->Mode == ttMode1_2048 || track->Mode == ttCDI2336) return true;
    }
  }
  return false;
}

}  // namespace

// The abort comes first so that the wait for the writer ends soon instead of lasting for the rest
// of the burn.
TCueBurner::~TCueBurner() {
  AbortBurn();
  ReapWriteThread();
  StopErase();
}

// Raises the value to at least 2 MiB, then rounds down to whole mebibytes: 5000000 becomes 4 *
// 1048576 = 4194304, while 0 or a negative value becomes 2097152.
void TCueBurner::SetCacheSize(std::int64_t value) {
  cacheSize_ = std::max(value, kSmallestCacheSize) / kMebibyte * kMebibyte;
}

std::int64_t TCueBurner::EffectiveCacheSize() const {
  return cacheSize_ > 0 ? cacheSize_ : kSmallestCacheSize;
}

bool TCueBurner::BurnCD() {
  discRefusal_ = {};
  // From the writer's own OnWriteDone the ending burn is still on its thread.
  if (writeThread_ && writeThread_->IsCurrentThread()) {
    DebugMessage(kJobRunningText, kLogFailure);
    return false;
  }
  TDriveJobClaim claim = TDriveJobClaim::TryAcquire();
  if (!claim) {
    DebugMessage(kJobRunningText, kLogFailure);
    return false;
  }
  // Done only once the claim is held, so a call refused because of a running job returns at once
  // instead of waiting for the old writer.
  ReapWriteThread();
  if (!KeepDriveForJob(claim)) return false;
  KeepAwakeForJob(claim, kBurnWhy);

  if (TCompilationStore::Shared().Compilation.FirstFile() == nullptr) {
    DebugMessage(">>> " + LayoutRefusalText(lrNoFiles), kLogFailure);
    return false;
  }
  // A drive that cannot simulate would record for real what was meant as a rehearsal.
  if (TestWrite() && (CapabilityFlags() & kCapabilityTestWrite) == 0) {
    DebugMessage(">>> CAN'T TEST WRITE: THE DRIVE CANNOT SIMULATE A BURN", kLogFailure);
    return false;
  }
  if (!IsAudioMedium()) return false;
  if (!IsDiscWritable()) {
    DebugMessage(">>> DISC IS NOT WRITABLE", kLogFailure);
    LogWhyNotWritable();
    return false;
  }
  // Reads the disc information that IsDiscWritable has just refreshed, so it must stay behind that
  // check.
  if (!CanStartSession()) return false;
  if (WriteMethod() == wmTAO && HasDataTrackOfShortSectors(TCompilationStore::Shared().Compilation)) {
    DebugMessage(">>> CAN'T BURN: TRACK AT ONCE WRITES DATA TRACKS OF 2352-BYTE SECTORS ONLY", kLogFailure);
    return false;
  }
  // Fills the shared layout tables that the limit and capacity checks, the notes and the cache
  // below read; none of them may move ahead of it.
  if (const TLayoutResult result = BuildLayout(); result != lrDone) {
    DebugMessage(">>> " + LayoutRefusalText(result), kLogFailure);
    return false;
  }
  if (const std::string refusal = CdLimitRefusal(TCompilationStore::Shared().Layout); !refusal.empty()) {
    DebugMessage(">>> " + refusal, kLogFailure);
    return false;
  }
  if (!FitsOnDisc()) return false;
  if (!PrepareCdText()) return false;
  LogLayoutNotes();

  const TLayoutTables& layout = TCompilationStore::Shared().Layout;
  auto cache =
      std::make_unique<TCueCacheThread>(static_cast<std::int32_t>(EffectiveCacheSize()), TotalBytes(),
                                        layout.FileQueueCount, std::span(layout.FileQueue));
  // Moving the unique_ptr leaves the object where it is, so this reference stays valid and the
  // loop can poll without taking cacheLock_.
  TCueCacheThread& primingCache = *cache;
  {
    // Published before the wait, so that AbortBurn can reach the cache while it is still being
    // primed; the loop then ends through the error text.
    const std::lock_guard lock(cacheLock_);
    cache_ = std::move(cache);
  }
  while (true) {
    // Set once the block list is full or, for a short compilation, once the whole queue has been
    // read.
    if (primingCache.Primed()) {
      primingClaim_ = std::move(claim);
      return StartWriteThread();
    }
    if (const std::string error = primingCache.ErrorText(); !error.empty()) {
      // The name has to be fetched before ReleaseCache destroys the cache; the error text is
      // already a copy. The claim is given back before the handler runs, so the handler is not
      // called with the drive still held by this attempt.
      SetCurrentFile(primingCache.CurrentFileName());
      ReleaseCache();
      claim.Release();
      if (OnWriteDone) OnWriteDone(*this, error);
      return false;
    }
    platform::Sleep(kPrimingPollMs);
  }
}

void TCueBurner::LogLayoutNotes() {
  const TCompilationStore& store = TCompilationStore::Shared();
  for (const TFiles* file = store.Compilation.FirstFile(); file; file = file->Next.get()) {
    if (!file->Conversion.empty()) {
      DebugMessage(">>> CONVERTING \"" + file->FileName + "\" TO CD AUDIO: " + file->Conversion,
                   kLogProgress);
    }
  }
  for (const TMovedGap& gap : store.Layout.MovedGaps) {
    const std::string track = PadNumber(2, "0", gap.Track);
    const std::string before =
        ">>> TRACK AT ONCE: THE " + MSFText(gap.Sectors) + " BEFORE INDEX 01 OF TRACK " + track;
    // Track 01 has no track before it to take the gap. For any other track the gap goes to its
    // predecessor: a gap of track 05 is reported at the end of track 04.
    if (gap.Track == 1) {
      DebugMessage(before + " ARE WRITTEN AS THE START OF TRACK 01", kLogProgress);
    } else {
      DebugMessage(before + " ARE WRITTEN AT THE END OF TRACK " + PadNumber(2, "0", gap.Track - 1) +
                       "; ITS PREGAP IS THE DRIVE'S 2 SECONDS OF SILENCE",
                   kLogProgress);
    }
  }
}

// Needs both the cache and the claim that BurnCD left in primingClaim_, and returns false without
// either. The writer gets a plain reference, so the cache must outlive its use there.
bool TCueBurner::StartWriteThread() {
  TCueCacheThread* cache = nullptr;
  {
    const std::lock_guard lock(cacheLock_);
    cache = cache_.get();
  }
  if (cache == nullptr || !primingClaim_) return false;
  writeThread_ = std::make_unique<TThreadedWrite>(*this, *cache, std::move(primingClaim_));
  // Set before Resume, so the writer has its priority from the start.
  writeThread_->SetPriority(platform::ThreadPriority::TimeCritical);
  writeThread_->Resume();
  return true;
}

// Only asks for the stop and does not wait for the writer. Holding the lock keeps ReleaseCache
// from taking the cache away between the two calls. The text goes in first because the cache keeps
// the first reason it is given; an earlier failure therefore stays the reported one.
void TCueBurner::AbortBurn() {
  {
    const std::lock_guard lock(cacheLock_);
    if (cache_) {
      cache_->SetErrorText(kAbortedText);
      cache_->Abort();
    }
  }
  AbortErase();
}

// Measured against the configured size: 1048576 queued bytes of a 2097152-byte cache give 50.
// Without a cache it is 0.
int TCueBurner::CacheFillPercent() const {
  const std::lock_guard lock(cacheLock_);
  if (!cache_) return 0;
  const auto bytes = static_cast<std::int32_t>(cache_->CacheBytes());
  return static_cast<int>(
      std::lround(static_cast<double>(bytes) * 100.0 / static_cast<double>(EffectiveCacheSize())));
}

std::string TCueBurner::CurrentFile() const {
  const std::lock_guard lock(currentFileLock_);
  return currentFile_;
}

void TCueBurner::SetCurrentFile(const std::string& name) {
  const std::lock_guard lock(currentFileLock_);
  currentFile_ = name;
}

// A thread cannot wait for its own end, so on the writer's own thread the object is handed over
// instead of joined.
void TCueBurner::ReapWriteThread() {
  // From the writer's own OnWriteDone: the writer ends on its own once the handler has returned.
  if (writeThread_ && writeThread_->IsCurrentThread()) {
    platform::Thread::Release(std::move(writeThread_));
    return;
  }
  if (writeThread_) writeThread_->WaitFor();
  writeThread_.reset();
}

// The pointer is taken out under the lock but destroyed after it: the destructor waits for the
// producer, and AbortBurn or CacheFillPercent would be blocked for that long.
void TCueBurner::ReleaseCache() {
  std::unique_ptr<TCueCacheThread> cache;
  {
    const std::lock_guard lock(cacheLock_);
    cache = std::move(cache_);
  }
  cache.reset();  // waits for the producer
}

}  // namespace corvane
