// What the benchmarks share: the thread's CPU clock, the statistics they print, an event
// loop that sleeps while nothing happens, and an application that times the link's
// hand-overs where it dispatches them.
#pragma once

#include <time.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

// CPU time of the calling thread, in ms.
inline double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Nearest rank: the smallest sample with at least p of the samples at or below it.
inline double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0.0;
  const size_t rank = size_t(std::ceil(p * double(v.size())));
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

inline double median(const std::vector<double>& v) { return percentile(v, 0.5); }

// A named control of a window; a benchmark that cannot find it stops.
template <typename T>
T* control(QObject* window, const char* name) {
  T* c = window->findChild<T*>(QLatin1String(name));
  if (!c) {
    std::fprintf(stderr, "no control %s\n", name);
    std::exit(1);
  }
  return c;
}

// The console's application folder for a benchmark: OSTRAK_HOME, the settings file found at
// start (when ini is not empty), and COM1..COM3 on a device that is not there.
inline void useHome(const QString& home, const QByteArray& ini = QByteArray()) {
  qputenv("OSTRAK_HOME", home.toLocal8Bit());
  if (!ini.isEmpty()) {
    QFile f(QDir(home).filePath(QStringLiteral("OstrakPress.ini")));
    if (f.open(QIODevice::WriteOnly)) f.write(ini);
  }
  const QByteArray missing = QDir(home).filePath(QStringLiteral("no-such-tty")).toLocal8Bit();
  for (const char* var : {"OSTRAK_COM1", "OSTRAK_COM2", "OSTRAK_COM3"}) qputenv(var, missing);
}

// Lets the event loop run (and sleep when idle) for ms.
inline void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The application with the dispatch of the link's hand-overs to the press connection
// timed: the link thread posts each one and waits, so the time of its dispatch is what the
// user-interface thread spends on it. Those during which `measured` was set (a decoded
// measurement) are kept, in ns, while `timing` is on.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    if (receiver != connection || event->type() != QEvent::MetaCall) return QApplication::notify(receiver, event);
    measured = false;
    QElapsedTimer t;
    t.start();
    const bool result = QApplication::notify(receiver, event);
    if (timing && measured) frameNs.push_back(double(t.nsecsElapsed()));
    return result;
  }

  const QObject* connection = nullptr;
  bool measured = false;  // the hand-over under way decoded a measurement
  bool timing = false;
  std::vector<double> frameNs;
};

}  // namespace bench
