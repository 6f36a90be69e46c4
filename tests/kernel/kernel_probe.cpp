/*
 * Turns command lines into calls on a disc-burning engine and reports each outcome as "@ key
 * value" lines on one output stream. Execute splits off the first word, runs the matching method
 * and closes the answer with an END line. The commands share one burner, so order matters: init
 * prints the drive list that select searches, and the later drive commands use whatever that
 * burner has selected. Drive events arrive on another thread into a queue guarded by a mutex and
 * stay there until the events command drains it. Shell commands run in a forked child whose output
 * comes back through a pipe.
 */
#include "tests/kernel/kernel_probe.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string_view>
#include <utility>

#include "drive/disc_information_bits.h"
#include "drive/disc_type.h"
#include "drive/drive_job_claim.h"
#include "platform/linux_device_access.h"
#include "platform/udev_device_event_source.h"
#include "transport/aspi_provider.h"

namespace corvane::kernel_test {
namespace {

// Indexed by the low two bits of byte 2 of the disc information, so four entries cover every
// possible index.
constexpr std::string_view kDiscStatusNames[] = {"blank", "appendable", "complete", "other"};

// Three entries: lead-in, track 1 of audio at 00:02:00, lead-out at 00:04:00.
constexpr std::array<std::uint8_t, 24> kSmallCueSheet = {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  //
                                                         0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00,  //
                                                         0x01, 0xAA, 0x01, 0x01, 0x00, 0x00, 0x04, 0x00};

// INQUIRY text fields have a fixed width and are padded with blanks on the right, so only trailing
// blanks go. A field of nothing but blanks becomes empty. The caller must keep offset + size
// within the 131 bytes.
std::string FieldText(const std::array<std::uint8_t, 131>& inquiry, std::size_t offset, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(&inquiry[offset]), size);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Hex(std::uint8_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  // The braces build a string of exactly two characters, so small values keep their leading zero:
  // 0x05 gives "05".
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

}  // namespace

KernelProbe::KernelProbe(std::FILE* out) : out_(out) {
  burner_.SetDoDebug(false);
  // The callback keeps a pointer to this object, which is one reason the probe must not be copied
  // or moved.
  burner_.OnDebugMessage = [this](TSCSIDevice&, const std::string& message, std::uint8_t) {
    Print("log", message);
  };
}

void KernelProbe::Print(const std::string& key, const std::string& value) {
  // An empty value also drops the blank before it, so an empty vendor prints as "@ vendor" with
  // nothing trailing.
  std::fprintf(out_, "@ %s%s%s\n", key.c_str(), value.empty() ? "" : " ", value.c_str());
  // Output to a pipe is buffered in blocks; without the flush, a host waiting for an answer could
  // wait forever.
  std::fflush(out_);
}

// Reads the burner's last error, so call it before sending the drive anything else. The key may
// carry a second word, as in "ready no".
void KernelProbe::PrintFailure(const std::string& key) {
  Print(key, burner_.LastCommandError().empty() ? "(no text)" : burner_.LastCommandError());
}

bool KernelProbe::Execute(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  std::string argument;
  words >> command;
  // Takes the whole rest of the line, inner blanks included: "user-shell 1000:1000 ls -l" leaves
  // "1000:1000 ls -l". Without an argument the string stays empty.
  std::getline(words >> std::ws, argument);
  // A blank line gets no answer at all, not even END; "quit" below ends the same way.
  if (command.empty()) return true;

  if (command == "quit") return false;
  if (command == "init") {
    Initialize();
  } else if (command == "select") {
    Select(argument);
  } else if (command == "identity") {
    Identity();
  } else if (command == "caps") {
    Capabilities();
  } else if (command == "disc") {
    Disc();
  } else if (command == "ready") {
    Ready();
  } else if (command == "eject") {
    Eject();
  } else if (command == "lock" || command == "unlock") {
    Lock(command == "lock");
  } else if (command == "load") {
    Load();
  } else if (command == "write") {
    TryWriting(argument);
  } else if (command == "exclusive") {
    Exclusive();
  } else if (command == "user") {
    BecomeUser(argument);
  } else if (command == "watch") {
    Watch();
  } else if (command == "events") {
    Events();
  } else if (command == "buffer") {
    BufferCapacity();
  } else if (command == "shell") {
    Shell(argument);
  } else if (command == "user-shell") {
    ShellAsUser(argument);
  } else {
    Print("unknown", command);
  }
  // Printed after failures and unknown commands too, so the host can always read up to this line.
  Print("END", command);
  return true;
}

void KernelProbe::Initialize() {
  // As a front end starts: the provider search first, the built-in pass-through when none is found.
  const bool loaded = burner_.InitializeASPI(false);
  Print("transport", loaded ? ProviderName() : "none");
  Print("drives", std::to_string(burner_.DriveList().size()));
  for (const std::string& entry : burner_.DriveList()) Print("drive", entry);
}

void KernelProbe::Select(const std::string& wanted) {
  // By device ("/dev/sr0") or by address ("10:0:0"), as corvane-cli's --drive.
  for (const std::string& entry : burner_.DriveList()) {
    // An entry starts with the device, a comma, the address and a blank. For "/dev/sr0,10:0:0 X"
    // the comma is at 8 and the blank at 15, so the address is the 15 - 8 - 1 = 6 characters from
    // position 9.
    const std::size_t comma = entry.find(',');
    const std::size_t blank = entry.find(' ', comma);
    if (comma == std::string::npos || blank == std::string::npos) continue;
    // Both comparisons are for the whole text, so "/dev/sr1" does not pick "/dev/sr10".
    if (entry.compare(0, comma, wanted) != 0 && entry.substr(comma + 1, blank - comma - 1) != wanted)
      continue;
    burner_.SelectDevice(entry);
    // Asks the burner what it holds now instead of repeating the entry, so a selection that did
    // not take shows as "none".
    Print("selected", burner_.SelectedEntry().empty() ? "none" : burner_.SelectedEntry());
    return;
  }
  Print("selected", "none");
}

void KernelProbe::Identity() {
  const auto& inquiry = burner_.InquiryData();
  // The low five bits of the first INQUIRY byte are the device type; a CD or DVD drive reports 05.
  Print("type", Hex(inquiry[0] & 0x1F));
  Print("vendor", FieldText(inquiry, 8, 8));
  Print("product", FieldText(inquiry, 16, 16));
  Print("revision", FieldText(inquiry, 32, 4));
  Print("device", burner_.GetDriveLetter());
}

void KernelProbe::Capabilities() {
  const bool read = burner_.ReadCapabilities();
  Print("capabilities", read ? "read" : "not read");
  // High byte first, giving four hex digits: 0x012F prints as "012F". The flags and speeds are
  // printed even when the read failed, so judge them together with the "capabilities" line.
  Print("flags", Hex(static_cast<std::uint8_t>(burner_.CapabilityFlags() >> 8)) +
                     Hex(static_cast<std::uint8_t>(burner_.CapabilityFlags())));
  Print("max-read", std::to_string(burner_.MaxReadSpeedX()) + "x");
  Print("max-write", std::to_string(burner_.MaxWriteSpeedX()) + "x");
  burner_.ProbeWriteMethods();
  Print("write-methods", std::to_string(burner_.SupportedWriteMethods()));
}

void KernelProbe::Disc() {
  const std::uint16_t type = burner_.DetectDiscType();
  SetDiscType(type);
  Print("disc-type", std::string(DiscTypeName(type)));
  // On failure the method stops here, so that no status is derived from bytes this command did not
  // deliver.
  if (!burner_.UpdateDiscInformation()) {
    PrintFailure("disc-information-failed");
    return;
  }
  const std::uint8_t status = burner_.DiscInformation()[2];
  Print("disc-status", std::string(kDiscStatusNames[status & 0x03]) +
                           ((status & kDiscErasable) != 0 ? " erasable" : " not-erasable"));
}

void KernelProbe::Ready() {
  if (burner_.TestUnitReady(5000)) {
    Print("ready", "yes");
    return;
  }
  PrintFailure("ready no");
  const auto& last = burner_.LastSense();
  // Sense key, additional code and qualifier: 02/3A/00 means not ready, no medium present. This is
  // printed before ReadReadySense runs, so it shows what the unit check itself left behind.
  Print("sense", Hex(last[2] & 0x0F) + "/" + Hex(last[12]) + "/" + Hex(last[13]));
  // What the window's and the erase's waiting read from the same failure.
  burner_.ReadReadySense();
  const auto& sense = burner_.ReadySenseData();
  Print("ready-sense", Hex(sense[2] & 0x0F) + "/" + Hex(sense[12]) + "/" + Hex(sense[13]));
}

void KernelProbe::Eject() {
  // The flag chooses the direction: true ejects, while Load makes the same call with false.
  if (burner_.StartStopUnit(true)) {
    Print("eject", "done");
  } else {
    PrintFailure("eject failed");
  }
}

void KernelProbe::Lock(bool locked) {
  const std::string key = locked ? "lock" : "unlock";
  // The burner's parameter says whether removal is allowed, the opposite of locked, hence the
  // negation.
  if (burner_.PreventAllowRemoval(!locked)) {
    Print(key, "done");
  } else {
    PrintFailure(key + " failed");
  }
}

void KernelProbe::Load() {
  if (burner_.StartStopUnit(false)) {
    Print("load", "done");
  } else {
    PrintFailure("load failed");
  }
}

// Nothing here looks at the disc first: a drive that accepts a command carries it out, so "blank"
// can cost a disc its contents.
void KernelProbe::TryWriting(const std::string& what) {
  std::array<std::uint8_t, 2352> sector{};
  bool accepted = false;
  if (what == "cue-sheet") {
    accepted = burner_.SendCueSheet(kSmallCueSheet);
  } else if (what == "write") {
    accepted = burner_.WriteBlocks(0, 1, sector.data(), static_cast<std::uint32_t>(sector.size()));
  } else if (what == "blank") {
    accepted = burner_.Blank(true);
  } else if (what == "close") {
    accepted = burner_.CloseTrackSession(false, false);
  } else if (what == "format") {
    accepted = burner_.FormatUnit({0x00, 0x82, 0x00, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00});
  } else {
    // An unknown word sends nothing to the drive, and Execute still adds its END line.
    Print("unknown", what);
    return;
  }
  if (accepted) {
    Print(what, "accepted");
  } else {
    PrintFailure(what + " refused");
  }
}

void KernelProbe::Exclusive() {
  const std::string device = ProviderDeviceName(burner_.HostAdapter(), burner_.Target(), burner_.Lun());
  LinuxDeviceAccess system;
  // Reports the symbolic error name, such as "refused EBUSY", which does not depend on the locale.
  // A handle that did open is closed at once, so that it cannot get in the way of the next
  // attempt.
  const auto secondOpen = [&] {
    int error = 0;
    const int handle = system.Open(device, DeviceOpenMode::kExclusive, error);
    if (handle == DeviceAccess::kNoHandle) return std::string("refused ") + strerrorname_np(error);
    system.Close(handle);
    return std::string("opened");
  };
  {
    // The claim lives only in this block. Its destruction at the closing brace ends the job, which
    // must happen before the last open is tried.
    TDriveJobClaim job = TDriveJobClaim::TryAcquire();
    Print("job-claim", burner_.KeepDriveForJob(job) ? "kept" : "refused");
    Print("second-open-during-job", secondOpen());
    // The drive still answers its own program through the exclusive handle.
    Print("ready-during-job", burner_.TestUnitReady(5000) ? "yes" : "no");
  }
  Print("second-open-after-job", secondOpen());
}

void KernelProbe::BecomeUser(const std::string& ids) {
  unsigned uid = 0;
  unsigned gid = 0;
  if (std::sscanf(ids.c_str(), "%u:%u", &uid, &gid) != 2) {
    Print("user", "expects UID:GID");
    return;
  }
  // The group list first: it needs the privilege that setuid gives away.
  if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
    // The calls stop at the first that fails, so errno belongs to that one; steps that succeeded
    // before it stay in force.
    Print("user", std::string("failed: ") + std::strerror(errno));
    return;
  }
  // The ids are read back from the process, so the line shows what is in force and not what was
  // asked for.
  Print("user", std::to_string(::getuid()) + ":" + std::to_string(::getgid()));
}

void KernelProbe::Watch() {
  // One watcher serves the probe's whole life; a second "watch" leaves it and the queued events
  // alone.
  if (watcher_) {
    Print("watch", "running");
    return;
  }
  auto source = UdevDeviceEventSource::Open();
  if (!source) {
    Print("watch", "unavailable");
    return;
  }
  // The feed must be asked for before the source is moved into the watcher below, which leaves
  // this pointer null.
  Print("watch", source->EventFeed() == UdevDeviceEventSource::Feed::kUdev ? "udev" : "kernel");
  // Runs on the watcher's thread, so it only queues the event. Printing from here could put event
  // lines into the middle of another command's answer.
  watcher_ = std::make_unique<DeviceWatcher>(std::move(source), [this](const DeviceEvent& event) {
    const std::lock_guard lock(eventsMutex_);
    events_.push_back(event);
  });
}

void KernelProbe::Events() {
  std::vector<DeviceEvent> seen;
  {
    const std::lock_guard lock(eventsMutex_);
    // Swapping empties the shared queue in one short step; printing then happens without the lock
    // and does not hold up the watcher.
    seen.swap(events_);
  }
  for (const DeviceEvent& event : seen) {
    const char* kind = event.Kind == DeviceEventKind::kDriveAdded     ? "added"
                       : event.Kind == DeviceEventKind::kDriveRemoved ? "removed"
                                                                      : "media-changed";
    Print("event", std::string(kind) + " " + event.Device);
  }
}

}  // namespace corvane::kernel_test

