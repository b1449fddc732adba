// The link's cadence and the cost of decoding, with the user-interface thread
// kept busy. The console runs in-process against a scripted controller on a
// pseudo-terminal that notes when each request arrives; a timer burns CPU on
// the user-interface thread, whose event loop otherwise sleeps until something
// comes. Every hand-over the link thread posts to the press connection is timed
// where the application dispatches it; those that decoded a measurement reply
// (reply check, live state, recording, supervision, indication) give the decode
// cost. Prints figures; never passes or fails.
//
//   bench_link [seconds=20] [busy-ms=25] [every-ms=50]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>
#include <vector>

#include "../../tests/e2e/ScriptedController.h"
#include "TMainForm.h"
#include "app/ConsoleStart.h"
#include "link/PressConnection.h"
#include "platform/ui/Dialogs.h"

namespace {

// The application with the dispatch of the link's hand-overs timed: the link thread
// posts each one to the press connection and waits, so the time of its dispatch is
// what the user-interface thread spends on it.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    if (receiver != connection || event->type() != QEvent::MetaCall) return QApplication::notify(receiver, event);
    measured = false;
    QElapsedTimer t;
    t.start();
    const bool result = QApplication::notify(receiver, event);
    if (timing && measured) decodeNs.push_back(t.nsecsElapsed());
    return result;
  }

  const QObject* connection = nullptr;
  bool measured = false;  // the hand-over under way decoded a measurement
  bool timing = false;
  std::vector<qint64> decodeNs;
};

// Message boxes answered silently.
class QuietBoxes : public platform::IMessageBoxes {
 public:
  void show(const platform::MessageBoxRequest& r) override { std::fprintf(stderr, "box: %s\n", qPrintable(r.text)); }
  void beep(platform::Beep) override {}
  QString askSaveFile(const platform::FileDialogRequest&) override { return {}; }
  QString askOpenFile(const platform::FileDialogRequest&) override { return {}; }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

void burn(int ms) {
  QElapsedTimer t;
  t.start();
  volatile double x = 1;
  while (t.elapsed() < ms) x = x * 1.0000001 + 0.5;
}

// Lets the event loop run (and sleep when idle) for ms.
void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Phase {
  const char* name;
  int seconds;
  int busyMs;
};

void runPhase(TimedApplication& app, PressConnection& link, ScriptedController& press, const Phase& ph, int everyMs) {
  QTimer busy;
  if (ph.busyMs > 0) {
    busy.setInterval(everyMs);
    QObject::connect(&busy, &QTimer::timeout, [&] { burn(ph.busyMs); });
    busy.start();
  }
  app.decodeNs.clear();
  app.timing = true;
  const int from = press.requestCount();
  QElapsedTimer wall;
  wall.start();
  runFor(ph.seconds * 1000);
  const double seconds = double(wall.nsecsElapsed()) / 1e9;
  app.timing = false;
  busy.stop();

  const auto rs = press.requestsFrom(from);
  std::vector<double> gaps;
  for (qsizetype i = 1; i < rs.size(); ++i) gaps.push_back(double(rs[i].atNs - rs[i - 1].atNs) / 1e6);
  std::vector<double> dec;
  for (qint64 ns : app.decodeNs) dec.push_back(double(ns) / 1e3);
  const double ideal = seconds * 1000.0 / 50.0;

  std::printf("\n[%s] %.1f s, user-interface thread busy %d ms every %d ms\n", ph.name, seconds, ph.busyMs, everyMs);
  std::printf("  requests            %lld (ideal %.0f at one per 50 ms pass), ratio %.3f, %.2f per s\n",
              static_cast<long long>(rs.size()), ideal, double(rs.size()) / ideal, double(rs.size()) / seconds);
  std::printf("  request interval ms min %.2f  median %.2f  p95 %.2f  max %.2f\n",
              gaps.empty() ? 0 : *std::min_element(gaps.begin(), gaps.end()), percentile(gaps, 0.5),
              percentile(gaps, 0.95), gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end()));
  std::printf("  decodeFrame us      median %.1f  p95 %.1f  max %.1f  (%zu calls)\n", percentile(dec, 0.5),
              percentile(dec, 0.95), dec.empty() ? 0 : *std::max_element(dec.begin(), dec.end()), dec.size());
  std::printf("  link watchdog at end %d, frames refused %u\n", link.watchdog(), link.droppedFrames());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
  const int busyMs = argc > 2 ? std::max(0, atoi(argv[2])) : 25;
  const int everyMs = argc > 3 ? std::max(1, atoi(argv[3])) : 50;

  QTemporaryDir home;
  qputenv("OSTRAK_HOME", home.path().toLocal8Bit());
  QuietBoxes boxes;
  platform::setMessageBoxes(&boxes);

  ScriptedController press;
  if (!press.start()) {
    std::fprintf(stderr, "no pseudo-terminal\n");
    return 1;
  }
  // A loaded specimen with the press running, so decoding does its full work
  // (contact, deformation, recording with commits, indication).
  press.setMeasurement(5000, -20000, 0x01);
  const QByteArray missing = home.filePath("no-such-tty").toLocal8Bit();
  for (const char* var : {"OSTRAK_COM2", "OSTRAK_COM3"}) qputenv(var, missing);
  qputenv("OSTRAK_COM1", press.link().toLocal8Bit());

  std::unique_ptr<TMainForm> w(createConsole());
  PressConnection& link = w->connection();
  app.connection = &link;
  QObject::connect(&link, &PressConnection::measured, [&] { app.measured = true; });
  // Settle: the start-up control frame and a few polls.
  runFor(1000);

  std::printf("bench_link: console against a scripted controller on a pseudo-terminal\n");
  runPhase(app, link, press, Phase{"idle", std::max(1, seconds / 4), 0}, everyMs);
  runPhase(app, link, press, Phase{"busy", seconds, busyMs}, everyMs);

  w->close();
  w.reset();
  platform::setMessageBoxes(nullptr);
  return 0;
}
