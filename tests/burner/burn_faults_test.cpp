// Burns that go wrong: a busy or failing drive, a source that vanishes, an underrun, a stop on
// request, and compilations or discs that cannot be burned. The outcome is judged by what reached
// the virtual recorder.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "burn_fixture.h"
#include "burner/threaded_write.h"
#include "compilation/track_mode.h"
#include "drive/drive_job_claim.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

// Bytes of audio in one CD sector, 1/75 of a second; files, blocks and expected images are counted
// in it.
constexpr std::size_t kSector = 2352;

// A typical test gives Load the faults of a virtual drive, burns, and then checks both the error
// the burn reports and the commands the drive traced. The samples written to each file are kept so
// that the disc image can be compared with them.
class BurnFaults : public BurnFixture {
 protected:
  // Writes a wave file of the given number of sectors and keeps its samples, without the header,
  // in audio_ under the bare name. Tests pass another seed to give a second track samples of its
  // own.
  std::filesystem::path Wave(const std::string& name, std::size_t sectors, std::uint32_t seed = 1) {
    const auto samples = PatternBytes(sectors * kSector, seed);
    audio_[name] = Bytes(samples);
    return folder.WriteFile(name, MakeWave(samples));
  }

  // Calls `action` on the writer's thread just before the n-th command with `opcode` goes out.
  void Before(std::uint8_t opcode, int n, std::function<void()> action) {
    // The counter lives in the closure, so it starts at zero with each call of Before, and the ==
    // makes the action run once. The hook replaces any earlier one and stays on the burner through
    // later Loads. Repeated attempts count as well: n = 10 means the tenth time the opcode goes
    // out, not the tenth block. Whatever the action captures by reference must outlive the burn.
    burner->OnCommandIssued = [opcode, n, action, seen = 0](const TScsiRequest& request,
                                                            std::int32_t) mutable {
      if (request.Cdb[0] == opcode && ++seen == n) action();
    };
  }

  static std::vector<TracedCommand> Only(const std::vector<TracedCommand>& trace, std::uint8_t opcode) {
    std::vector<TracedCommand> found;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(found),
                 [opcode](const TracedCommand& command) { return command.Opcode() == opcode; });
    return found;
  }

  // After the last WRITE (10) the drive is flushed, and nothing is written after the flush.
  static void ExpectFlushedAfterLastWrite(const std::vector<TracedCommand>& trace) {
    const auto lastWrite =
        std::find_if(trace.rbegin(), trace.rend(), [](const auto& c) { return c.Opcode() == 0x2A; });
    ASSERT_NE(lastWrite, trace.rend());
    // From rbegin to lastWrite are the commands issued after the last write. In a trace 2A 35 2A
    // 35 that is the final 35 alone, so an earlier flush does not count.
    EXPECT_TRUE(std::any_of(trace.rbegin(), lastWrite, [](const auto& c) { return c.Opcode() == 0x35; }));
  }

  std::map<std::string, std::vector<std::uint8_t>> audio_;
};

TEST_F(BurnFaults, BusyWriteIsRetriedAndTheBurnGoesOnAtTheSameAddress) {
  Load("busy = 0x2A, 5, 3000\n");
  // The fixture's shortened waits would not fit here: the drive is busy for 3000 ms of real time,
  // and retries up to twenty times as frequent would go past the upper bound below.
  UseRealSleeps();
  AddWaveTracks({Wave("a.wav", 1000)});

  EXPECT_EQ(Burn(), "");

  const auto writes = Only(Trace(), 0x2A);
  const auto busy =
      std::count_if(writes.begin(), writes.end(), [](const auto& c) { return c.status == "08"; });
  // 20 to 40 attempts in 3000 ms mean one every 75 to 150 ms: the writer neither hammers the drive
  // nor sleeps through its recovery.
  EXPECT_GE(busy, 20);
  EXPECT_LE(busy, 40);
  const auto firstBusy =
      std::find_if(writes.begin(), writes.end(), [](const auto& c) { return c.status == "08"; });
  const auto resumed = std::find_if(firstBusy, writes.end(), [](const auto& c) { return c.status == "00"; });
  ASSERT_NE(resumed, writes.end());
  EXPECT_EQ(resumed->Lba(), firstBusy->Lba());
  // 300 sectors of silence, 705600 bytes, come before the samples. A block lost, doubled or moved
  // by the retries would make the images differ; comparing inside EXPECT_TRUE keeps a failure from
  // printing megabytes.
  std::vector<std::uint8_t> stream = Zeros(300 * kSector);
  Append(stream, audio_["a.wav"]);
  EXPECT_TRUE(DiscImage() == stream);
}

