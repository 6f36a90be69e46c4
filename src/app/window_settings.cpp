/*
 * Moves settings between a QSettings store, this object and the burner. Load checks values one by
 * one, so a rejected one costs only itself and leaves the member as it was. ReadFrom and ApplyTo
 * copy just the burner's half; the window's members have to be set directly. For burner settings
 * to survive a restart, ReadFrom must precede Save, and Load must precede ApplyTo. Load and Save
 * spell out the same keys separately, so a renamed key has to change in both.
 */
#include "app/window_settings.h"

#include <QDir>
#include <QRegularExpression>

namespace corvane {
namespace {

constexpr std::int64_t kMebibyte = 1048576;
// With the upper bound, a stored cache size is accepted from 2097152 to 67108864 bytes, both
// included.
constexpr std::int64_t kSmallestCache = 2 * kMebibyte;
constexpr std::int64_t kLargestCache = 64 * kMebibyte;

// Only "true"/"false" (as Qt writes them) or 1/0 count; anything else keeps the default.
void ReadBool(const QSettings& store, const QString& key, bool& value) {
  // A missing key yields empty text, which matches neither branch and so leaves the value alone.
  const QString text = store.value(key).toString().trimmed().toLower();
  if (text == QLatin1String("true") || text == QLatin1String("1")) {
    value = true;
  } else if (text == QLatin1String("false") || text == QLatin1String("0")) {
    value = false;
  }
}

// A whole number within [lowest, highest], else the default.
void ReadInteger(const QSettings& store, const QString& key, std::int64_t lowest, std::int64_t highest,
                 std::int64_t& value) {
  bool number = false;
  // The flag stays false for empty text, for a number too large for 64 bits and for trailing
  // letters such as "4M".
  const qlonglong read = store.value(key).toString().trimmed().toLongLong(&number);
  if (number && read >= lowest && read <= highest) value = read;
}

}  // namespace

std::unique_ptr<QSettings> WindowSettings::OpenStore() {
  // On Linux the native format is a text file of sections and keys.
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("corvane"),
                                     QStringLiteral("corvane"));
}

void WindowSettings::Load(QSettings& store) {
  if (store.status() != QSettings::NoError) return;
  // ReadInteger needs a 64-bit variable to write to. Starting it at the current method lets a
  // rejected entry cast back to that same method.
  std::int64_t method = writeMethod;
  ReadInteger(store, QStringLiteral("burner/write_method"), wmDAO, wmTAO, method);
  writeMethod = static_cast<TWriteMethod>(method);
  ReadInteger(store, QStringLiteral("burner/cache_size"), kSmallestCache, kLargestCache, cacheSize);
  ReadBool(store, QStringLiteral("burner/underrun_protection"), underrunProtection);
  ReadBool(store, QStringLiteral("burner/test_write"), testWrite);
  ReadBool(store, QStringLiteral("burner/finalize_disc"), finalizeDisc);
  ReadBool(store, QStringLiteral("burner/perform_opc"), performOPC);
  ReadBool(store, QStringLiteral("window/eject_after"), ejectAfter);

  // Accepts 1x to 999x; "0x", "08x" and "1000x" leave the entry as it was.
  static const QRegularExpression factor(QStringLiteral("^[1-9][0-9]{0,2}x$"));
  const QString speed = store.value(QStringLiteral("window/speed")).toString();
  if (speed == QLatin1String("Max") || factor.match(speed).hasMatch()) speedEntry = speed;

  // A missing size reads as -1 by -1 and fails the lower bounds.
  const QSize size = store.value(QStringLiteral("window/size")).toSize();
  if (size.width() >= 320 && size.height() >= 240 && size.width() <= 16384 && size.height() <= 16384)
    windowSize = size;
  // The splitter states are opaque bytes and are taken unchecked; a missing one becomes an empty
  // array.
  workAndLogSplitter = store.value(QStringLiteral("window/work_and_log_splitter")).toByteArray();
  workSplitter = store.value(QStringLiteral("window/work_splitter")).toByteArray();
  folderSplitter = store.value(QStringLiteral("window/folder_splitter")).toByteArray();
  const QString folder = store.value(QStringLiteral("window/last_folder")).toString();
  // A folder deleted or unmounted since the last run is dropped here.
  if (!folder.isEmpty() && QDir::isAbsolutePath(folder) && QDir(folder).exists()) lastFolder = folder;
}

void WindowSettings::Save(QSettings& store) const {
  store.setValue(QStringLiteral("burner/write_method"), static_cast<int>(writeMethod));
  // std::int64_t may be long, for which QVariant has no unambiguous constructor, hence the cast.
  store.setValue(QStringLiteral("burner/cache_size"), static_cast<qlonglong>(cacheSize));
  store.setValue(QStringLiteral("burner/underrun_protection"), underrunProtection);
  store.setValue(QStringLiteral("burner/test_write"), testWrite);
  store.setValue(QStringLiteral("burner/finalize_disc"), finalizeDisc);
  store.setValue(QStringLiteral("burner/perform_opc"), performOPC);
  store.setValue(QStringLiteral("window/eject_after"), ejectAfter);
  store.setValue(QStringLiteral("window/speed"), speedEntry);
  // A default QSize is invalid and is not written, so a size stored earlier stays.
  if (windowSize.isValid()) store.setValue(QStringLiteral("window/size"), windowSize);
  store.setValue(QStringLiteral("window/work_and_log_splitter"), workAndLogSplitter);
  store.setValue(QStringLiteral("window/work_splitter"), workSplitter);
  store.setValue(QStringLiteral("window/folder_splitter"), folderSplitter);
  store.setValue(QStringLiteral("window/last_folder"), lastFolder);
  store.sync();
}

void WindowSettings::ReadFrom(const TCueBurner& burner) {
  writeMethod = burner.WriteMethod();
  // A burner never given a size reports 0. Saved as such, it falls below the lower bound at the
  // next Load, which then keeps 4194304.
  cacheSize = burner.CacheSize();
  underrunProtection = burner.UnderrunProtection();
  testWrite = burner.TestWrite();
  finalizeDisc = burner.FinalizeDisc();
  performOPC = burner.PerformOPC();
}

void WindowSettings::ApplyTo(TCueBurner& burner) const {
  burner.SetWriteMethod(writeMethod);
  burner.SetCacheSize(cacheSize);
  burner.SetUnderrunProtection(underrunProtection);
  burner.SetTestWrite(testWrite);
  burner.SetFinalizeDisc(finalizeDisc);
  burner.SetPerformOPC(performOPC);
}

}  // namespace corvane
