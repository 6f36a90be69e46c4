#pragma once

#include <QLineEdit>
#include <QWidget>

#include <string>

namespace corvane {

class TCueBurner;

// The disc's title and performer above the track list. They belong to the disc at hand: a
// loaded cue sheet fills them, leaving it empties them, and nothing keeps them between runs.
class DiscTextsBar : public QWidget {
  Q_OBJECT

 public:
  explicit DiscTextsBar(QWidget* parent);

  QLineEdit* eDiscTitle;
  QLineEdit* eDiscPerformer;

  // A cue sheet's texts. With a CD-TEXT file its packs are burned as they stand, so the texts
  // cannot be edited: what is shown would not be what is burned.
  void ShowSheetTexts(const std::string& title, const std::string& performer, const std::string& cdTextFile);
  // Empty and editable again.
  void Clear();
  // The texts (UTF-8) as the disc's title and performer of the burner's compilation.
  void ApplyTo(TCueBurner& burner) const;

 private:
  void SetFixed(bool fixed, const QString& why);
};

}  // namespace corvane
