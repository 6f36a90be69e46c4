#include "burner/cue_cache_thread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>


namespace corvane {
namespace {

constexpr const char* kAbortedText = "OPERATION ABORTED BY USER";
// How long the writer waits for a block before it looks at the rest of the burn again.
constexpr std::chrono::milliseconds kTakeWait{50};

std::vector<TFilesQue> FirstEntries(std::span<const TFilesQue> queue, std::int32_t count) {
  // A negative count gives an empty queue, and a count of 5 for a queue of 3 gives all 3.
  const auto n = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), 0, queue.size());
  return {queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Below two blocks the list could never hold one ("full" at MaxBlocks - 1) and the producer
// would wait for ever.
std::int32_t BlockLimit(std::int64_t cacheSize) {
  // A cache of 2097152 bytes gives 31 blocks, so the list counts as full at 30.
  const std::int64_t blocks = cacheSize / TCueCacheThread::kBlockUnit;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(blocks, 2, std::numeric_limits<std::int32_t>::max()));
}

platform::ThreadPriority PriorityOfLevel(std::uint8_t level) {
  switch (level) {
    case 0:
      return platform::ThreadPriority::Idle;
    case 1:
      return platform::ThreadPriority::Lowest;
    case 2:
      return platform::ThreadPriority::Lower;
    default:
      return platform::ThreadPriority::Normal;
  }
}

}  // namespace

TCueCacheThread::TCueCacheThread(std::int64_t CacheSize, std::int64_t TotalBytes, std::int32_t FileCount,
                                 std::span<const TFilesQue> FileQueue)
    : fileQueue_(FirstEntries(FileQueue, FileCount)),
      maxBlocks_(BlockLimit(CacheSize)),
      remainingBytes_(TotalBytes) {
  SetPriority(PriorityOfLevel(priorityLevel_.load()));
  // The thread starts here, when all members are initialised; Execute uses them at once.
  Resume();
}

TCueCacheThread::~TCueCacheThread() {
  Terminate();
  Wake();
  WaitFor();
}

void TCueCacheThread::Abort() {
  aborted_.store(true);
  Wake();
}

void TCueCacheThread::Wake() {
  // Taking the lock orders the flag before any waiter's next look at it: none can miss the wake.
  { const std::lock_guard lock(cacheLock_); }
  changed_.notify_all();
}

std::string TCueCacheThread::ErrorText() const {
  const std::lock_guard lock(cacheLock_);
  return errorText_;
}

void TCueCacheThread::SetErrorText(const std::string& text) {
  const std::lock_guard lock(cacheLock_);
  KeepFirstErrorText(text);
}

// The side that fails first knows why the burn stops; what the other side runs into afterwards
// (often a consequence, such as a read cut short by the abort) must not replace it.
void TCueCacheThread::KeepFirstErrorText(const std::string& text) {
  if (errorText_.empty()) errorText_ = text;
}

std::string TCueCacheThread::CurrentFileName() const {
  const std::lock_guard lock(cacheLock_);
  return currentFileName_;
}

std::int32_t TCueCacheThread::TakeBlock(std::span<std::uint8_t, kChunkSize> Dest, std::uint8_t& TypeTag,
                                        std::uint8_t& EndOfTrack) {
  std::uint8_t* data = nullptr;
  const std::int32_t count = TakeBlockInPlace(data, TypeTag, EndOfTrack);
  if (count > 0) std::memcpy(Dest.data(), data, static_cast<std::size_t>(count));
  return count;
}

std::int32_t TCueCacheThread::TakeBlockInPlace(std::uint8_t*& Data, std::uint8_t& TypeTag,
                                               std::uint8_t& EndOfTrack) {
  Data = nullptr;
  TypeTag = 0;
  EndOfTrack = 0;
  if (remainingBytes_.load() <= 0 && productionDone_.load()) return 0;
  std::unique_lock lock(cacheLock_);
  if (takenBlock_) spareBlocks_.push_back(std::move(takenBlock_));
  changed_.wait_for(lock, kTakeWait,
                    [this] { return !blockList_.empty() || productionDone_.load() || aborted_.load(); });
  if (blockList_.empty()) return productionDone_.load() ? 0 : -1;
  // Out of the list the block is the writer's alone, until its next take.
  takenBlock_ = std::move(blockList_.front());
  blockList_.pop_front();
  const auto count = static_cast<std::int32_t>(takenBlock_->ByteCount);
  cacheBytes_.fetch_sub(count);
  remainingBytes_.fetch_sub(count);
  lock.unlock();
  changed_.notify_all();  // room for the producer
  Data = takenBlock_->Data.data();
  TypeTag = static_cast<std::uint8_t>(takenBlock_->TypeTag);
  EndOfTrack = static_cast<std::uint8_t>(takenBlock_->EndOfTrack);
  return count;
}

