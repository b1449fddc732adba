// One console built in-process for a test, the way the process entry builds it
// (createConsole): a home folder of its own, its message boxes and file dialogs answered
// by the test, the journal window beside it.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "ConsoleHome.h"
#include "TMainForm.h"
#include "TestBoxes.h"
#include "TestUtil.h"
#include "app/ConsoleStart.h"
#include "app/TnoteForm.h"
#include "link/PressConnection.h"
#include "link/TTickTimer.h"

// Settings for tests of the operator's own "Сохранить": no automatic save at a test's end.
inline const QByteArray kManualSave = QByteArrayLiteral("[RESULTS]\nAUTOSAVE=0\n");
// The recovery file a recorded test leaves in "DBCustom" until it is saved.
inline const QString kRecoveryFile = QStringLiteral("recovery.zqd");

struct TestConsole {
  ConsoleHome home;
  TestBoxes boxes;
  std::unique_ptr<TMainForm> form;

  // com1: the device behind "COM1"; empty: a missing device (its port-error message is
  // taken and dropped) and the tick timer stopped, so the test drives the tick itself.
  // ini: the settings file found at start, when not null. homePath: the application folder
  // to start in (a fresh one when empty).
  explicit TestConsole(const QString& com1 = QString(), const QByteArray& ini = QByteArray(),
                       const QString& homePath = QString(), QList<bool> answers = {})
      : home(homePath) {
    boxes.askAnswers = std::move(answers);
    if (!ini.isNull()) {
      QFile f(home.file(QStringLiteral("OstrakPress.ini")));
      if (f.open(QIODevice::WriteOnly)) f.write(ini);
    }
    const QByteArray missing = home.file(QStringLiteral("no-such-tty")).toLocal8Bit();
    for (const char* var : {"OSTRAK_COM1", "OSTRAK_COM2", "OSTRAK_COM3"}) qputenv(var, missing);
    if (!com1.isEmpty()) qputenv("OSTRAK_COM1", com1.toLocal8Bit());
    form.reset(createConsole());
    if (com1.isEmpty()) {
      form->tickTimer()->SetEnable(false);  // no tick runs from here on
      boxes.clear();
    }
  }
  ~TestConsole() {
    if (form && !form->closed()) {
      form->close();
      waitFor([&] { return form->closed(); }, 2000);
    }
    form.reset();
  }
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  TMainForm* operator->() const { return form.get(); }
  // A control of the window by its object name.
  template <typename T = QWidget>
  T* ctl(const char* name) const {
    T* c = form->findChild<T*>(QLatin1String(name));
    if (!c) qFatal("no control %s", name);
    return c;
  }
  QAbstractButton* button(const char* name) const { return ctl<QAbstractButton>(name); }
  TestController& controller() const { return form->controller(); }
  PressConnection& connection() const { return form->connection(); }
  TMeasurementState& meas() const { return form->connection().measurement(); }

  // "Принять" of the load-to program by force, as the operator sets it up.
  void acceptLoadKn(const QString& target = QStringLiteral("100"), const QString& speed = QStringLiteral("5"),
                    const QString& minutes = QStringLiteral("0")) const {
    button("btFREEsimple")->click();
    ctl<QComboBox>("cbSelPar")->setCurrentIndex(0);
    ctl<QLineEdit>("edFreeSimpleSetForce")->setText(target);
    ctl<QLineEdit>("edFreeSimpleSetSpeed")->setText(speed);
    ctl<QLineEdit>("edFreeSimpleTime")->setText(minutes);
    button("btFREEnew")->click();
  }
  TnoteForm* journal() const { return form->journal(); }
};