TEST_F(BurnFaults, MediumErrorEndsTheBurnWithTheDrivesText) {
  Load("medium_error = 500\n");
  AddWaveTracks({Wave("a.wav", 1000)});

  EXPECT_EQ(Burn(), "WRITER ERROR [MEDIUM ERROR (WRITE ERROR)]");

  const auto trace = Trace();
  const auto writes = Only(trace, 0x2A);
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back().status, "02 3/0C/00");
  // The refused write is the last one and the one that covers sector 500: a write of 26 blocks at
  // 480 spans 480 to 505 and would fit, one at 501 would not.
  EXPECT_LE(writes.back().Lba(), 500);
  EXPECT_GT(writes.back().Lba() + writes.back().Blocks(), 500);
  ExpectFlushedAfterLastWrite(trace);
}

TEST_F(BurnFaults, WriteThatFailsWithoutBusyOrNotReadyEndsTheBurnAtOnce) {
  struct Case {
    std::string fault;
    std::string error;
    std::string status;
  };
  // Neither is a busy drive: a second attempt would only fail or wait as long again.
  for (const Case& c :
       {Case{"no_sense = 0x2A, 5\n", "WRITER ERROR [CHECK CONDITION WITHOUT SENSE DATA]", "02"},
        Case{"time_out = 0x2A, 5\n", "WRITER ERROR [COMMAND TIMEOUT]", "TIME-OUT"}}) {
    Load(c.fault);
    AddWaveTracks({Wave("a.wav", 1000)});

    EXPECT_EQ(Burn(), c.error) << c.fault;

    const auto trace = Trace();
    const auto writes = Only(trace, 0x2A);
    ASSERT_EQ(writes.size(), 5u) << c.fault;
    EXPECT_EQ(writes.back().status, c.status);
    ExpectFlushedAfterLastWrite(trace);
  }
}

TEST_F(BurnFaults, WriteThatTheDriveTookOnlyPartOfEndsTheBurn) {
  Load("short_transfer = 0x2A, 3, 2352\n");
  AddWaveTracks({Wave("a.wav", 1000)});

  const std::string error = Burn();

  const auto trace = Trace();
  const auto writes = Only(trace, 0x2A);
  ASSERT_EQ(writes.size(), 3u) << error;
  const std::uint32_t sent = writes.back().dataLength;
  // The drive takes one sector less than it was sent. For a block of 26 sectors the text would
  // read 58800 of 61152 bytes.
  EXPECT_EQ(error, "WRITER ERROR [SHORT TRANSFER: THE DRIVE TOOK " + std::to_string(sent - 2352) + " OF " +
                       std::to_string(sent) + " BYTES]");
  ExpectFlushedAfterLastWrite(trace);
}

TEST_F(BurnFaults, NextTrackStartsWhereTheDriveSaysOnceItIsReady) {
  // The second READ TRACK INFORMATION is the one at the track boundary.
  Load("reject = 0x52, 2/04/08, 2, 2\n");
  burner->SetWriteMethod(wmTAO);
  AddWaveTracks({Wave("a.wav", 100), Wave("b.wav", 100, 2)});

  EXPECT_EQ(Burn(), "");

  const auto trace = Trace();
  // 2/04/08 is a drive not ready because a long write is still going on, so it is asked again
  // until it answers; the two refusals ordered above are both in the trace.
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                          [](const auto& c) { return c.Opcode() == 0x52 && c.status == "02 2/04/08"; }),
            2);
  const auto writes = Only(trace, 0x2A);
  ASSERT_FALSE(writes.empty());
  // Track 1 takes sectors 0 to 99 and the gap 150 more, so track 2 starts at 250 and ends before
  // 350.
  EXPECT_EQ(writes.back().Lba() + writes.back().Blocks(), 100 + 150 + 100);
  EXPECT_NE(LayoutText().find("track 2 start 250 end 350"), std::string::npos) << LayoutText();
}

