/*
 * Sets up virtual drives for the window tests, plays the user's drops on the track list and reads
 * back what the recorder and the window hold. The constructor writes a configuration into the
 * temporary folder and names it in an environment variable, so it has to run before the provider
 * is loaded. The variable, the provider, the shared compilation and the disc type belong to the
 * whole process; the destructor resets them so that the next test starts afresh, and two fixtures
 * alive at once would disturb each other.
 */
#include "window_fixture.h"

#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/file_list_model.h"
#include "compilation/compilation_store.h"
#include "drive/disc_type.h"
#include "transport/aspi_provider.h"
#include "transport/provider_search_order.h"

namespace corvane::test {
namespace {

constexpr std::uint32_t kTimeScale = 20;

// A file that cannot be opened gives an empty result, not an error.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Both events are delivered before this returns, so mime need live no longer than the call. The
// enter goes ahead of the drop, as in a real drag.
void SendDrop(TForm1& window, QMimeData& mime) {
  QWidget* viewport = window.clBox->viewport();
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
}

}  // namespace

VirtualDrives::VirtualDrives(const std::vector<std::string>& driveKeys) {
  sleeps_.emplace([](std::uint32_t milliseconds) {
    // Waits of up to 20 ms keep their length and longer ones are divided: 1000 ms becomes 50 ms,
    // and 21 ms still gives 1, not 0.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(milliseconds <= kTimeScale ? milliseconds : milliseconds / kTimeScale));
  });
  std::string settings = "async = yes\ntrace_file = " + (folder / "trace.txt").string() + "\n";
  // An entry is pasted whole under its section, so it may hold several lines. The default single
  // empty entry makes one drive with no keys of its own.
  for (std::size_t target = 0; target < driveKeys.size(); ++target) {
    settings += "[drive]\nfolder = " + DriveFolder(static_cast<int>(target)).string() + "\n" +
                driveKeys[target] + "\n";
  }
  const auto file = folder.WriteFile("drives.conf", settings);
  // Never the user's own store.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString((folder / "config").string()));
  setenv("CORVANE_VIRTUAL_RECORDER", file.c_str(), 1);
#ifdef CORVANE_VIRTUAL_RECORDER_LIBRARY
  AspiProvider::Instance().SetSearchOrder(
      [] { return std::vector<std::string>{CORVANE_VIRTUAL_RECORDER_LIBRARY}; });
#endif
}

VirtualDrives::~VirtualDrives() {
  // The provider is let go before the search order and the variable it was loaded with change; the
  // folder, a member, is destroyed only after this body.
  AspiProvider::Instance().Reset();
  AspiProvider::Instance().SetSearchOrder(DefaultProviderSearchOrder);
  unsetenv("CORVANE_VIRTUAL_RECORDER");
  TCompilationStore::Shared().Clear();
  SetDiscType(kDiscUnknown);
}

std::filesystem::path VirtualDrives::DriveFolder(int target) const {
  return folder / ("drive" + std::to_string(target));
}

std::filesystem::path VirtualDrives::SettingsFile() const {
  // Must match the path QSettings builds below the user scope set in the constructor.
  return folder / "config" / "corvane" / "corvane.conf";
}

std::vector<std::uint8_t> VirtualDrives::DiscImage(int target) const {
  return ReadWholeFile(DriveFolder(target) / "disc.img");
}

std::string VirtualDrives::LayoutText(int target) const {
  const auto bytes = ReadWholeFile(DriveFolder(target) / "layout.txt");
  return {bytes.begin(), bytes.end()};
}

std::vector<std::string> VirtualDrives::Trace() {
  AspiProvider::Instance().Reset();
  std::ifstream in(folder / "trace.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

QStringList LogLines(const TForm1& window) {
  return window.Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void DropFromFileManager(TForm1& window, const QStringList& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  mime.setUrls(urls);
  SendDrop(window, mime);
}

void DropFromFileList(TForm1& window, const QString& folder, const QStringList& names) {
  auto* model = static_cast<FileListModel*>(window.lbFiles->model());
  // The model lists a folder on a thread of its own, and the window sorts it once it is listed.
  QSignalSpy listed(model, &QFileSystemModel::directoryLoaded);
  // The spy has to exist before setRootPath is called, or the signal could pass unseen.
  window.lbFiles->setRootIndex(model->setRootPath(folder));
  QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty(), 10000);
  window.lbFiles->clearSelection();
  QModelIndexList indexes;
  for (const QString& name : names) {
    const QModelIndex index = model->index(folder + QLatin1Char('/') + name);
    // A failed check returns from this helper alone; the calling test goes on.
    QVERIFY2(index.isValid(), qPrintable(name));
    window.lbFiles->selectionModel()->select(index, QItemSelectionModel::Select);
    indexes << index;
  }
  std::unique_ptr<QMimeData> mime(model->mimeData(indexes));
  SendDrop(window, *mime);
}

bool WaitUntilIdle(TForm1& window, int timeoutMs) {
  // Gives false when the time runs out, so callers have to check the result.
  return QTest::qWaitFor([&] { return !window.Busy(); }, timeoutMs);
}

BurnerSettings SettingsOf(TForm1& window) {
  TCueBurner& pyx = window.pyx();
  // The order is that of BurnerSettings' fields; two bools swapped here would still compile.
  return {pyx.WriteMethod(), pyx.CacheSize(),  pyx.UnderrunProtection(), pyx.FinalizeDisc(),
          pyx.TestWrite(),   pyx.PerformOPC(), window.EjectAfter()};
}

std::vector<std::uint8_t> Bytes(const std::vector<std::byte>& bytes) {
  std::vector<std::uint8_t> result(bytes.size());
  std::transform(bytes.begin(), bytes.end(), result.begin(),
                 [](std::byte b) { return static_cast<std::uint8_t>(b); });
  return result;
}

}  // namespace corvane::test
