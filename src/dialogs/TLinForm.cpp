/*
 * Builds the force linearizer dialog, fills it from the settings record, checks the operator's
 * four errors and, only when all of them pass, writes them and the switch back into the record and
 * saves the settings file. The constructor lays out the switch, a group of four edits and OK and
 * Cancel, then calls FormShow to load the values. The switch's state drives showSwitch, which
 * enables the group or greys it out. Key presses in the edits go through linearizerKeyFilter, with
 * a digit limit set by the force scale. OK converts, range-checks and zero-checks the values, in
 * that order, before anything is stored.
 */
#include "dialogs/TLinForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstdint>

#include "config/Settings.h"
#include "control/Entries.h"
#include "control/KeyFilters.h"
#include "dialogs/Pictures.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Widgets.h"

TLinForm::TLinForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("LinForm"));
  setWindowTitle(QStringLiteral("Ostrak Devir Линеаризатор"));
  // The window has a fixed size, and its title bar keeps only the system menu and the close
  // button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  cbLinEn = new QCheckBox(QStringLiteral("Разрешить линеаризатор"), this);
  cbLinEn->setObjectName(QStringLiteral("cbLinEn"));
  gbLin = new QGroupBox(QStringLiteral(" Параметры лиеаризатора "), this);
  gbLin->setObjectName(QStringLiteral("gbLin"));
  auto* grid = new QGridLayout(gbLin);
  const std::array<QString, 4> labels = {
      QStringLiteral("Ошибка в точке 2%,       Ньютонов ="), QStringLiteral("Ошибка в точке 10%,     Ньютонов ="),
      QStringLiteral("Ошибка в точке 50%,     Ньютонов ="), QStringLiteral("Ошибка в точке 100%,    Ньютонов =")};
  std::array<TEdit**, 4> edits = {&edE1, &edE2, &edE3, &edE4};
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(labels[size_t(i)], gbLin);
    TEdit* e = new TEdit(QStringLiteral("edE%1").arg(i + 1), QStringLiteral("0"), 5, gbLin);
    e->setFixedWidth(64);
    // The values stay legible on silver while the switch is off.
    QPalette p = e->palette();
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(96, 96, 96));
    e->setPalette(p);
    // All four edits share this handler, which uses digitLimit_ as it stands when the key arrives.
    e->onKeyPress = [this](TEdit* s, QChar& k) { edErrorKeyPress(s, k); };
    label->setBuddy(e);
    grid->addWidget(label, i, 0);
    grid->addWidget(e, i, 1);
    *edits[size_t(i)] = e;
  }
  // Tab moves from edit to edit down the column.
  setTabOrder(edE1, edE2);
  setTabOrder(edE2, edE3);
  setTabOrder(edE3, edE4);

  btLinOK = new QPushButton(this);
  btLinOK->setObjectName(QStringLiteral("btLinOK"));
  btLinOK->setIcon(dialogs::acceptPicture());
  btLinCancel = new QPushButton(this);
  btLinCancel->setObjectName(QStringLiteral("btLinCancel"));
  btLinCancel->setIcon(dialogs::cancelPicture());
  for (QPushButton* b : {btLinOK, btLinCancel}) {
    b->setIconSize(QSize(24, 24));
    b->setFixedSize(64, 36);
    // No button becomes the default when it takes focus, so Enter in an edit presses neither OK
    // nor Cancel.
    b->setAutoDefault(false);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btLinOK);
  buttons->addWidget(btLinCancel);

  auto* top = new QVBoxLayout(this);
  top->addWidget(cbLinEn);
  top->addWidget(gbLin);
  top->addLayout(buttons);
  // The window takes exactly the size its contents need and cannot be resized.
  top->setSizeConstraint(QLayout::SetFixedSize);

  // clicked fires only when the operator clicks, not on setChecked, so FormShow calls showSwitch
  // itself.
  connect(cbLinEn, &QCheckBox::clicked, this, &TLinForm::cbLinEnClick);
  connect(btLinOK, &QPushButton::clicked, this, &TLinForm::btLinOKClick);
  connect(btLinCancel, &QPushButton::clicked, this, &TLinForm::btLinCancelClick);
  FormShow();
}

void TLinForm::FormShow() {
  // Example: a scale of 600 allows five digits, while exactly 500 allows four.
  digitLimit_ = Settings.ForceScale > 500 ? 5 : 4;
  cbLinEn->setChecked(Settings.ForceLinEnable);
  const std::array<TEdit*, 4> edits = {edE1, edE2, edE3, edE4};
  for (size_t i = 0; i < edits.size(); ++i) edits[i]->setText(QString::number(Settings.ForceLin[i]));
  showSwitch();
}

