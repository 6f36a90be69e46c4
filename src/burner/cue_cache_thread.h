#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "burner/source_reader.h"
#include "compilation/files_queue_entry.h"
#include "platform/thread.h"

namespace corvane {

// The read-ahead cache of a burn: a producer thread that reads the file queue ahead of the
// writer into a bounded list of blocks, which the writer takes one by one with TakeBlock.
//
// One object serves one burn. It starts reading at once, lowers its own priority as the list
// fills (idle when full) and, once everything is queued, waits for the writer to take it all.
// Destroying it at any point stops the producer and waits for it.
class TCueCacheThread final : public platform::Thread {
 public:
  static constexpr std::int32_t kChunkSize = 63504;  // 27 sectors: one read, one block, one write
  static constexpr std::int32_t kBlockUnit = 65856;  // 28 sectors: divides the cache size into blocks

  // Reads the first FileCount entries of FileQueue (copied: the caller's queue may change once
  // this returns). CacheSize and TotalBytes are in bytes.
  TCueCacheThread(std::int64_t CacheSize, std::int64_t TotalBytes, std::int32_t FileCount,
                  std::span<const TFilesQue> FileQueue);
  ~TCueCacheThread() override;

  // For the writer only. Copies the oldest block into Dest and returns its byte count, with its
  // tags: the entry's Kind and TrackEnd on the last block of an entry that names a file, 0 on
  // all other blocks. Waits a little for a block that is not there yet (the producer wakes it
  // as it adds one); returns -1 when none came meanwhile and 0 at the end of the data.
  std::int32_t TakeBlock(std::span<std::uint8_t, kChunkSize> Dest, std::uint8_t& TypeTag,
                         std::uint8_t& EndOfTrack);
  // The same without the copy: Data points at the block's bytes, which are the writer's to read
  // and change until its next take (null when it returns -1 or 0).
  std::int32_t TakeBlockInPlace(std::uint8_t*& Data, std::uint8_t& TypeTag, std::uint8_t& EndOfTrack);

  // Stops production and discards the queued blocks. A caller with a reason of its own stores
  // it with SetErrorText first; otherwise the reason is "OPERATION ABORTED BY USER".
  void Abort();

  // Empty while all is well. The first text set stays: a later one, the producer's own failures
  // included, does not replace it.
  std::string ErrorText() const;
  void SetErrorText(const std::string& text);
  std::string CurrentFileName() const;

  bool Primed() const { return primed_.load(); }
  bool ProductionDone() const { return productionDone_.load(); }
  bool Aborted() const { return aborted_.load(); }
  // Data bytes queued now; read without waiting for the producer.
  std::int64_t CacheBytes() const { return cacheBytes_.load(); }
  std::int64_t RemainingBytes() const { return remainingBytes_.load(); }
  std::int32_t MaxBlocks() const { return maxBlocks_; }
  std::int32_t FileCount() const { return static_cast<std::int32_t>(fileQueue_.size()); }
  // 0 idle, 1 lowest, 2 lower, 3 normal: the producer's priority as it last set it.
  std::uint8_t PriorityLevel() const { return priorityLevel_.load(); }

 protected:
  void Execute() override;

 private:
  // The data area is a whole block unit; the three tags sit in 32-bit slots behind it.
  struct TCacheBlock {
    std::array<std::uint8_t, kBlockUnit> Data;
    std::uint32_t ByteCount = 0;
    std::uint32_t TypeTag = 0;
    std::uint32_t EndOfTrack = 0;
  };
  static_assert(sizeof(TCacheBlock) == 65868);

  enum class EntryResult { Read, Stopped };

  EntryResult ReadEntry(const TFilesQue& entry);
  // A block the writer has done with, or a new one.
  std::unique_ptr<TCacheBlock> SpareBlock();
  std::size_t Append(std::unique_ptr<TCacheBlock> block);
  bool WaitWhileFull(std::size_t count);
  void AdjustPriority(std::size_t count);
  void SetPriorityLevel(std::uint8_t level);
  bool StopRequested() const { return aborted_.load() || Terminated(); }
  // Wakes whichever side waits on `changed_`, after a flag it waits for was set.
  void Wake();
  void KeepFirstErrorText(const std::string& text);  // under cacheLock_
  void StopOnAbort();
  void StopWithError(const std::string& text);

  const std::vector<TFilesQue> fileQueue_;
  const std::int32_t maxBlocks_;

  mutable std::mutex cacheLock_;  // guards the lists, errorText_, currentFileName_ and the counters' updates
  std::deque<std::unique_ptr<TCacheBlock>> blockList_;
  // Taken blocks are used again: a block allocated for each read often lands on fresh pages,
  // which the system must fault in and clear while the burn streams.
  std::vector<std::unique_ptr<TCacheBlock>> spareBlocks_;
  // The block taken last, the writer's until its next take spares it.
  std::unique_ptr<TCacheBlock> takenBlock_;
  std::string errorText_;
  std::string currentFileName_;
  std::atomic<std::int64_t> cacheBytes_{0};
  std::atomic<std::int64_t> remainingBytes_;

  // Signalled when a block comes or goes, the production ends or a stop is asked for: the writer
  // waits on it for a block, the producer for room and for the writer to take the last block.
  std::condition_variable changed_;

  std::atomic<bool> aborted_{false};
  std::atomic<bool> productionDone_{false};
  std::atomic<bool> primed_{false};
  std::atomic<std::uint8_t> priorityLevel_{2};

  TSourceReader reader_;  // producer only
};

}  // namespace corvane
