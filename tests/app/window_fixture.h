#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/scoped_sleep_replacement.h"
#include "support/no_system_devices.h"
#include "support/temp_folder.h"

namespace corvane::test {

// A path as the window's texts hold it.
inline QString Q(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// The main window with its questions answered by the test.
class TestForm : public TForm1 {
 public:
  QStringList messages;
  QStringList questions;  // the titles asked
  bool answer = true;
  QString cueFile;

 protected:
  void ShowMessage(const QString& text) override { messages << text; }
  bool Confirm(const QString& title, const QString&) override {
    questions << title;
    return answer;
  }
  QString ChooseCueFile() override { return cueFile; }
};

// Virtual drives in a temporary folder, served by the recorder's provider library as a user's
// run loads it; one [drive] section per entry of driveKeys. The program's longer waits pass
// twenty times faster. The window's settings store lies in the folder too, fresh for each.
class VirtualDrives {
 public:
  explicit VirtualDrives(const std::vector<std::string>& driveKeys = {""});
  ~VirtualDrives();

  // Other drives from the provider's next load on, as if plugged in or out; the settings file.
  std::filesystem::path SetDrives(const std::vector<std::string>& driveKeys);

  // A window over these drives, shown (which scans and selects the first drive).
  template <class Form = TestForm>
  std::unique_ptr<Form> ShowWindow() {
    auto window = std::make_unique<Form>();
    window->pyx().UseDeviceAccess(noDevices_);
    window->show();
    return window;
  }

  std::filesystem::path DriveFolder(int target) const;
  // The window's settings file in this fixture's own configuration folder.
  std::filesystem::path SettingsFile() const;
  std::vector<std::uint8_t> DiscImage(int target = 0) const;
  std::string LayoutText(int target = 0) const;
  // The command trace; releases the provider library first, so call it last.
  std::vector<std::string> Trace();

  TempFolder folder;

 private:
  NoSystemDevices noDevices_;
  std::optional<platform::ScopedSleepReplacement> sleeps_;
};

// The log pane's lines.
QStringList LogLines(const TForm1& window);
// Drops local files on the track list as a file manager does.
void DropFromFileManager(TForm1& window, const QStringList& paths);
// Selects the files in the window's file list (showing their folder) and drops them on the
// track list as a drag from that list does.
void DropFromFileList(TForm1& window, const QString& folder, const QStringList& names);
// Waits (running the window's events) until no burn or erase runs.
bool WaitUntilIdle(TForm1& window, int timeoutMs = 120000);

std::vector<std::uint8_t> Bytes(const std::vector<std::byte>& bytes);

// The settings the options dialog edits and the window keeps between runs.
struct BurnerSettings {
  TWriteMethod method;
  std::int64_t cache;
  bool underrun, finalize, testWrite, opc, eject;
  bool operator==(const BurnerSettings&) const = default;
};
BurnerSettings SettingsOf(TForm1& window);

}  // namespace corvane::test