void TLinForm::showSwitch() {
  const bool on = cbLinEn->isChecked();
  gbLin->setEnabled(on);
  for (TEdit* e : {edE1, edE2, edE3, edE4}) e->setColor(on ? colors::white : colors::silver);
}

void TLinForm::cbLinEnClick() { showSwitch(); }

void TLinForm::edErrorKeyPress(TEdit* edit, QChar& key) {
  // Take leaves the key as typed; DropAndClear empties the field and then discards the key as Drop
  // does, by setting it to QChar(0).
  switch (linearizerKeyFilter(edit->text(), key, digitLimit_)) {
    case LinKey::Take:
      return;
    case LinKey::DropAndClear:
      edit->clear();
      [[fallthrough]];
    case LinKey::Drop:
      key = QChar(0);
      return;
  }
}

void TLinForm::btLinOKClick() {
  const std::array<TEdit*, 4> edits = {edE1, edE2, edE3, edE4};
  std::array<int, 4> e{};
  try {
    // The first field that does not convert shows its message and ends the check; nothing is
    // stored.
    for (size_t i = 0; i < edits.size(); ++i) e[i] = strToIntChecked(edits[i]->text());
  } catch (const EConvertError& error) {
    platform::showMessage(this, platform::BoxIcon::Error, QString(), error.message());
    return;
  }
  // The bounds in newtons: half a per cent of full scale at 2 and 10 %, one at 50 %,
  // two at 100 %; a value on its bound passes. The settings keep each error in 16 bits,
  // so above about 1600 kN a bound is also the largest error they can hold.
  const int fullScale = int(Settings.ForceScale) * 1000;
  const auto bound = [](int newtons) { return std::min(newtons, int(INT16_MAX)); };
  // Example: a scale of 100 gives 100000 N, so the bounds are 500, 500, 1000 and 2000 N, and both
  // 2000 and -2000 pass at 100 %.
  const std::array<int, 4> bounds = {bound(fullScale / 200), bound(fullScale / 200), bound(fullScale / 100),
                                     bound(fullScale / 50)};
  const std::array<QString, 4> points = {QStringLiteral("2%"), QStringLiteral("10%"), QStringLiteral("50%"),
                                         QStringLiteral("100%")};
  bool failed = false;
  // Each field out of range gets its own warning and takes the focus in turn, so the last one
  // reported keeps it unless a zero check below takes it.
  for (size_t i = 0; i < edits.size(); ++i) {
    if (e[i] > bounds[i] || e[i] < -bounds[i]) {
      platform::showMessage(this, platform::BoxIcon::Warning, QString(),
                            QStringLiteral("Ошибка: значение ошибки в точке %1 больше допустимой ! ").arg(points[i]));
      edits[i]->setFocus();
      failed = true;
    }
  }
  // A zero error would make its segment flat: refused even with the linearizer off.
  bool zero = false;
  for (size_t i = 0; i < edits.size(); ++i) {
    if (e[i] == 0) {
      platform::showMessage(this, platform::BoxIcon::Warning, QString(),
                            QStringLiteral("Ошибка: значение в точке %1 равно нулю! ").arg(points[i]));
      edits[i]->setFocus();
      failed = zero = true;
    }
  }
  // The advice is shown once, after all the zero warnings.
  if (zero)
    platform::showMessage(
        this, platform::BoxIcon::Information, QString(),
        QStringLiteral("Рекомендация: вместо нулевой ошибки введите малую величину ( от 1 до 10 ). "));
  // On any failure the dialog stays open and the record is left unchanged.
  if (failed) return;

  // Each value has passed a bound no larger than INT16_MAX, so the cast keeps it as entered.
  for (size_t i = 0; i < edits.size(); ++i) Settings.ForceLin[i] = int16_t(e[i]);
  Settings.ForceLinEnable = cbLinEn->isChecked();
  // A failed save is reported, but the record already holds the new values and the dialog still
  // closes as accepted.
  if (!SaveSettings()) platform::showMessage(this, platform::BoxIcon::Error, QString(), lastSettingsError());
  accept();
}

// Cancel leaves the settings record as it was, since only OK writes to it.
void TLinForm::btLinCancelClick() { reject(); }