TEST_F(BurnFaults, NoValidNextWritableAddressEndsTheBurnAtTheTrackBoundary) {
  // The first READ TRACK INFORMATION measures the free space; the second starts track 1.
  Load("invalid_next_writable = 3\n");
  burner->SetWriteMethod(wmTAO);
  AddWaveTracks({Wave("a.wav", 100), Wave("b.wav", 100, 2)});

  EXPECT_EQ(Burn(), "THE DRIVE HAS NO NEXT WRITABLE ADDRESS: THE DISC TAKES NO MORE TRACKS");

  const auto writes = Only(Trace(), 0x2A);
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back().Lba() + writes.back().Blocks(), 100);
}

TEST_F(BurnFaults, ClosingCommandsMayTakeAsLongAsTheBurnWaitsForTheDrive) {
  for (const TWriteMethod method : {wmSAO, wmTAO}) {
    Load();
    burner->SetWriteMethod(method);
    burner->SetFinalizeDisc(true);
    AddWaveTracks({Wave("a.wav", 100), Wave("b.wav", 100, 2)});
    std::vector<std::pair<std::uint8_t, std::int32_t>> closing;
    // The trace holds no timeouts, so the hook collects them as the commands go out: 0x35 is the
    // flush, 0x5B the close of a track or session.
    burner->OnCommandIssued = [&closing](const TScsiRequest& request, std::int32_t timeOutMs) {
      if (request.Cdb[0] == 0x35 || request.Cdb[0] == 0x5B) closing.emplace_back(request.Cdb[0], timeOutMs);
    };

    EXPECT_EQ(Burn(), "");

    ASSERT_FALSE(closing.empty());
    for (const auto& [opcode, timeOutMs] : closing) {
      EXPECT_GE(timeOutMs, TThreadedWrite::kReadyWaitMs) << std::hex << int{opcode} << " method " << method;
    }
  }
}

TEST_F(BurnFaults, RefusedCueSheetEndsTheBurnOnceWithTheDrivesText) {
  // 0x5D is SEND CUE SHEET. BurnCD still returns true, which Burn checks, and the refusal reaches
  // the caller through OnWriteDone, once.
  Load("reject = 0x5D, 5/26/00\n");
  AddWaveTracks({Wave("a.wav", 1000)});

  EXPECT_EQ(Burn(), "BURN PROCESS START FAILED [ILLEGAL REQUEST (INVALID FIELD IN PARAMETER LIST)]");

  EXPECT_EQ(OwnLogLines().back().first, ">>> BURN PROCESS START FAILED");
  EXPECT_EQ(burner->CacheFillPercent(), 0);
  EXPECT_TRUE(Only(Trace(), 0x2A).empty());
  EXPECT_EQ(WriteDoneErrors().size(), 1u);
}

TEST_F(BurnFaults, SourceThatVanishesMidBurnStopsTheWritingWhereItsDataBegins) {
  Load();
  // A cache of 2097152 bytes holds 891 sectors, less than the 2000 of a.wav, so when the first
  // write goes out the reader has not come to b.wav. AddWaveTracks has already accepted the file,
  // and the loss shows only when its samples are needed.
  burner->SetCacheSize(2097152);
  const auto a = Wave("a.wav", 2000);
  const auto b = Wave("b.wav", 100);
  AddWaveTracks({a, b});
  Before(0x2A, 1, [&b] { std::filesystem::remove(b); });

  EXPECT_EQ(Burn(), "CAN'T OPEN FILE \"" + b.string() + "\" OR FILE IS IN USES BY OTHER SOFTWARE");

  const auto trace = Trace();
  const auto writes = Only(trace, 0x2A);
  ASSERT_FALSE(writes.empty());
  // Two pregaps of 150 sectors, the first file and the second's pregap: nothing of the second
  // file's place reached the disc.
  EXPECT_LE(writes.back().Lba() + writes.back().Blocks(), 150 + 2000 + 150);
  ExpectFlushedAfterLastWrite(trace);
}

