// A burn or an erase keeps the system awake: logind's inhibitor lock, taken through the system
// bus, is held from the job's first drive command to the end of its closing commands and let go
// however the job ends. Without logind the job goes on. Each test has a bus of its own.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "burn_fixture.h"
#include "support/private_bus.h"
#include "support/scoped_environment.h"
#include "support/stand_in_logind.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

constexpr std::size_t kSector = 2352;
constexpr char kNotHeldOff[] = ">>> SLEEP IS NOT HELD OFF: ";

class SleepInhibition : public BurnFixture {
 protected:
  // Points the engine at a system bus with the stand-in logind on it.
  void StartLogind() {
    bus_ = std::make_unique<PrivateBus>(PrivateBus::Kind::kSystem);
    environment_.Set("DBUS_SYSTEM_BUS_ADDRESS", bus_->Address());
    logind = std::make_unique<StandInLogind>(bus_->Address());
  }

  // Counts the job's drive commands, and those that went out without the lock held; `also`
  // runs before each.
  void WatchCommands(std::function<void(const TScsiRequest&)> also = {}) {
    burner->OnCommandIssued = [this, also](const TScsiRequest& request, std::int32_t) {
      ++commands;
      if (!logind->Held(0)) ++commandsWithoutLock;
      if (also) also(request);
    };
  }

  void ExpectOneLockTakenFor(const std::string& why) {
    const auto calls = logind->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "sleep:idle");
    EXPECT_EQ(calls[0].who, "Corvane");
    EXPECT_EQ(calls[0].why, why);
    EXPECT_EQ(calls[0].mode, "block");
  }

  // Those of the log's lines from the `from`th on.
  std::vector<std::string> NotHeldOffLines(std::size_t from) const {
    const auto lines = LogLines();
    std::vector<std::string> found;
    for (std::size_t i = from; i < lines.size(); ++i)
      if (lines[i].starts_with(kNotHeldOff)) found.push_back(lines[i]);
    return found;
  }

  std::filesystem::path Wave(std::size_t sectors) {
    const auto samples = PatternBytes(sectors * kSector);
    audio = Bytes(samples);
    return folder.WriteFile("a.wav", MakeWave(samples));
  }

  ScopedEnvironment environment_;
  std::unique_ptr<PrivateBus> bus_;
  std::unique_ptr<StandInLogind> logind;
  std::atomic<int> commands{0};
  std::atomic<int> commandsWithoutLock{0};
  std::vector<std::uint8_t> audio;
};

TEST_F(SleepInhibition, BurnHoldsTheLockForEveryCommandAndLetsItGoHoweverItEnds) {
  struct Case {
    const char* name;
    std::string driveKeys;
    bool stopAtTenthWrite;
    std::string error;
  };
  const Case cases[] = {
      {"success", "", false, ""},
      {"failure", "medium_error = 500\n", false, "WRITER ERROR [MEDIUM ERROR (WRITE ERROR)]"},
      {"stop", "", true, "OPERATION ABORTED BY USER"},
      // The job ends at the start, before any WRITE (10).
      {"refused cue sheet", "reject = 0x5D, 5/26/00\n", false,
       "BURN PROCESS START FAILED [ILLEGAL REQUEST (INVALID FIELD IN PARAMETER LIST)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartLogind();
    Load(c.driveKeys);
    AddWaveTracks({Wave(1000)});
    burner->SetWriteMethod(wmSAO);
    commands = 0;
    commandsWithoutLock = 0;
    WatchCommands([this, &c, writes = 0](const TScsiRequest& request) mutable {
      if (c.stopAtTenthWrite && request.Cdb[0] == 0x2A && ++writes == 10) burner->AbortBurn();
    });

    EXPECT_EQ(Burn(), c.error);

    EXPECT_GT(commands.load(), 0);
    EXPECT_EQ(commandsWithoutLock.load(), 0);
    ExpectOneLockTakenFor("Burning an audio CD");
    EXPECT_TRUE(logind->WaitUntilReleased(0));
    EXPECT_TRUE(NotHeldOffLines(0).empty());
  }
}

TEST_F(SleepInhibition, EraseHoldsTheLockForEveryCommandAndLetsItGoHoweverItEnds) {
  struct Case {
    const char* name;
    std::string driveKeys;
    bool started;
    bool stop;
  };
  const Case cases[] = {
      {"success", "medium = cd-rw\nminimal_blank_ms = 300\n", true, false},
      {"refused blank", "medium = cd-rw\nreject = 0xA1, 5/24/00\n", false, false},
      {"stop", "medium = cd-rw\nminimal_blank_ms = 3600000\n", true, true},
      {"no disc", "medium = none\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartLogind();
    Load(c.driveKeys);
    commands = 0;
    commandsWithoutLock = 0;
    WatchCommands();

    EXPECT_EQ(burner->EraseDisc(true), c.started);
    if (c.stop) {
      EXPECT_TRUE(logind->Held(0));
      burner->AbortBurn();
    }
    WaitForErase();

    EXPECT_GT(commands.load(), 0);
    EXPECT_EQ(commandsWithoutLock.load(), 0);
    ExpectOneLockTakenFor("Erasing a rewritable disc");
    EXPECT_TRUE(logind->WaitUntilReleased(0));
  }
}

TEST_F(SleepInhibition, WithoutLogindTheBurnGoesOnAndOneLineSaysSo) {
  struct Case {
    const char* name;
    bool bus;  // a bus without logind, or none at all
    std::string line;
  };
  const Case cases[] = {
      {"no system bus", false, std::string(kNotHeldOff) + "NO SYSTEM BUS (NO SUCH FILE OR DIRECTORY)"},
      {"no logind", true,
       std::string(kNotHeldOff) + "NO INHIBITOR LOCK FROM LOGIND (org.freedesktop.DBus.Error.ServiceUnknown)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<PrivateBus> bus;
    ScopedEnvironment environment;
    if (c.bus) {
      bus = std::make_unique<PrivateBus>(PrivateBus::Kind::kSystem);
      environment.Set("DBUS_SYSTEM_BUS_ADDRESS", bus->Address());
    } else {
      environment.Set("DBUS_SYSTEM_BUS_ADDRESS", kNoBusAddress);
    }
    Load();
    AddWaveTracks({Wave(300)});
    burner->SetWriteMethod(wmSAO);
    const std::size_t logged = LogLines().size();

    EXPECT_EQ(Burn(), "");

    EXPECT_EQ(NotHeldOffLines(logged), std::vector<std::string>{c.line});
    // The disc's two seconds, the track's own two-second pregap, then the audio.
    std::vector<std::uint8_t> stream = Zeros(300 * kSector);
    Append(stream, audio);
    EXPECT_TRUE(DiscImage() == stream) << "the image differs from the data stream";
  }
}

}  // namespace
}  // namespace corvane::test
