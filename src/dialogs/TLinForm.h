// The force linearizer dialog: the four errors of the force sensor, in newtons at 2, 10,
// 50 and 100 % of full scale, and the switch that puts the correction into decoding.
// Opened from the configuration dialog; it reads and stores the settings record and
// saves the settings file when every check passes.
#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPushButton;
class TEdit;

class TLinForm : public QDialog {
  Q_OBJECT

 public:
  explicit TLinForm(QWidget* parent = nullptr);
  // Digits an error may have: 5 when the force scale is above 500 kN, else 4.
  int digitLimit() const { return digitLimit_; }

 private:
  void FormShow();
  void cbLinEnClick();
  void edErrorKeyPress(TEdit* edit, QChar& key);
  void btLinOKClick();
  void btLinCancelClick();
  // The group enabled and the edits white while the switch is on; silver otherwise.
  void showSwitch();

  int digitLimit_ = 4;
  QCheckBox* cbLinEn = nullptr;
  QGroupBox* gbLin = nullptr;
  TEdit *edE1 = nullptr, *edE2 = nullptr, *edE3 = nullptr, *edE4 = nullptr;
  QPushButton *btLinOK = nullptr, *btLinCancel = nullptr;
};
