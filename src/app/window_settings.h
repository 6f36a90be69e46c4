#pragma once

#include <QByteArray>
#include <QSettings>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

#include "burner/cue_burner.h"

namespace corvane {

// What the window remembers between runs, kept in the user's configuration folder
// (~/.config/corvane/corvane.conf). The member defaults are the first start's values; a value
// that is missing, unreadable or out of range keeps its default, without a word to the user.
class WindowSettings {
 public:
  // The user's store for Corvane.
  static std::unique_ptr<QSettings> OpenStore();

  // Reads every value; a store that cannot be read leaves all of them at their defaults.
  void Load(QSettings& store);
  void Save(QSettings& store) const;

  void ReadFrom(const TCueBurner& burner);
  void ApplyTo(TCueBurner& burner) const;

  // The burner's settings.
  TWriteMethod writeMethod = wmSAO;
  std::int64_t cacheSize = 4194304;
  bool underrunProtection = true;
  bool testWrite = false;
  bool finalizeDisc = false;
  bool performOPC = false;
  // The window's own.
  bool ejectAfter = false;
  QString speedEntry = QStringLiteral("Max");  // "Max" or a factor and x: "16x"
  QSize windowSize;                           // empty: the window's own size
  QByteArray workAndLogSplitter;
  QByteArray workSplitter;
  QByteArray folderSplitter;
  QString lastFolder;  // empty: the music folder
};

}  // namespace corvane