TEST_F(BurnFaults, UnderrunWithoutProtectionIsAnError) {
  Load("real_time = yes\n");
  burner->SetUnderrunProtection(false);
  AddWaveTracks({Wave("a.wav", 4000)});
  // This sleep bypasses the fixture's scaling and holds the writer's thread for a real second,
  // while a real-time drive goes on using up its buffer.
  Before(0x2A, 10, [] { std::this_thread::sleep_for(std::chrono::seconds(1)); });

  EXPECT_EQ(Burn(), "WRITER ERROR [MEDIUM ERROR (WRITE ERROR - LOSS OF STREAMING)]");
  EXPECT_NE(LayoutText().find("spoiled yes"), std::string::npos);
}

TEST_F(BurnFaults, UnderrunThatTheFlushReportsIsAnError) {
  Load("real_time = yes\n");
  burner->SetWriteMethod(wmTAO);
  burner->SetUnderrunProtection(false);
  AddWaveTracks({Wave("a.wav", 400)});
  // The delay comes after the last write and before the first flush, so the writes have already
  // succeeded and the flush is the command left to report the loss.
  Before(0x35, 1, [] { std::this_thread::sleep_for(std::chrono::seconds(1)); });

  EXPECT_EQ(Burn(), "WRITER ERROR [MEDIUM ERROR (WRITE ERROR - LOSS OF STREAMING)]");
}

TEST_F(BurnFaults, SessionThatCannotBeClosedIsAnError) {
  struct Case {
    int refusals;
    std::string error;
  };
  // One refusal is met by the second attempt; a refused second attempt fails the burn.
  for (const Case& c : {Case{1, ""}, Case{2, "WRITER ERROR [ILLEGAL REQUEST (COMMAND SEQUENCE ERROR)]"}}) {
    Load("reject = 0x5B, 5/2C/00, " + std::to_string(c.refusals) + "\n");
    burner->SetWriteMethod(wmTAO);
    AddWaveTracks({Wave("a.wav", 100)});
    EXPECT_EQ(Burn(), c.error) << c.refusals << " refusals";
  }
}

TEST_F(BurnFaults, MediumRemovedMidBurn) {
  Load("remove_medium = 0x2A, 10\n");
  AddWaveTracks({Wave("a.wav", 1000)});

  const std::string error = Burn();

  // The prefix has 14 characters and the closing bracket is one more, so a size above 15 means
  // there is some text between the brackets.
  EXPECT_TRUE(error.starts_with("WRITER ERROR [") && error.size() > 15) << error;
  const auto writes = Only(Trace(), 0x2A);
  // Not every "not ready" is waited for: 2/3A says there is no medium, and unlike the 2/04/08 of a
  // drive still working it ends the burn at the first refusal.
  ASSERT_EQ(writes.size(), 10u);
  EXPECT_TRUE(writes.back().status.starts_with("02 2/3A/")) << writes.back().status;
}

TEST_F(BurnFaults, AbortStopsAtTheNextBlockAndFlushes) {
  Load();
  AddWaveTracks({Wave("a.wav", 2000)});
  Before(0x2A, 10, [this] { burner->AbortBurn(); });

  EXPECT_EQ(Burn(), "OPERATION ABORTED BY USER");

  const auto trace = Trace();
  // The hook runs just before the tenth write goes out, so that write still reaches the drive and
  // the stop is seen before the eleventh.
  EXPECT_EQ(Only(trace, 0x2A).size(), 10u);
  ExpectFlushedAfterLastWrite(trace);
  EXPECT_EQ(burner->CacheFillPercent(), 0);
}

