// ostrak-screenshot OUT.png [WAIT_MS]: builds the console in-process, lets it run for
// WAIT_MS (default 1500) and saves a picture of the main window. Runs headless with
// QT_QPA_PLATFORM=offscreen; talks to whatever COM1 points at (OSTRAK_COM1).
#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "TMainForm.h"
#include "app/ConsoleStart.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [WAIT_MS]\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  setUpApplication();  // as the process sets it up: locale, font, icon, Qt in Russian
  const int waitMs = argc > 2 ? std::atoi(argv[2]) : 1500;
  std::unique_ptr<TMainForm> form(createConsole());
  QEventLoop wait;
  QTimer::singleShot(waitMs, &wait, &QEventLoop::quit);
  wait.exec();
  const bool ok = form->grab().save(QString::fromLocal8Bit(argv[1]));
  std::printf("%s %dx%d\n", ok ? "saved" : "FAILED", form->width(), form->height());
  form->close();
  return ok ? 0 : 1;
}