namespace corvane::kernel_test {

void KernelProbe::BufferCapacity() {
  std::uint32_t size = 0;
  std::uint32_t free = 0;
  if (burner_.ReadBufferCapacity(size, free)) {
    Print("buffer", std::to_string(size) + " " + std::to_string(free));
  } else {
    PrintFailure("buffer failed");
  }
}

// User id 0 makes the child skip every change of ids, so the command runs with whatever ids the
// probe has, including those set by an earlier "user".
void KernelProbe::Shell(const std::string& commandLine) { ShellAsUser("0:0 " + commandLine); }

void KernelProbe::ShellAsUser(const std::string& argument) {
  unsigned uid = 0;
  unsigned gid = 0;
  int consumed = 0;
  // %n is not counted in sscanf's result, so it needs its own check. For "1000:1000 id" consumed
  // becomes 10 and the command starts at "id".
  if (std::sscanf(argument.c_str(), "%u:%u %n", &uid, &gid, &consumed) != 2 || consumed == 0) {
    Print("status", "expects UID:GID COMMAND");
    return;
  }
  // Built before the fork: the watcher may have a thread running, and a child forked from such a
  // process should not allocate memory.
  const std::string commandLine = argument.substr(static_cast<std::size_t>(consumed)) + " 2>&1";
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    Print("status", std::string("not started: ") + std::strerror(errno));
    return;
  }
  std::fflush(out_);
  const pid_t child = ::fork();
  // When fork fails, child is -1 and the parent carries on: it reads an immediate end of file and
  // reports "not started".
  if (child == 0) {
    ::dup2(pipeEnds[1], 1);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    const gid_t groups[] = {static_cast<gid_t>(gid)};
    // Groups go first, the user last, because setuid gives away the right to change the others.
    // _exit leaves without running the probe's own exit handlers in the child.
    if (uid != 0 && (::setgroups(1, groups) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
    ::execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  // The parent's write end had to be closed first; while it stayed open, reading would never reach
  // the end of the file.
  PrintOutputAndStatus(pipeEnds[0], child);
}

void KernelProbe::PrintOutputAndStatus(int output, pid_t child) {
  // The stream takes over the descriptor, so fclose below closes the pipe as well.
  std::FILE* lines = ::fdopen(output, "r");
  char line[4096];
  // Reads to the end before waiting for the child, which would otherwise block on a full pipe. A
  // line longer than 4095 characters arrives as several "out" lines.
  while (lines != nullptr && std::fgets(line, sizeof line, lines) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    Print("out", text);
  }
  if (lines != nullptr) std::fclose(lines);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) {
    Print("status", "not started");
    return;
  }
  // Follows the shell's convention for signals: a child killed by signal 9 reports 128 + 9 = 137.
  Print("status", std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
}

}  // namespace corvane::kernel_test
