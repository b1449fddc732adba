// A folder of its own for a console under test: settings, results and exports land
// there (OSTRAK_HOME), so tests can run in parallel and leave nothing behind.
#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

class ConsoleHome {
 public:
  // path: a folder the test keeps (another console's, after it ended); empty: a fresh one.
  explicit ConsoleHome(const QString& path = QString()) : given_(path) {
    previous_ = qgetenv("OSTRAK_HOME");
    qputenv("OSTRAK_HOME", this->path().toLocal8Bit());
  }
  ~ConsoleHome() {
    if (previous_.isEmpty())
      qunsetenv("OSTRAK_HOME");
    else
      qputenv("OSTRAK_HOME", previous_);
  }
  QString path() const { return given_.isEmpty() ? dir_.path() : given_; }
  QString file(const QString& name) const { return path() + QLatin1Char('/') + name; }

 private:
  QString given_;
  QTemporaryDir dir_;
  QByteArray previous_;
};
