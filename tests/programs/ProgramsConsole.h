// A console window built in-process for the test-program tests: a home of its own, its
// message boxes answered by the test, the journal window beside it.
#pragma once

#include "TestUtil.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <memory>

#include "ConsoleHome.h"
#include "TMainForm.h"
#include "TTickTimer.h"
#include "TestBoxes.h"
#include "TnoteForm.h"

// A main window whose decoding can be watched frame by frame: after each decoded reply
// the test's hook sees the state the supervision and the indication left.
class WatchedForm : public TMainForm {
 public:
  std::function<void()> afterDecode;
  void decodeFrame() override {
    TMainForm::decodeFrame();
    if (afterDecode) afterDecode();
  }
};

struct Console {
  ConsoleHome home;
  TestBoxes boxes;
  std::unique_ptr<WatchedForm> form;

  ~Console() {
    if (!form) return;
    form->afterDecode = nullptr;
    if (!form->closed()) form->close();
    delete form->noteForm;
    form->noteForm = nullptr;
    ::noteForm = nullptr;
    form.reset();
  }
};

// com1 empty: "COM1" is a missing device (its port-error message is taken and dropped)
// and the tick timer is stopped, so the test drives the tick itself.
inline std::unique_ptr<Console> startConsole(const QString& com1 = QString()) {
  auto c = std::make_unique<Console>();
  const QByteArray missing = c->home.file(QStringLiteral("no-such-tty")).toLocal8Bit();
  for (const char* var : {"OSTRAK_COM1", "OSTRAK_COM2", "OSTRAK_COM3"}) qputenv(var, missing);
  if (!com1.isEmpty()) qputenv("OSTRAK_COM1", com1.toLocal8Bit());
  c->form = std::make_unique<WatchedForm>();
  MainForm = c->form.get();
  c->form->FormCreate();
  c->form->noteForm = new TnoteForm(c->form.get());
  ::noteForm = c->form->noteForm;
  c->form->show();
  if (com1.isEmpty()) {
    c->form->tickTimer()->SetEnable(false);
    QTest::qWait(250);  // a tick already handed over finishes here
  }
  c->boxes.clear();
  return c;
}

