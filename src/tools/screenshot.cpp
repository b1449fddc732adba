// ostrak-screenshot OUT.png [WAIT_MS] [ITEM...]: builds the console in-process, lets it run
// for WAIT_MS (default 1500) and saves a picture of the main window. Each ITEM, the object
// name of a menu item ("menuConfig", "menuControl", "menuAbout") or of a button of the
// dialog then open ("btLin"), is chosen in turn, a second apart; the picture is then of
// the dialog on top. Runs headless with QT_QPA_PLATFORM=offscreen; talks to whatever COM1
// points at (OSTRAK_COM1).
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "TMainForm.h"
#include "app/ConsoleStart.h"

namespace {
void waitMs(int ms) {
  QEventLoop wait;
  QTimer::singleShot(ms, &wait, &QEventLoop::quit);
  wait.exec();
}

// The dialog shown last (the one on top), or nullptr.
QWidget* topDialog() {
  QWidget* top = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QDialog*>(w) && w->isVisible()) top = w;
  if (QWidget* modal = QApplication::activeModalWidget()) top = modal;
  return top;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [WAIT_MS] [ITEM...]\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  setUpApplication();  // as the process sets it up: locale, font, icon, Qt in Russian
  const int wait = argc > 2 ? std::atoi(argv[2]) : 1500;
  std::unique_ptr<TMainForm> form(createConsole());
  waitMs(wait);
  QWidget* shown = form.get();
  for (int i = 3; i < argc; ++i) {
    const QString name = QString::fromLocal8Bit(argv[i]);
    QWidget* dialog = topDialog();
    if (auto* item = form->findChild<QAction*>(name)) {
      item->trigger();
    } else if (auto* button = dialog ? dialog->findChild<QAbstractButton*>(name) : nullptr) {
      button->click();
    } else {
      std::fprintf(stderr, "no item or button %s\n", argv[i]);
      return 2;
    }
    waitMs(1000);
    if (QWidget* d = topDialog()) shown = d;
  }
  const bool ok = shown->grab().save(QString::fromLocal8Bit(argv[1]));
  std::printf("%s %dx%d\n", ok ? "saved" : "FAILED", shown->width(), shown->height());
  form->close();
  return ok ? 0 : 1;
}