void TCueCacheThread::Execute() {
  for (const TFilesQue& entry : fileQueue_) {
    // Such an entry carries nothing, and a block of 0 bytes would read as the end of the data.
    if (entry.Size <= 0) continue;
    if (ReadEntry(entry) == EntryResult::Stopped) return;
  }
  primed_.store(true);

  // Everything is queued: wait until the writer has taken it all.
  while (remainingBytes_.load() > 0) {
    if (StopRequested()) {
      StopOnAbort();
      return;
    }
    std::unique_lock lock(cacheLock_);
    changed_.wait(lock, [this] { return blockList_.empty() || StopRequested(); });
    if (blockList_.empty()) remainingBytes_.store(0);
  }
  productionDone_.store(true);
  Wake();
}

TCueCacheThread::EntryResult TCueCacheThread::ReadEntry(const TFilesQue& entry) {
  {
    const std::lock_guard lock(cacheLock_);
    currentFileName_ = entry.FileName;
  }
  const bool hasFile = !entry.FileName.empty();
  if (hasFile && !reader_.Open(entry)) {
    StopWithError(reader_.ErrorText());
    return EntryResult::Stopped;
  }

  std::int64_t remaining = entry.Size;
  while (remaining > 0) {
    std::unique_ptr<TCacheBlock> block = SpareBlock();
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(kChunkSize, remaining));
    if (hasFile) {
      if (reader_.Read(block->Data.data(), n) < 0) {
        StopWithError(reader_.ErrorText());
        return EntryResult::Stopped;
      }
    } else {
      std::memset(block->Data.data(), 0, static_cast<std::size_t>(n));
    }
    if (StopRequested()) {
      StopOnAbort();
      return EntryResult::Stopped;
    }

    block->ByteCount = static_cast<std::uint32_t>(n);
    block->TypeTag = 0;
    block->EndOfTrack = 0;
    if (remaining == n) {
      // A silent job can end a track too (a postgap written track at once).
      if (hasFile) block->TypeTag = entry.Kind;
      block->EndOfTrack = entry.TrackEnd ? 1 : 0;
    }
    remaining -= n;

    const std::size_t count = Append(std::move(block));
    AdjustPriority(count);
    if (!WaitWhileFull(count)) {
      StopOnAbort();
      return EntryResult::Stopped;
    }
  }
  return EntryResult::Read;
}

std::unique_ptr<TCueCacheThread::TCacheBlock> TCueCacheThread::SpareBlock() {
  {
    const std::lock_guard lock(cacheLock_);
    if (!spareBlocks_.empty()) {
      std::unique_ptr<TCacheBlock> block = std::move(spareBlocks_.back());
      spareBlocks_.pop_back();
      return block;
    }
  }
  return std::make_unique_for_overwrite<TCacheBlock>();
}

std::size_t TCueCacheThread::Append(std::unique_ptr<TCacheBlock> block) {
  std::size_t count = 0;
  {
    const std::lock_guard lock(cacheLock_);
    cacheBytes_.fetch_add(block->ByteCount);
    blockList_.push_back(std::move(block));
    count = blockList_.size();
  }
  changed_.notify_all();  // a block for the writer
  return count;
}

bool TCueCacheThread::WaitWhileFull(std::size_t count) {
  const auto full = static_cast<std::size_t>(maxBlocks_ - 1);
  while (count >= full) {
    if (priorityLevel_.load() != 0) SetPriorityLevel(0);
    primed_.store(true);
    std::unique_lock lock(cacheLock_);
    changed_.wait(lock, [&] { return blockList_.size() < full || StopRequested(); });
    if (StopRequested()) return false;
    count = blockList_.size();
  }
  return true;
}

void TCueCacheThread::AdjustPriority(std::size_t count) {
  const auto blocks = static_cast<std::size_t>(maxBlocks_);
  // With 31 blocks, a list of up to 6 gives level 3, 7 to 14 level 2, and 15 or more level 1. This
  // also lifts the producer out of the idle level set while the list was full.
  const std::uint8_t level = count < blocks / 4 ? 3 : count < blocks / 2 ? 2 : 1;
  if (level != priorityLevel_.load()) SetPriorityLevel(level);
}

void TCueCacheThread::SetPriorityLevel(std::uint8_t level) {
  priorityLevel_.store(level);
  SetPriority(PriorityOfLevel(level));
}

void TCueCacheThread::StopOnAbort() {
  {
    const std::lock_guard lock(cacheLock_);
    blockList_.clear();
    cacheBytes_.store(0);
    KeepFirstErrorText(kAbortedText);
    productionDone_.store(true);
  }
  changed_.notify_all();
}

void TCueCacheThread::StopWithError(const std::string& text) {
  {
    const std::lock_guard lock(cacheLock_);
    KeepFirstErrorText(text);
    productionDone_.store(true);
  }
  changed_.notify_all();
}

}  // namespace corvane
