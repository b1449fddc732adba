// The configuration dialog: who works with the press, which machine it is, the full
// scales of the force and displacement channels and the serial port of the controller
// link. It starts from the settings file's current content (reloaded on opening) and,
// when accepted, stores the values in the settings record and saves the file. What the
// main window does afterwards (the manual speed, the port) is its caller's.
#pragma once

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QPushButton;
class TEdit;
#include "dialogs/TLinForm.h"

class TConfigForm : public QDialog {
  Q_OBJECT

 public:
  explicit TConfigForm(QWidget* parent = nullptr);
  // The linearizer dialog while it is open (tests).
  TLinForm* linearizer() const { return linForm_; }
  // What the port box's name means on this computer, as shown under the box.
  static QString portDeviceText(const QString& portName);

 private:
  void FormShow();
  void edScaleKeyPress(TEdit* edit, QChar& key);
  void btConfigSaveClick();
  void btConfigExitClick();
  void btLinClick();
  void cbLinkPortChange();

  TEdit *edUserName = nullptr, *edMachineName = nullptr, *edSerNum = nullptr, *edFscale = nullptr, *edLscale = nullptr;
  QPushButton *btConfigSave = nullptr, *btConfigExit = nullptr, *btLin = nullptr;
  QComboBox *cbLinkPort = nullptr, *ComboBox2 = nullptr;
  QLabel* lbPortDevice = nullptr;
  QPointer<TLinForm> linForm_;
};
