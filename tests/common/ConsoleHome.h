// A folder of its own for a console under test: settings, results and exports land
// there (OSTRAK_HOME), so tests can run in parallel and leave nothing behind.
#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

class ConsoleHome {
 public:
  ConsoleHome() {
    previous_ = qgetenv("OSTRAK_HOME");
    qputenv("OSTRAK_HOME", dir_.path().toLocal8Bit());
  }
  ~ConsoleHome() {
    if (previous_.isEmpty())
      qunsetenv("OSTRAK_HOME");
    else
      qputenv("OSTRAK_HOME", previous_);
  }
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  QByteArray previous_;
};
