/*
 * Runs the producer thread of the burn cache against queues of file parts and silence, with the
 * test playing the writer that takes the blocks. Constructing the cache starts production; the
 * producer cuts each entry into chunks, waits when the cache is full, and is done once its blocks
 * are taken or it has failed or been aborted. TakeBlock gives a byte count, -1 while nothing is
 * ready, or 0 at the end. Most checks compare the joined blocks with bytes worked out from the
 * same queue, and the others hold the producer at a known point by not taking anything.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "burner/cue_cache_thread.h"
#include "support/temp_folder.h"
#include "support/wave_file_writer.h"

namespace corvane {
namespace {

// 63504 bytes, which is 27 sectors of 2352; the block counts below follow from it.
constexpr std::int64_t kChunk = TCueCacheThread::kChunkSize;
constexpr std::int64_t kDefaultCache = 4194304;
constexpr std::int64_t kSmallestCache = 2097152;

using Bytes = std::vector<std::uint8_t>;

// One TakeBlock result with its own copy of the bytes, since the buffer is used again for the next
// block.
struct Taken {
  std::int32_t count = 0;
  std::uint8_t typeTag = 0;
  std::uint8_t endOfTrack = 0;
  Bytes data;
};

// Takes blocks the way the writer does until the end of the data.
std::vector<Taken> TakeAll(TCueCacheThread& cache) {
  std::vector<Taken> blocks;
  std::array<std::uint8_t, TCueCacheThread::kChunkSize> buffer{};
  for (;;) {
    Taken t;
    t.count = cache.TakeBlock(buffer, t.typeTag, t.endOfTrack);
    // Nothing is queued at the moment, but the producer is still at work, so this is not the end
    // and the take is repeated.
    if (t.count == -1) {
      std::this_thread::yield();
      continue;
    }
    if (t.count == 0) return blocks;
    // The last block of an entry can be shorter than a chunk, and what lies beyond count in the
    // buffer is left from an earlier take.
    t.data.assign(buffer.begin(), buffer.begin() + t.count);
    blocks.push_back(std::move(t));
  }
}

Bytes Joined(const std::vector<Taken>& blocks) {
  Bytes all;
  for (const Taken& b : blocks) all.insert(all.end(), b.data.begin(), b.data.end());
  return all;
}

// Different seeds give files different contents, so bytes taken from the wrong file show up in a
// comparison.
Bytes Pattern(std::size_t count, std::uint32_t seed) {
  const std::vector<std::byte> bytes = test::PatternBytes(count, seed);
  Bytes out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(bytes[i]);
  return out;
}

// The cache is told the sum of the entry sizes, not the sizes of the files they read from.
std::int64_t Total(const std::vector<TFilesQue>& queue) {
  std::int64_t total = 0;
  for (const TFilesQue& e : queue) total += e.Size;
  return total;
}

// An entry without a file name stands for zeros; its size alone decides how many.
TFilesQue Silence(std::int64_t size, std::uint8_t kind = 5, bool trackEnd = false) {
  return TFilesQue{"", kind, 0, size, trackEnd};
}

template <typename Predicate>
void WaitUntil(Predicate done) {
  while (!done()) std::this_thread::yield();
}

// Keeps a copy of every file made through WriteFile, so that Expected can work out the stream
// without using the cache's own reading code. The folder belongs to the fixture and outlives the
// cache a test holds locally, so files remain in place while the producer may still read them.
class CueCacheTest : public testing::Test {
 protected:
  // A file of pattern bytes, and the queue entry that reads part of it.
  std::string WriteFile(const std::string& name, std::size_t size, std::uint32_t seed) {
    const Bytes bytes = Pattern(size, seed);
    contents_[name] = bytes;
    // The size is passed along because pattern bytes may include zeros, which would end a plain C
    // string early.
    return folder_.WriteFile(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), size))
        .string();
  }

  TFilesQue FileEntry(const std::string& name, std::int64_t offset, std::int64_t size, std::uint8_t kind = 2,
                      bool trackEnd = false) const {
    return TFilesQue{(folder_ / name).string(), kind, offset, size, trackEnd};
  }

  // What the queue describes: file bytes from their offsets (zeros beyond a file's end) or zeros.
  Bytes Expected(const std::vector<TFilesQue>& queue) const {
    Bytes all;
    for (const TFilesQue& e : queue) {
      const std::size_t start = all.size();
      all.resize(start + static_cast<std::size_t>(e.Size), 0);
      if (e.FileName.empty()) continue;
      // Looked up by bare name; at() throws for a file that was not made through WriteFile, so
      // such entries cannot be used with Expected.
      const Bytes& file = contents_.at(std::filesystem::path(e.FileName).filename().string());
      // Three limits apply, and the nearest one wins: the entry's own end, the end of the file,
      // and DataEnd. An entry at 44 with DataEnd 70045 gets 70001 file bytes, and the rest of it
      // keeps the zeros from resize.
      const std::int64_t end =
          std::min({e.Offset + e.Size, static_cast<std::int64_t>(file.size()), e.DataEnd});
      for (std::int64_t at = e.Offset; at < end; ++at) {
        all[start + static_cast<std::size_t>(at - e.Offset)] = file[static_cast<std::size_t>(at)];
      }
    }
    return all;
  }

  std::unique_ptr<TCueCacheThread> Start(const std::vector<TFilesQue>& queue,
                                         std::int64_t cacheSize = kDefaultCache) {
    return std::make_unique<TCueCacheThread>(cacheSize, Total(queue), static_cast<std::int32_t>(queue.size()),
                                             queue);
  }

  test::TempFolder folder_;
  std::map<std::string, Bytes> contents_;
};

TEST_F(CueCacheTest, EntriesAreCutIntoChunksAndTheirLastBlocksTagged) {
  WriteFile("a.bin", 100100, 1);
  const std::vector<TFilesQue> queue = {Silence(352800), FileEntry("a.bin", 44, 100000, 2, true),
                                        Silence(2352, 6, true)};
  auto cache = Start(queue);
  const std::vector<Taken> blocks = TakeAll(*cache);

  // Six blocks for the silence (5 * 63504 + 35280 = 352800), two for the file part (63504 + 36496)
  // and one for the last entry. A chunk does not run on into the next entry.
  ASSERT_EQ(blocks.size(), 9u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(blocks[i].count, i < 5 ? 63504 : 35280) << i;
    EXPECT_EQ(blocks[i].endOfTrack, 0) << i;
    EXPECT_EQ(blocks[i].typeTag, 0) << i;
  }
  EXPECT_EQ(blocks[6].count, 63504);
  EXPECT_EQ(blocks[6].endOfTrack, 0);
  EXPECT_EQ(blocks[6].typeTag, 0);
  EXPECT_EQ(blocks[7].count, 36496);
  EXPECT_EQ(blocks[7].endOfTrack, 1);
  // The kind is carried by the last block of a file entry; the block before it has 0.
  EXPECT_EQ(blocks[7].typeTag, 2);
  EXPECT_EQ(blocks[8].count, 2352);  // silence carries no kind, but it can end a track
  EXPECT_EQ(blocks[8].typeTag, 0);
  EXPECT_EQ(blocks[8].endOfTrack, 1);
  EXPECT_EQ(Joined(blocks), Expected(queue));
}

class CueCacheDeliveryTest : public CueCacheTest, public testing::WithParamInterface<std::int64_t> {};

TEST_P(CueCacheDeliveryTest, DeliversExactlyTheBytesTheQueueDescribesInOrder) {
  WriteFile("one.wav", 300000, 11);
  WriteFile("two.bin", 200001, 22);
  WriteFile("three.bin", 3000000, 33);
  // Sizes lie on both sides of the chunk: 1, 63503, 63505 and exactly two chunks. The entries make
  // 67 blocks in all, more than the 62 that the default cache can queue, so with the two smaller
  // caches the producer cannot finish queueing until blocks are taken.
  const std::vector<TFilesQue> queue = {
      FileEntry("one.wav", 0, 1, 0),
      Silence(63503),
      FileEntry("one.wav", 7, 63505, 0, true),
      FileEntry("two.bin", 100000, 100001, 2),
      Silence(1),
      FileEntry("one.wav", 150000, 2 * kChunk, 0, true),
      FileEntry("three.bin", 3, 2999997, 2, true),
      Silence(352800, 6),
      FileEntry("two.bin", 0, 200001, 2, true),
  };
  auto cache = Start(queue, GetParam());
  const std::vector<Taken> blocks = TakeAll(*cache);

  const Bytes expected = Expected(queue);
  const Bytes delivered = Joined(blocks);
  ASSERT_EQ(delivered.size(), expected.size());
  EXPECT_TRUE(delivered == expected) << "the delivered stream differs from the queue's bytes";
  int tagged = 0;
  for (const Taken& b : blocks) tagged += b.endOfTrack;
  // Four entries are marked as ending a track, and each mark must come out on one block, however
  // many blocks the entry was cut into.
  EXPECT_EQ(tagged, 4);
  EXPECT_TRUE(cache->ProductionDone());
  EXPECT_EQ(cache->ErrorText(), "");
  EXPECT_EQ(cache->CacheBytes(), 0);
  std::array<std::uint8_t, TCueCacheThread::kChunkSize> buffer{};
  std::uint8_t type = 9;
  std::uint8_t end = 9;
  // The end is lasting: another take after the 0 gives 0 again and does not wait.
  EXPECT_EQ(cache->TakeBlock(buffer, type, end), 0);

  cache.reset();  // returns once the producer has ended
}

// The first two sizes cannot hold the whole queue at once, the third can, so both ways through the
// producer deliver the same stream.
INSTANTIATE_TEST_SUITE_P(CacheSizes, CueCacheDeliveryTest,
                         testing::Values(kSmallestCache, kDefaultCache, 64 << 20));

TEST_F(CueCacheTest, EntriesOfNoBytesAreSkippedAndTheStreamAfterThemArrivesWhole) {
  WriteFile("a.bin", 5000, 3);
  // Empty entries stand first, in the middle and side by side, and one is marked as ending a
  // track. Just the parts of 1000 and 500 bytes give blocks.
  const std::vector<TFilesQue> queue = {FileEntry("a.bin", 0, 0, 2, true), FileEntry("a.bin", 10, 1000),
                                        Silence(0), FileEntry("a.bin", 2000, 0),
                                        FileEntry("a.bin", 3000, 500, 2, true)};
  auto cache = Start(queue);
  const std::vector<Taken> blocks = TakeAll(*cache);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].count, 1000);
  EXPECT_EQ(blocks[1].count, 500);
  EXPECT_EQ(blocks[1].endOfTrack, 1);
  EXPECT_EQ(Joined(blocks), Expected(queue));
}

TEST_F(CueCacheTest, MissingBytesOfAShortFileAreZerosInEveryChunkNeverStaleData) {
  WriteFile("short.bin", 70000, 4);
  WriteFile("wave.wav", 200000, 5);
  // The first entry asks for 254016 bytes of a 70000-byte file, so its second chunk is part data,
  // part zeros, and the two after it are wholly zeros. The second entry starts beyond the end of
  // the file.
  std::vector<TFilesQue> queue = {FileEntry("short.bin", 0, 4 * kChunk), FileEntry("short.bin", 90000, 1000),
                                  FileEntry("wave.wav", 44, 2 * kChunk)};
  queue[2].DataEnd = 44 + 70001;  // what follows a WAVE's audio is not burned
  auto cache = Start(queue);
  const Bytes delivered = Joined(TakeAll(*cache));
  ASSERT_TRUE(delivered == Expected(queue));
  // The last byte that exists must still be delivered; the zeros start right behind it.
  EXPECT_EQ(delivered[69999], contents_["short.bin"][69999]);
  EXPECT_EQ(std::count(delivered.begin() + 70000, delivered.begin() + 4 * kChunk + 1000, 0),
            4 * kChunk + 1000 - 70000);
  EXPECT_EQ(cache->ErrorText(), "");
}

TEST_F(CueCacheTest, PositionsBeyondTwoGibibytesAreReached) {
  const std::filesystem::path big = folder_ / "big.bin";
  // Above 2147483647, so an offset kept in 32 signed bits would go wrong. The cast comes before
  // the shift for the same reason: 3 << 30 does not fit an int.
  constexpr std::int64_t kFar = (std::int64_t{3} << 30) + 5;
  const Bytes tail = Pattern(100000, 6);
  {
    // The stream is closed at the end of this scope, so the bytes are in the file before the
    // producer opens it. Seeking forward leaves a gap that need not be written.
    std::ofstream out(big, std::ios::binary);
    out.seekp(kFar);
    out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    ASSERT_TRUE(out.good());
  }
  const std::vector<TFilesQue> queue = {TFilesQue{big.string(), 2, kFar, 100000, true}};
  auto cache = Start(queue);
  EXPECT_TRUE(Joined(TakeAll(*cache)) == tail);
}

// A level of the cache, and the thread priority that goes with it: the fuller the cache, the lower
// both are.
struct FillCase {
  std::int64_t chunks;        // silence to read, with no one taking
  std::int64_t queuedBlocks;  // when Primed is first seen
  std::uint8_t level;
  platform::ThreadPriority priority;
};

class CueCacheFillTest : public CueCacheTest, public testing::WithParamInterface<FillCase> {};

// 4 MiB make 63 block units: at most 62 blocks are queued, normal priority below 15, lower
// below 31, lowest above, idle when full.
TEST_P(CueCacheFillTest, PrimedWhenFullOrAllQueuedWithPriorityFollowingTheFill) {
  const FillCase& c = GetParam();
  auto cache = Start({Silence(c.chunks * kChunk)});
  EXPECT_EQ(cache->MaxBlocks(), 63);
  WaitUntil([&] { return cache->Primed(); });

  EXPECT_EQ(cache->CacheBytes(), c.queuedBlocks * kChunk);
  // Even with every chunk queued, production is not done until the writer has taken them.
  EXPECT_FALSE(cache->ProductionDone());
  EXPECT_EQ(cache->PriorityLevel(), c.level);
  EXPECT_EQ(cache->Priority(), c.priority);

  // Taken down, the cache never holds more than 62 blocks.
  std::array<std::uint8_t, TCueCacheThread::kChunkSize> buffer{};
  std::int64_t taken = 0;
  for (;;) {
    std::uint8_t type = 0;
    std::uint8_t end = 0;
    // The producer is running again here, so -1 may come between blocks; the loop goes on until 0.
    const std::int32_t n = cache->TakeBlock(buffer, type, end);
    EXPECT_LE(cache->CacheBytes(), 62 * kChunk);
    if (n == 0) break;
    if (n > 0) taken += n;
  }
  EXPECT_EQ(taken, c.chunks * kChunk);
}

// One case for each priority step, then the two ways to be primed at 62 blocks: the queue ends
// exactly there, or 38 chunks still wait for room.
INSTANTIATE_TEST_SUITE_P(Levels, CueCacheFillTest,
                         testing::Values(FillCase{10, 10, 3, platform::ThreadPriority::Normal},
                                         FillCase{20, 20, 2, platform::ThreadPriority::Lower},
                                         FillCase{40, 40, 1, platform::ThreadPriority::Lowest},
                                         FillCase{62, 62, 0, platform::ThreadPriority::Idle},
                                         FillCase{100, 62, 0, platform::ThreadPriority::Idle}));

enum class Source { kMissing, kFile, kFolder };

struct OpenFailureCase {
  const char* name;
  std::int64_t offset;
  Source source;
};

class CueCacheOpenFailureTest : public CueCacheTest, public testing::WithParamInterface<OpenFailureCase> {};

TEST_P(CueCacheOpenFailureTest, StopsAtTheEntryWithTheFilesNameAndKeepsWhatItQueued) {
  // A missing file, an offset before the start and a folder are all reported with the same words.
  // The folder needs its own case because opening a directory for reading can succeed on Linux.
  const OpenFailureCase& c = GetParam();
  WriteFile("a.bin", 5000, 7);
  if (c.source == Source::kFile) WriteFile(c.name, 5000, 8);
  if (c.source == Source::kFolder) std::filesystem::create_directory(folder_ / c.name);
  const std::vector<TFilesQue> queue = {FileEntry("a.bin", 0, 1000), Silence(70000),
                                        FileEntry(c.name, c.offset, 1000, 2, true),
                                        FileEntry("a.bin", 0, 500)};
  auto cache = Start(queue);
  WaitUntil([&] { return cache->ProductionDone(); });

  const std::string name = (folder_ / c.name).string();
  EXPECT_EQ(cache->ErrorText(), "CAN'T OPEN FILE \"" + name + "\" OR FILE IS IN USES BY OTHER SOFTWARE");
  EXPECT_EQ(cache->CurrentFileName(), name);
  // Primed tells the writer to begin, so a failed production must not look ready, although blocks
  // are queued.
  EXPECT_FALSE(cache->Primed());
  EXPECT_EQ(cache->CacheBytes(), 71000);
  const std::vector<Taken> blocks = TakeAll(*cache);  // the writer stops at its first take, seeing the text
  // One block of 1000 and two for the silence (63504 + 6496). The entry after the failing one is
  // not reached.
  EXPECT_EQ(blocks.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CueCacheOpenFailureTest,
    testing::Values(OpenFailureCase{"missing.wav", 0, Source::kMissing},
                    OpenFailureCase{"negative.bin", -1, Source::kFile},
                    OpenFailureCase{"folder.wav", 0, Source::kFolder}),
    [](const testing::TestParamInfo<OpenFailureCase>& info) {
      // Test names may hold letters, digits and underscores, so the name is cut at the dot:
      // missing.wav becomes missing.
      return std::string(info.param.name).substr(0, std::string(info.param.name).find('.'));
    });

// Opens and positions, but every read fails: address 0 of this process is never mapped.
constexpr const char* kUnreadable = "/proc/self/mem";

TEST_F(CueCacheTest, AReadErrorStopsProductionWithTheFilesName) {
  WriteFile("a.bin", 5000, 9);
  auto cache = Start({FileEntry("a.bin", 0, 1000), TFilesQue{kUnreadable, 0, 0, 1000, true}});
  WaitUntil([&] { return cache->ProductionDone(); });

  EXPECT_EQ(cache->ErrorText(), std::string("CAN'T READ FILE \"") + kUnreadable + "\"");
  EXPECT_EQ(cache->CacheBytes(), 1000);
}

// The writer has stopped the burn for a reason of its own while the producer was busy with its
// next entry, whose open or read then fails as well.
class CueCacheFirstTextTest : public CueCacheTest, public testing::WithParamInterface<const char*> {};

TEST_P(CueCacheFirstTextTest, TheWritersTextOutlastsTheProducersLaterFailure) {
  WriteFile("a.bin", 5000, 10);
  // Room for one block: the producer waits after the first entry's, primed.
  auto cache = Start({FileEntry("a.bin", 0, 1000), TFilesQue{GetParam(), 0, 0, 1000, true}},
                     2 * TCueCacheThread::kBlockUnit);
  WaitUntil([&] { return cache->Primed(); });
  // Set while the producer waits for room. The take below makes that room and sends it on to the
  // failing entry, so the order of the two calls decides whose text is first.
  cache->SetErrorText("WRITE ERROR");
  std::array<std::uint8_t, TCueCacheThread::kChunkSize> buffer{};
  std::uint8_t type = 0;
  std::uint8_t end = 0;
  ASSERT_EQ(cache->TakeBlock(buffer, type, end), 1000);
  WaitUntil([&] { return cache->ProductionDone(); });

  EXPECT_EQ(cache->ErrorText(), "WRITE ERROR");
}

INSTANTIATE_TEST_SUITE_P(Failures, CueCacheFirstTextTest, testing::Values("/no/such/file.wav", kUnreadable),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? std::string("Open") : std::string("Read");
                         });

class CueCacheAbortTest : public CueCacheTest, public testing::WithParamInterface<std::string> {};

TEST_P(CueCacheAbortTest, AbortWhileFullDiscardsTheBlocksAndReportsTheAbortingSidesText) {
  auto cache = Start({Silence(100 * kChunk)});
  WaitUntil([&] { return cache->Primed(); });  // full: waiting for room

  // The text has to be there before Abort, which leaves an existing one alone and otherwise puts
  // its own.
  if (!GetParam().empty()) cache->SetErrorText(GetParam());
  cache->Abort();
  WaitUntil([&] { return cache->ProductionDone(); });

  EXPECT_EQ(cache->ErrorText(), GetParam().empty() ? "OPERATION ABORTED BY USER" : GetParam());
  // Aborting throws away the 62 queued blocks, so the writer's next take gives the end and not
  // leftover data.
  EXPECT_EQ(cache->CacheBytes(), 0);
  std::array<std::uint8_t, TCueCacheThread::kChunkSize> buffer{};
  std::uint8_t type = 0;
  std::uint8_t end = 0;
  EXPECT_EQ(cache->TakeBlock(buffer, type, end), 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, CueCacheAbortTest, testing::Values("", "WRITE ERROR"));

// A producer held up in its source (a pipe no one has opened yet blocks it) leaves the list
// empty: the writer gets -1, not the end of the data, until the production ends; then 0.
TEST_F(CueCacheTest, AnEmptyListGivesMinusOneUntilProductionIsDoneThenZero) {
  const std::filesystem::path pipe = folder_ / "pipe";
  // Opening a pipe for reading blocks until some writer opens it, which holds the producer at its
  // first entry for as long as the test needs.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  auto cache = Start({TFilesQue{pipe.string(), 2, 0, 1000, true}});

  std::array<std::uint8_t, TCueCacheThread::kChunkSize> buffer{};
  std::uint8_t type = 0;
  std::uint8_t end = 0;
  const std::int32_t before = cache->TakeBlock(buffer, type, end);
  const bool doneBefore = cache->ProductionDone();
  // Opening the other end lets the producer on; a pipe cannot be positioned, so it stops there.
  std::ofstream(pipe, std::ios::binary).close();
  EXPECT_EQ(before, -1);
  EXPECT_FALSE(doneBefore);

  std::int32_t n = -1;
  while (n == -1) n = cache->TakeBlock(buffer, type, end);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(cache->ProductionDone());
  // The producer ends here with an error that names the pipe, so 0 marks the end of production,
  // not its success; a writer has to look at the text too.
  EXPECT_NE(cache->ErrorText().find(pipe.string()), std::string::npos) << cache->ErrorText();
  EXPECT_EQ(cache->TakeBlock(buffer, type, end), 0);
}

enum class Stage { JustCreated, WaitingForRoom, Draining, Finished };

class CueCacheDestructionTest : public CueCacheTest, public testing::WithParamInterface<Stage> {};

TEST_P(CueCacheDestructionTest, DestroyingTheCacheAtAnyStageEndsTheProducer) {
  const Stage stage = GetParam();
  // 100 chunks overfill the cache, so the producer waits for room; three fit, and it waits for
  // them to be taken.
  const std::int64_t chunks = stage == Stage::WaitingForRoom ? 100 : 3;
  auto cache = Start({Silence(chunks * kChunk)});
  switch (stage) {
    case Stage::JustCreated:
      break;
    case Stage::WaitingForRoom:
      WaitUntil([&] { return cache->Primed(); });
      EXPECT_EQ(cache->CacheBytes(), 62 * kChunk);
      break;
    case Stage::Draining:  // all queued, waiting for the writer to take it
      WaitUntil([&] { return cache->Primed(); });
      EXPECT_EQ(cache->CacheBytes(), 3 * kChunk);
      break;
    case Stage::Finished:
      EXPECT_EQ(Joined(TakeAll(*cache)).size(), static_cast<std::size_t>(3 * kChunk));
      break;
  }
  // In the first three stages no block has been taken, so production cannot be done, however far
  // the producer has come.
  EXPECT_EQ(cache->ProductionDone(), stage == Stage::Finished);
  cache.reset();  // returns only once the producer has ended
}

INSTANTIATE_TEST_SUITE_P(Stages, CueCacheDestructionTest,
                         testing::Values(Stage::JustCreated, Stage::WaitingForRoom, Stage::Draining,
                                         Stage::Finished));

}  // namespace
}  // namespace corvane
