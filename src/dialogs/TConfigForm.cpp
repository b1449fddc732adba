/*
 * Builds the configuration dialog in code. The user name sits on top, the machine fields and
 * scales on the left, the link port with its device line on the right, and accept and cancel at
 * the bottom. FormShow reloads the settings file and fills the fields, and cbLinkPortChange keeps
 * the device line in step with the port text. btConfigSaveClick checks the numbers, writes the
 * settings record, saves the file and accepts. btLinClick opens at most one linearizer window at a
 * time.
 */
#include "dialogs/TConfigForm.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <array>

#include "config/PortNames.h"
#include "config/Settings.h"
#include "control/Entries.h"
#include "control/KeyFilters.h"
#include "dialogs/Pictures.h"
#include "dialogs/TLinForm.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Widgets.h"

namespace {
// A bold copy of the label's own font, used for the section titles.
QLabel* heading(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}
}  // namespace

TConfigForm::TConfigForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ConfigForm"));
  setWindowTitle(QStringLiteral("Острак  Конфигурация"));
  // Only title, system menu and close button: no maximize or minimize, and a fixed-size frame on
  // Windows.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  edUserName = new TEdit(QStringLiteral("edUserName"), QString(), 40, this);
  edMachineName = new TEdit(QStringLiteral("edMachineName"), QString(), 16, this);
  edSerNum = new TEdit(QStringLiteral("edSerNum"), QString(), 4, this);
  edFscale = new TEdit(QStringLiteral("edFscale"), QString(), 4, this);
  edLscale = new TEdit(QStringLiteral("edLscale"), QString(), 4, this);
  edUserName->setMinimumWidth(300);
  edMachineName->setMinimumWidth(160);
  for (TEdit* e : {edSerNum, edFscale, edLscale}) e->setFixedWidth(64);
  // Only the scale fields filter keys, through scaleKeyFilter; the serial number is checked only
  // on save.
  for (TEdit* e : {edFscale, edLscale}) e->onKeyPress = [this](TEdit* s, QChar& k) { edScaleKeyPress(s, k); };

  btConfigSave = new QPushButton(this);
  btConfigSave->setObjectName(QStringLiteral("btConfigSave"));
  btConfigSave->setIcon(dialogs::acceptPicture());
  btConfigSave->setToolTip(QStringLiteral("принять..."));
  // Enter presses save; the other buttons are kept from becoming default when they take the focus.
  btConfigSave->setDefault(true);
  btConfigExit = new QPushButton(this);
  btConfigExit->setObjectName(QStringLiteral("btConfigExit"));
  btConfigExit->setIcon(dialogs::cancelPicture());
  btConfigExit->setToolTip(QStringLiteral("отмена, выйти..."));
  btConfigExit->setAutoDefault(false);
  for (QPushButton* b : {btConfigSave, btConfigExit}) {
    b->setIconSize(QSize(24, 24));
    b->setFixedSize(64, 36);
  }

  cbLinkPort = new QComboBox(this);
  cbLinkPort->setObjectName(QStringLiteral("cbLinkPort"));
  // Editable, so a port name outside the three items can be typed, and it is saved as text.
  cbLinkPort->setEditable(true);
  cbLinkPort->addItems({QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3")});
  cbLinkPort->setMinimumWidth(110);
  lbPortDevice = new QLabel(this);
  lbPortDevice->setObjectName(QStringLiteral("lbPortDevice"));
  ComboBox2 = new QComboBox(this);
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  ComboBox2->addItems(
      {QStringLiteral("57600"), QStringLiteral("38400"), QStringLiteral("19200"), QStringLiteral("115200")});
  // The speed box is shown but disabled, and save never reads it.
  ComboBox2->setEnabled(false);
  ComboBox2->setMinimumWidth(110);
  btLin = new QPushButton(QStringLiteral("Линеаризатор"), this);
  btLin->setObjectName(QStringLiteral("btLin"));
  btLin->setAutoDefault(false);

  auto* user = new QFormLayout;
  user->addRow(heading(QStringLiteral("Данные о пользователе"), this));
  user->addRow(QStringLiteral("Пользователь "), edUserName);
  auto* machine = new QFormLayout;
  machine->addRow(heading(QStringLiteral("Данные о машине"), this));
  machine->addRow(QStringLiteral("Машина испытательная:"), edMachineName);
  machine->addRow(QStringLiteral("Заводской номер:"), edSerNum);
  machine->addRow(QStringLiteral("Шкала канала измерения силы, кН"), edFscale);
  machine->addRow(QStringLiteral("Шкала канала измерения перемещения, мм"), edLscale);
  auto* link = new QFormLayout;
  link->addRow(heading(QStringLiteral("Связь с ЗМТ"), this));
  link->addRow(QStringLiteral("Порт связи "), cbLinkPort);
  link->addRow(QString(), lbPortDevice);
  link->addRow(QStringLiteral("Скорость обмена "), ComboBox2);
  link->addRow(QString(), btLin);

  auto* columns = new QHBoxLayout;
  columns->addLayout(machine);
  columns->addSpacing(24);
  columns->addLayout(link);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btConfigSave);
  buttons->addWidget(btConfigExit);
  auto* top = new QVBoxLayout(this);
  top->addLayout(user);
  top->addSpacing(8);
  top->addLayout(columns);
  top->addLayout(buttons);
  // The dialog is held at its layout's size hint, so it cannot be resized.
  top->setSizeConstraint(QLayout::SetFixedSize);

  // Tab goes through the left column and the buttons before reaching the port controls.
  setTabOrder(edUserName, edMachineName);
  setTabOrder(edMachineName, edSerNum);
  setTabOrder(edSerNum, edFscale);
  setTabOrder(edFscale, edLscale);
  setTabOrder(edLscale, btConfigSave);
  setTabOrder(btConfigSave, btConfigExit);
  setTabOrder(btConfigExit, cbLinkPort);
  setTabOrder(cbLinkPort, ComboBox2);
  setTabOrder(ComboBox2, btLin);

  connect(btConfigSave, &QPushButton::clicked, this, &TConfigForm::btConfigSaveClick);
  connect(btConfigExit, &QPushButton::clicked, this, &TConfigForm::btConfigExitClick);
  connect(btLin, &QPushButton::clicked, this, &TConfigForm::btLinClick);
  connect(cbLinkPort, &QComboBox::currentTextChanged, this, &TConfigForm::cbLinkPortChange);
  // Fields are filled before adjustSize so the size takes their contents; the dialog is then
  // centered on the primary screen.
  FormShow();
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TConfigForm::FormShow() {
  // The dialog always starts from the file, not from the values in memory.
  LoadSettings();
  edUserName->setText(Settings.UserName);
  edMachineName->setText(Settings.MachineName);
  edSerNum->setText(QString::number(Settings.SerialNumber));
  edFscale->setText(QString::number(Settings.ForceScale));
  edLscale->setText(QString::number(Settings.LengthScale));
  // A positive number n selects item n − 1, so 2 picks COM2.
  const int n = comPortNumber(Settings.LinkPort);
  if (n > 0) {
    cbLinkPort->setCurrentIndex(n - 1);
  } else {
    // Another name shows "COM1" with no item chosen; accepting it so chooses COM1.
    cbLinkPort->setCurrentIndex(-1);
    cbLinkPort->setEditText(QStringLiteral("COM1"));
  }
  // Refreshes the device line even when the text did not change and no signal fired.
  cbLinkPortChange();
}

QString TConfigForm::portDeviceText(const QString& portName) {
  const int n = comPortNumber(portName);
  // Zero stands for a name that is not one of the three listed.
  if (n == 0) return QStringLiteral("устройство: нет (допустимы COM1, COM2, COM3)");
  const QString path = comDevicePath(n);
  // Only checks that the device path exists; the port is not opened.
  return QFileInfo::exists(path) ? QStringLiteral("устройство: %1").arg(path)
                                 : QStringLiteral("устройство: %1 (не найдено)").arg(path);
}

void TConfigForm::cbLinkPortChange() { lbPortDevice->setText(portDeviceText(cbLinkPort->currentText())); }

void TConfigForm::edScaleKeyPress(TEdit* edit, QChar& key) { key = scaleKeyFilter(edit->text(), key); }

void TConfigForm::btConfigSaveClick() {
  // Every number is read before anything is taken: a field that is not an integer
  // leaves the settings as they were and the dialog open on that field.
  int serial = 0, force = 0, length = 0;
  // Each pair points at one of the three locals, so one loop converts and stores all three.
  const std::array<std::pair<TEdit*, int*>, 3> numbers = {
      {{edSerNum, &serial}, {edFscale, &force}, {edLscale, &length}}};
  for (const auto& [edit, value] : numbers) {
    try {
      *value = strToIntChecked(edit->text());
    } catch (const EConvertError& e) {
      platform::showMessage(this, platform::BoxIcon::Error, QString(), e.message());
      edit->setFocus();
      return;
    }
  }
  Settings.UserName = edUserName->text();
  Settings.MachineName = edMachineName->text();
  Settings.SerialNumber = int16_t(serial);
  // A scale out of its range is put back to the one in force, and the rest is taken.
  if (force < 20 || force > 5000) {
    force = Settings.ForceScale;
    edFscale->setText(QString::number(force));
    platform::showMessage(this, platform::BoxIcon::Warning, QString(),
                          QStringLiteral("Ошибка: недопустимое значение шкалы нагрузки! "));
  }
  if (length < 10 || length > 2000) {
    length = Settings.LengthScale;
    edLscale->setText(QString::number(length));
    platform::showMessage(this, platform::BoxIcon::Warning, QString(),
                          QStringLiteral("Ошибка: недопустимое значение перемещения! "));
  }
  // Compared before the assignment, against the value in force.
  const bool forceScaleChanged = Settings.ForceScale != force;
  Settings.ForceScale = int16_t(force);
  Settings.LengthScale = int16_t(length);
  // Whatever text the box holds is saved, even a name with no device.
  Settings.LinkPort = cbLinkPort->currentText();
  // A failed save is reported, but the dialog still accepts, with the record already changed in
  // memory.
  if (!SaveSettings()) platform::showMessage(this, platform::BoxIcon::Error, QString(), lastSettingsError());
  // The linearizer's errors are newtons of the old full scale.
  if (forceScaleChanged && Settings.ForceLinEnable)
    platform::showMessage(this, platform::BoxIcon::Information, QString(),
                          QStringLiteral("Шкала изменена: проверьте значения линеаризатора"));
  accept();
}

void TConfigForm::btConfigExitClick() { reject(); }

void TConfigForm::btLinClick() {
  // The QPointer becomes null when the window closes and deletes itself, so a new one opens only
  // after that.
  if (linForm_) return;
  linForm_ = new TLinForm(this);
  linForm_->setAttribute(Qt::WA_DeleteOnClose);
  // Application-modal: the configuration dialog cannot be used while the linearizer is open.
  linForm_->setWindowModality(Qt::ApplicationModal);
  linForm_->show();
}
