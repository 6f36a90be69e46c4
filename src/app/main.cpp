// corvane: the window. Without an optical drive (or with --virtual) it runs on the virtual
// recorder, so that a burn can be tried at once.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/drive_events_adapter.h"
#include "app/main_window.h"
#include "app/virtual_recorder_start.h"
#include "platform/udev_device_event_source.h"
#include "transport/virtual_recorder_library.h"

namespace {

constexpr char kUsage[] =
    "Usage: corvane [--virtual]\n"
    "Burns audio CDs: drop audio files (WAV, FLAC, Ogg, MP3, ...) on the track list or load a cue sheet,\n"
    "then Burn.\n"
    "\n"
    "  --virtual  run on the virtual recorder (a simulated drive that burns to a disc image in\n"
    "             ~/.local/share/corvane/virtual-recorder) even when an optical drive is present.\n"
    "             Without a drive Corvane does this by itself.\n"
    "  --help     show this text\n";

// QApplication ends the program when it cannot reach a display, so this is asked before one is
// made. A variable that is set but empty does not count. QT_QPA_PLATFORM is enough by itself,
// since a platform such as offscreen needs no display.
bool HasDesktopSession() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

// Returns 0 after the help text, 2 for an unknown option, and 1 when there is no desktop session
// or the library that --virtual needs is not found; otherwise the event loop's result.
int main(int argc, char** argv) {
  bool virtualRecorder = false;
  // Options are taken in order and the first that ends the program wins: "--virtual --help" prints
  // the help, "--foo --help" fails on --foo.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      const auto library = corvane::FindVirtualRecorderLibrary();
      std::printf("\nThe virtual recorder's library: %s\n", library.empty() ? "not found" : library.c_str());
      return 0;
    }
    if (std::strcmp(argv[i], "--virtual") == 0) {
      virtualRecorder = true;
    } else {
      std::fprintf(stderr, "corvane: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (!HasDesktopSession()) {
    std::fputs(
        "corvane: a desktop session is needed to show the window (neither DISPLAY nor WAYLAND_DISPLAY is "
        "set). Start it from your desktop, or under xvfb-run to try it without one.\n",
        stderr);
    return 1;
  }

  // Kept until the window exists, as there is no log to write to yet.
  std::vector<std::string> note;
  // A library named in the environment rules out the automatic switch to the virtual recorder, but
  // --virtual still overrides it. Only the variable's presence is tested, so an empty value counts
  // as well.
  const bool chosenProvider = std::getenv("CORVANE_ASPI_LIBRARY") != nullptr;
  if (virtualRecorder || (!chosenProvider && corvane::VirtualRecorderStart::NoOpticalDrive())) {
    const auto library = corvane::FindVirtualRecorderLibrary();
    // A library that is not found stops the start only if --virtual asked for it; otherwise the
    // window opens without the virtual recorder.
    if (!library.empty()) {
      note = corvane::VirtualRecorderStart::Prepare(library, virtualRecorder);
    } else if (virtualRecorder) {
      std::fputs("corvane: the virtual recorder's library (libcorvane-virtual-recorder.so) was not found\n",
                 stderr);
      return 1;
    }
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvane"));
  QGuiApplication::setDesktopFileName(QStringLiteral("corvane"));
  corvane::TForm1 window;
  // The path is resolved from the running program's own folder, so an installation that was moved
  // as a whole still finds its README. If there is none, the address set by the window's
  // constructor stays.
  const QString installedReadme = QDir(QApplication::applicationDirPath())
                                      .absoluteFilePath(QStringLiteral(CORVANE_DOC_FROM_PROGRAMS "/README.md"));
  if (QFileInfo::exists(installedReadme)) window.SetDocumentationUrl(QUrl::fromLocalFile(installedReadme));
  // Written before show(), so these lines stand ahead of whatever the first showing logs.
  for (const std::string& line : note) window.pyx().DebugMessage(line, corvane::kLogResult);
  window.show();
  // Burners plugged in or out and discs changed reach the window; without a device event feed
  // (no netlink in a sandbox) the Rescan button remains.
  if (auto events = corvane::UdevDeviceEventSource::Open())
    new corvane::DriveEventsAdapter(window, std::move(events));  // owned by the window
  return QApplication::exec();
}
