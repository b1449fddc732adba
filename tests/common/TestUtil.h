// Small helpers shared by the window and process tests.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

// Waits, letting events run, until cond holds or timeoutMs has passed.
template <typename Cond>
bool waitFor(Cond cond, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > timeoutMs) return false;
    QTest::qWait(10);
  }
  return true;
}

// The whole content of a file, empty when it cannot be read.
// Writes bytes as the whole content of a file (not through the console's writer).
inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