TEST_F(BurnFaults, AfterAStopABusyDriveGetsOneFlushAndOneClose) {
  // Both commands stay busy for 100000000 ms, more than a day, so a retry would meet the same
  // answer; after a stop each is sent once.
  Load("busy = 0x35, 1, 100000000\nbusy = 0x5B, 1, 100000000\n");
  burner->SetWriteMethod(wmTAO);
  AddWaveTracks({Wave("a.wav", 2000)});
  Before(0x2A, 10, [this] { burner->AbortBurn(); });

  EXPECT_EQ(Burn(), "OPERATION ABORTED BY USER");

  const auto trace = Trace();
  EXPECT_EQ(Only(trace, 0x35).size(), 1u);
  EXPECT_EQ(Only(trace, 0x5B).size(), 1u);
}

TEST_F(BurnFaults, DestroyingTheBurnerWhileItWaitsForTheClosingDriveEndsTheWait) {
  // The drive stays busy with the close far longer than the burn's wait for it.
  Load("close_ms = 100000000\n");
  burner->SetWriteMethod(wmTAO);
  AddWaveTracks({Wave("a.wav", 100)});
  std::atomic<int> pollsAfterClose{0};
  // Counts READ DISC INFORMATION (0x51) only after the close (0x5B), so the same command sent
  // earlier in the burn is not taken for the wait.
  burner->OnCommandIssued = [&pollsAfterClose, closed = false](const TScsiRequest& request, std::int32_t) mutable {
    if (request.Cdb[0] == 0x5B) closed = true;
    if (closed && request.Cdb[0] == 0x51) ++pollsAfterClose;
  };
  // Burn would block until the result comes, but here the burner must be destroyed while it still
  // waits for the drive.
  ASSERT_TRUE(burner->BurnCD());
  while (pollsAfterClose == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // However long this thread took to get here, the wait polls at most once more after it.
  const int pollsBefore = pollsAfterClose;
  burner.reset();

  // The disc was written and closed before the stop.
  EXPECT_EQ(WriteDoneErrors(), std::vector<std::string>{""});
  const auto trace = Trace();
  const auto close =
      std::find_if(trace.begin(), trace.end(), [](const auto& c) { return c.Opcode() == 0x5B; });
  const auto polls = std::count_if(close, trace.end(), [](const auto& c) { return c.Opcode() == 0x51; });
  EXPECT_LE(polls, pollsBefore + 1);
}

TEST_F(BurnFaults, BurnerDestroyedByItsOwnEventsOnTheirThreads) {
  Load("medium = cd-rw\nminimal_blank_ms = 10\n");
  burner->SetWriteMethod(wmTAO);
  burner->SetFinalizeDisc(true);
  AddWaveTracks({Wave("a.wav", 100)});
  std::atomic<int> destroyed{0};
  // The handlers below replace the fixture's, so its lists stay empty and WaitForWriteDone would
  // see nothing. This counts destructions instead, and gives up after 60 seconds.
  const auto waitFor = [&destroyed](int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (destroyed < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return destroyed == count;
  };

  burner->OnWriteDone = [this, &destroyed](TCueBurner&, const std::string&) {
    burner.reset();
    // Counted after the reset, so the test's thread looks at the pointer only when it is already
    // null.
    ++destroyed;
  };
  ASSERT_TRUE(burner->BurnCD());
  ASSERT_TRUE(waitFor(1));
  EXPECT_EQ(burner, nullptr);
  EXPECT_NE(LayoutText().find("track 1 start 0 end 100"), std::string::npos) << LayoutText();

  // The burned disc is erased by a fresh burner, destroyed from the erase's own event.
  burner = std::make_unique<TCueBurner>();
  ASSERT_TRUE(burner->InitializeASPI(false));
  burner->SelectDevice(burner->DriveList().front());
  burner->OnEraseDone = [this, &destroyed](TSCSIDevice&, bool) {
    burner.reset();
    ++destroyed;
  };
  ASSERT_TRUE(burner->EraseDisc(true));
  ASSERT_TRUE(waitFor(2));
  EXPECT_EQ(burner, nullptr);
  // Nothing reaches the drive from the burner once it is gone: no resting state after the blank.
  const auto trace = Trace();
  const auto blank =
      std::find_if(trace.begin(), trace.end(), [](const auto& c) { return c.Opcode() == 0xA1; });
  ASSERT_NE(blank, trace.end());
  // 0x55 is MODE SELECT (10) and 0xBB SET CD SPEED, the commands that would set a resting state.
  EXPECT_TRUE(std::none_of(blank, trace.end(),
                           [](const auto& c) { return c.Opcode() == 0x55 || c.Opcode() == 0xBB; }));
}

TEST_F(BurnFaults, StopThatComesBeforeTheWriterStartsIsNotLost) {
  Load();
  // 4000 sectors are 9408000 bytes, so the 2 MiB cache is full well before the source ends.
  burner->SetCacheSize(2097152);
  AddWaveTracks({Wave("a.wav", 4000)});
  // BurnCD waits for the cache in 100 ms sleeps: stop the burn there, once the cache is nearly
  // full. Whether the cache counts as primed by then depends on the machine's load, so both ends
  // are fine: BurnCD refusing, or the writer starting and stopping at once. Either way the stop is
  // reported once and nothing is written.
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> stopped = false;
  const platform::ScopedSleepReplacement sleeps([&](std::uint32_t milliseconds) {
    if (milliseconds == 100 && std::this_thread::get_id() == caller && !stopped) {
      // On a busy machine the producer may not have run yet at BurnCD's first poll: give it time
      // to start, or the cache may be primed before the next poll and the stop come too late.
      const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (burner->CacheFillPercent() == 0 && std::chrono::steady_clock::now() < started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (burner->CacheFillPercent() > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (burner->CacheFillPercent() < 85 && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        burner->AbortBurn();
        stopped = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::uint32_t>(milliseconds, 5)));
  });

  // The result is left unread: true and false are both valid here.
  burner->BurnCD();
  ASSERT_TRUE(WaitForWriteDone(1));
  EXPECT_TRUE(stopped);
  EXPECT_EQ(WriteDoneErrors(), std::vector<std::string>{"OPERATION ABORTED BY USER"});
  EXPECT_TRUE(Only(Trace(), 0x2A).empty());
}

TEST_F(BurnFaults, TestWriteOnADriveThatCannotSimulateIsRefusedBeforeAnythingStarts) {
  for (const TWriteMethod method : {wmSAO, wmTAO}) {
    Load("write_capabilities = 0x33\n");  // no test write
    burner->SetWriteMethod(method);
    burner->SetTestWrite(true);
    AddWaveTracks({Wave("a.wav", 100)});

    const std::size_t done = WriteDoneErrors().size();
    const bool started = burner->BurnCD();
    // BurnCD should refuse. Should it start after all, its burn is seen through to the end before
    // the next round's Load takes the drive away.
    if (started) WaitForWriteDone(done + 1);
    EXPECT_FALSE(started);

    EXPECT_EQ(OwnLogLines().back(),
              std::make_pair(std::string(">>> CAN'T TEST WRITE: THE DRIVE CANNOT SIMULATE A BURN"),
                             std::uint8_t{4}));
    EXPECT_TRUE(Only(Trace(), 0x2A).empty());
    EXPECT_EQ(LayoutText().find("track "), std::string::npos) << LayoutText();
  }
}

TEST_F(BurnFaults, RefusedWriteParametersStopTheBurnBeforeTheFirstWrite) {
  for (const bool testWrite : {false, true}) {
    for (const TWriteMethod method : {wmSAO, wmTAO}) {
      // 0x55 is MODE SELECT (10), which carries the write parameters. Here BurnCD starts and the
      // burn ends with an error, unlike the missing test write above, which is refused beforehand.
      Load("reject = 0x55, 5/26/00\n");
      burner->SetWriteMethod(method);
      burner->SetTestWrite(testWrite);
      AddWaveTracks({Wave("a.wav", 100)});

      EXPECT_EQ(Burn(), "WRITE PARAMETERS REFUSED [ILLEGAL REQUEST (INVALID FIELD IN PARAMETER LIST)]")
          << method << " test write " << testWrite;

      EXPECT_TRUE(Only(Trace(), 0x2A).empty());
      EXPECT_EQ(LayoutText().find("track "), std::string::npos) << LayoutText();
    }
  }
}

TEST_F(BurnFaults, MediaOtherThanCdRAndCdRwAreRefusedByName) {
  for (const std::string medium : {"dvd-r", "dvd+r", "dvd-rw", "dvd+rw", "dvd-ram"}) {
    Load("medium = " + medium + "\n");
    AddWaveTracks({Wave("a.wav", 100)});

    const std::size_t done = WriteDoneErrors().size();
    const bool started = burner->BurnCD();
    if (started) WaitForWriteDone(done + 1);
    EXPECT_FALSE(started) << medium;

    std::string name = medium;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_EQ(OwnLogLines().back(),
              std::make_pair(">>> CAN'T BURN AN AUDIO CD ON " + name + ": INSERT A CD-R OR CD-RW",
                             std::uint8_t{4}));
    EXPECT_TRUE(Only(Trace(), 0x2A).empty());
  }
}

TEST_F(BurnFaults, SessionAtOnceOnAnAppendableDiscIsRefusedBeforeAnythingStarts) {
  Load();
  burner->SetWriteMethod(wmTAO);
  AddWaveTracks({Wave("a.wav", 100)});
  // Track at once without finalizing leaves the disc open for another session, the state the
  // second attempt needs.
  ASSERT_EQ(Burn(), "");
  const auto image = DiscImage();
  const auto layout = LayoutText();
  ASSERT_NE(layout.find("finalized no"), std::string::npos) << layout;

  burner->SetWriteMethod(wmSAO);
  const bool started = burner->BurnCD();
  if (started) WaitForWriteDone(2);
  EXPECT_FALSE(started);

  const auto lines = OwnLogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].first,
            ">>> CAN'T BURN SESSION AT ONCE: THE DISC ALREADY HOLDS A SESSION");
  EXPECT_EQ(lines.back().first, ">>> USE TRACK AT ONCE TO ADD A SESSION, OR A BLANK DISC");
  EXPECT_EQ(WriteDoneErrors().size(), 1u);
  EXPECT_TRUE(DiscImage() == image);
  EXPECT_EQ(LayoutText(), layout);
}

TEST_F(BurnFaults, CompleteDiscIsRefusedBeforeAnythingStarts) {
  Load("medium = cd-rw\n");
  AddWaveTracks({Wave("a.wav", 100)});
  // The fixture's default is session at once, which leaves the disc complete; being a CD-RW it can
  // still be erased, hence the second log line.
  ASSERT_EQ(Burn(), "");
  const auto image = DiscImage();

  EXPECT_FALSE(burner->BurnCD());

  const auto lines = OwnLogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            std::make_pair(std::string(">>> DISC IS NOT WRITABLE"), std::uint8_t{4}));
  EXPECT_EQ(lines.back(),
            std::make_pair(std::string(">>> BUT DISC IS ERASABLE, ERASE IT FIRST"), std::uint8_t{4}));
  EXPECT_EQ(WriteDoneErrors().size(), 1u);
  EXPECT_TRUE(DiscImage() == image);
}

TEST_F(BurnFaults, CompilationsThatCannotBeBurnedAreRefusedWithTheirReason) {
  Load();
  const auto wave = Wave("a.wav", 400);
  const auto binary = folder.WriteZeroFile("data.bin", 400 * 2048);
  struct Case {
    // Run when its turn comes, since the steps work on the one shared burner and must start from a
    // cleared compilation.
    std::function<void()> build;
    std::string line;
  };
  const std::vector<Case> cases = {
      {[] {}, ">>> NOTHING TO BURN: THE COMPILATION IS EMPTY"},
      {[&] { burner->AddFile(wave, 0); }, ">>> CAN'T BURN: A FILE HAS NO TRACK"},
      {[&] {
         burner->AddFile(wave, 0);
         burner->AddTrack(0);
       },
       ">>> CAN'T BURN: A TRACK HAS NO INDEX"},
      {[&] {
         burner->AddFile(binary, 2);
         burner->AddTrack(ttMode1_2048);
         burner->AddIndex(0, 0, 0);
       },
       ">>> CAN'T BURN: SESSION AT ONCE NEEDS TRACKS OF 2352-BYTE SECTORS"},
      {[&] {
         burner->AddFile(wave, 0);
         burner->AddTrack(ttMode2_2336);  // a mode without a sector format
         burner->AddIndex(0, 0, 0);
       },
       ">>> CAN'T BURN: A TRACK HAS A MODE THAT CANNOT BE WRITTEN"},
      {[&] {
         burner->AddFile(wave, 0);
         // Three tracks, begun at 0, 100 and 200, with 100 indexes each: 300 index entries are
         // already more than 256, and the positions stay inside the 400 sectors of the file.
         for (std::uint32_t position = 0; position < 300; ++position) {
           if (position % 100 == 0) burner->AddTrack(0);
           burner->AddIndexAt(position);
         }
       },
       ">>> CAN'T BURN: THE DISC NEEDS MORE THAN 256 CUE SHEET ENTRIES"},
  };
  for (const Case& c : cases) {
    burner->ClearCompilation();
    c.build();
    EXPECT_FALSE(burner->BurnCD()) << c.line;
    EXPECT_EQ(OwnLogLines().back(), std::make_pair(c.line, std::uint8_t{4}));
  }
  // These refusals are told in the log alone; OnWriteDone is not called.
  EXPECT_TRUE(WriteDoneErrors().empty());
  EXPECT_TRUE(Only(Trace(), 0x2A).empty());
}

TEST_F(BurnFaults, CacheThatFailsWhilePrimingIsReleased) {
  Load();
  const auto a = Wave("a.wav", 400);
  const auto b = Wave("b.wav", 100);
  AddWaveTracks({a, b});
  // Removed after the compilation took it. The two files, 500 sectors or 1176000 bytes, fit the
  // fixture's 4 MiB cache, so the reader comes to b.wav while BurnCD is still priming and not in
  // the middle of the burn.
  std::filesystem::remove(b);

  EXPECT_FALSE(burner->BurnCD());

  ASSERT_EQ(WriteDoneErrors().size(), 1u);
  EXPECT_EQ(WriteDoneErrors()[0],
            "CAN'T OPEN FILE \"" + b.string() + "\" OR FILE IS IN USES BY OTHER SOFTWARE");
  EXPECT_EQ(burner->CurrentFile(), b.string());
  EXPECT_EQ(burner->CacheFillPercent(), 0);
  EXPECT_TRUE(Only(Trace(), 0x2A).empty());
}

TEST_F(BurnFaults, OneBurnOrEraseAtATime) {
  Load();
  AddWaveTracks({Wave("a.wav", 4000)});
  ASSERT_TRUE(burner->BurnCD());

  EXPECT_FALSE(burner->BurnCD());
  EXPECT_EQ(OwnLogLines().back(), std::make_pair(std::string(kJobRunningText), std::uint8_t{4}));
  EXPECT_FALSE(burner->EraseDisc(true));
  EXPECT_EQ(OwnLogLines().back(), std::make_pair(std::string(kJobRunningText), std::uint8_t{4}));

  ASSERT_TRUE(WaitForWriteDone(1));
  // One result in all: the refused burn and erase left only log lines and did not disturb the
  // running burn.
  EXPECT_EQ(WriteDoneErrors(), std::vector<std::string>{""});
}

TEST_F(BurnFaults, DestroyingTheBurnerMidBurnStopsTheWriterFirst) {
  Load();
  AddWaveTracks({Wave("a.wav", 4000)});
  std::atomic<bool> writing{false};
  Before(0x2A, 5, [&writing] { writing = true; });
  ASSERT_TRUE(burner->BurnCD());
  while (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // The destructor stops the burn and waits for its end; the result event still reaches the
  // fixture, whose lists outlive the burner.
  burner.reset();

  EXPECT_EQ(WriteDoneErrors(), std::vector<std::string>{"OPERATION ABORTED BY USER"});
  ExpectFlushedAfterLastWrite(Trace());
}

}  // namespace
}  // namespace corvane::test
