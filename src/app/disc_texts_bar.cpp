/*
 * Shows the disc's title and performer in two line edits and hands them to the burner. Texts come
 * in through ShowSheetTexts, may be edited, and go out through ApplyTo. The edits' read-only state
 * is the one record that a CD-TEXT file is in force: SetFixed sets it and ApplyTo reads it.
 */
#include "app/disc_texts_bar.h"

#include <QHBoxLayout>
#include <QLabel>

#include "burner/cue_burner.h"

namespace corvane {
namespace {

const QString kTitleHint = QStringLiteral("The disc's title, as players show it (CD-TEXT)");
const QString kPerformerHint = QStringLiteral("The disc's performer, as players show it (CD-TEXT)");

QLineEdit* TextEdit(QWidget* parent, const QString& placeholder, const QString& hint) {
  auto* edit = new QLineEdit(parent);
  edit->setPlaceholderText(placeholder);
  edit->setToolTip(hint);
  edit->setClearButtonEnabled(true);
  return edit;
}

}  // namespace

DiscTextsBar::DiscTextsBar(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(3);
  auto* label = new QLabel(QStringLiteral("Disc :"), this);
  eDiscTitle = TextEdit(this, QStringLiteral("Title"), kTitleHint);
  eDiscPerformer = TextEdit(this, QStringLiteral("Performer"), kPerformerHint);
  label->setBuddy(eDiscTitle);
  layout->addWidget(label);
  layout->addWidget(eDiscTitle, 3);
  layout->addWidget(eDiscPerformer, 2);
}

void DiscTextsBar::ShowSheetTexts(const std::string& title, const std::string& performer,
                                  const std::string& cdTextFile) {
  eDiscTitle->setText(QString::fromStdString(title));
  eDiscPerformer->setText(QString::fromStdString(performer));
  // The reason is put together in either case; SetFixed uses it only when a CD-TEXT file is named.
  SetFixed(!cdTextFile.empty(), QStringLiteral("The cue sheet's CD-TEXT file is burned as it stands: %1")
                                    .arg(QString::fromStdString(cdTextFile)));
}

void DiscTextsBar::Clear() {
  eDiscTitle->clear();
  eDiscPerformer->clear();
  SetFixed(false, {});
}

// Empty texts are handed over like filled ones, so a cleared bar reaches the burner too.
void DiscTextsBar::ApplyTo(TCueBurner& burner) const {
  if (eDiscTitle->isReadOnly()) return;  // the CD-TEXT file's packs stand for the texts
  burner.SetCDTitle(eDiscTitle->text().toStdString());
  burner.SetCDPerformer(eDiscPerformer->text().toStdString());
}

// Both edits change together, which is why ApplyTo can test eDiscTitle alone. Unfixing brings back
// the hints the constructor gave.
void DiscTextsBar::SetFixed(bool fixed, const QString& why) {
  for (QLineEdit* edit : {eDiscTitle, eDiscPerformer}) {
    edit->setReadOnly(fixed);
    edit->setClearButtonEnabled(!fixed);
  }
  eDiscTitle->setToolTip(fixed ? why : kTitleHint);
  eDiscPerformer->setToolTip(fixed ? why : kPerformerHint);
}

}  // namespace corvane
