// The console window under a full record (32767 points in each series):
//  - replot time of each plot view at the window's chart size;
//  - cost of one measurement frame on the user-interface thread, the whole path: a real
//    12-byte reply frame through the press connection's decoding (reply check, frame
//    clock, live state), the test controller's recording with a commit, supervision,
//    the window's indication with ranging, and the replot it queues;
//  - share of the user-interface thread taken by 20 frames a second (with the 100 ms tick
//    running as in operation): thread CPU time over wall time.
// The test is set up as the operator does it: a load-to program chosen and accepted on
// the window's controls, the pump on, "Старт". Frames come 50 ms apart from a timer while
// the event loop sleeps in between.
// Prints figures; goal: a replot under 10 ms, under a quarter of the thread at 20 frames/s.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "TMainForm.h"
#include "app/ConsoleStart.h"
#include "chart/TChart.h"
#include "config/Settings.h"
#include "link/Frame.h"
#include "link/PressConnection.h"
#include "link/TTickTimer.h"
#include "platform/ui/Dialogs.h"

namespace {

class SilentBoxes : public platform::IMessageBoxes {
 public:
  void show(const platform::MessageBoxRequest&) override {}
  void beep(platform::Beep) override {}
};

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void put16(uint8_t* p, int v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t((v >> 8) & 0xFF);
}

// Lets the event loop run (and sleep when idle) for ms.
void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

template <typename T>
T* control(TMainForm* f, const char* name) {
  T* c = f->findChild<T*>(QLatin1String(name));
  if (!c) {
    std::fprintf(stderr, "bench_console: no control %s\n", name);
    std::exit(1);
  }
  return c;
}

// The controller's measurement replies of a cube loaded at 5 kN/s, running, each a real
// frame handed to the press connection as the link delivers it.
struct FrameFeeder {
  PressConnection& link;
  int n = 0;
  void frame() {
    ++n;
    uint8_t payload[12] = {};
    const double force = 1000.0 + 0.25 * n;  // kN, 20 frames a second
    put16(payload + 0, int(force / Settings.ForceScale * kForceFullScaleCounts));
    put16(payload + 4, -20000 + n);  // the platen moves one count a frame
    payload[8] = 0x01;               // running
    uint8_t out[ostrak::kFrameHeaderSize + ostrak::kMaxPayload + 2];
    const size_t length = ostrak::buildFrame(out, ostrak::CmdPoll, 0, payload, 12);
    link.decodeReceived(out, length);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QTemporaryDir home;
  qputenv("OSTRAK_HOME", home.path().toLocal8Bit());
  {
    // A large press: forces up to 2500 kN.
    QFile ini(home.filePath("OstrakPress.ini"));
    if (ini.open(QIODevice::WriteOnly)) ini.write("[USER]\r\nFORCE_SCALE=2500\r\n");
  }
  const QByteArray missing = home.filePath("no-such-tty").toLocal8Bit();
  for (const char* var : {"OSTRAK_COM1", "OSTRAK_COM2", "OSTRAK_COM3"}) qputenv(var, missing);
  SilentBoxes boxes;
  platform::setMessageBoxes(&boxes);

  std::unique_ptr<TMainForm> f(createConsole());
  runFor(300);  // a few ticks at the initial position set the panels up
  f->tickTimer()->SetEnable(false);
  TChart* chart = control<TChart>(f.get(), "chrtSignTraces");
  TPointSeries* srsRed = control<TPointSeries>(f.get(), "srsRed");
  TPointSeries* srsFT = control<TPointSeries>(f.get(), "srsFT");
  TPointSeries* srsLT = control<TPointSeries>(f.get(), "srsLT");
  const int n = TTestRecord::kMaxSamples;

  // 1. Replot of each view. A full record: a cube loaded to about 1500 kN, deformation
  // up to 12 mm, 50 ms apart.
  for (int i = 0; i < n; ++i) {
    const double t = i * 0.05;
    const double force = 1500.0 * (1 - std::exp(-t / 500.0)) + 3.0 * std::sin(i * 0.7);
    const double deform = 12.0 * t / (n * 0.05) + 0.01 * std::cos(i * 1.3);
    srsRed->add(deform, force, QString(), colors::red);
    srsFT->add(t, force, QString(), colors::blue);
    srsLT->add(t, deform, QString(), colors::darkGreen);
  }
  QCoreApplication::processEvents();
  std::printf("bench_console: %d points per series, chart %dx%d\n", srsFT->count(), chart->width(), chart->height());
  struct View {
    const char* name;
    const char* button;
  };
  for (const View& v : {View{"F(t)", "btFT"}, View{"L(t)", "btET"}, View{"F(L)", "btFE"}}) {
    control<QAbstractButton>(f.get(), v.button)->click();
    QCoreApplication::processEvents();
    std::vector<double> ms;
    for (int i = 0; i < 21; ++i) {
      QElapsedTimer t;
      t.start();
      chart->replotNow();
      ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("  replot %-5s median %6.2f ms  max %6.2f ms\n", v.name, median(ms),
                *std::max_element(ms.begin(), ms.end()));
  }

  // 2. The operator's test: load to 2500 kN by force at 5 kN/s, no hold; the pump, "Старт".
  f->tickTimer()->SetEnable(true);
  auto* quantity = control<QComboBox>(f.get(), "cbSelPar");
  quantity->setCurrentIndex(0);
  emit quantity->activated(0);
  control<QLineEdit>(f.get(), "edFreeSimpleSetForce")->setText(QStringLiteral("2500"));
  control<QLineEdit>(f.get(), "edFreeSimpleTime")->setText(QStringLiteral("0"));
  control<QAbstractButton>(f.get(), "btFREEnew")->click();
  control<QAbstractButton>(f.get(), "btPUMP")->click();
  runFor(200);
  control<QAbstractButton>(f.get(), "btPlay")->click();
  // The press loads for 3 s: the contact is taken, the recording runs and the test's
  // seconds pass the two after which the supervision watches the run.
  const TestController& ctl = f->controller();
  FrameFeeder feeder{f->connection()};
  QTimer frames;
  frames.setTimerType(Qt::PreciseTimer);
  QObject::connect(&frames, &QTimer::timeout, [&] { feeder.frame(); });
  frames.start(50);
  runFor(3000);
  frames.stop();
  f->tickTimer()->SetEnable(false);
  if (!ctl.testRunning() || ctl.runButton() != RunButton::Start || !ctl.recording() || ctl.testSeconds() < 2) {
    std::fprintf(stderr, "bench_console: the test is not running as set up (running %d, recording %d, %d s)\n",
                 int(ctl.testRunning()), int(ctl.recording()), int(ctl.testSeconds()));
    return 1;
  }
  const int committedAtFill = ctl.record().sampleCount;

  // The series hold the test so far as a full record would: 32767 points each, ending at
  // the latest, so that the frames below add theirs at the end as a running test does.
  const double tNow = srsFT->maxX(), fNow = srsFT->maxY(), dNow = srsRed->maxX();
  for (TPointSeries* s : {srsRed, srsFT, srsLT}) s->clear();
  for (int i = 0; i < n; ++i) {
    const double share = double(i) / n;
    const double force = fNow * share + 3.0 * std::sin(i * 0.7);
    srsRed->add(dNow * share, force, QString(), colors::red);
    srsFT->add(tNow * share, force, QString(), colors::blue);
    srsLT->add(tNow * share, dNow * share, QString(), colors::darkGreen);
  }
  control<QAbstractButton>(f.get(), "btFT")->click();
  runFor(200);
  std::printf("  test under way: %d s, %d samples committed; series refilled to %d points up to %.2f s\n",
              int(ctl.testSeconds()), committedAtFill, srsFT->count(), tNow);

  // One frame every 50 ms, the tick stopped: each frame's decoding, and the replot it
  // queued (drawn before the next frame) added to it.
  double replotNs = 0;
  int replots = 0;
  double slotReplotNs = 0;
  QElapsedTimer replotClock;
  QObject::connect(chart, &QCustomPlot::beforeReplot, [&] { replotClock.start(); });
  QObject::connect(chart, &QCustomPlot::afterReplot, [&] {
    const double ns = double(replotClock.nsecsElapsed());
    replotNs += ns;
    slotReplotNs += ns;
    ++replots;
  });
  std::vector<double> decodeMs, totalMs;
  double previousDecodeNs = -1;
  {
    QEventLoop loop;
    QObject::disconnect(&frames, nullptr, nullptr, nullptr);
    QObject::connect(&frames, &QTimer::timeout, [&] {
      if (previousDecodeNs >= 0) totalMs.push_back((previousDecodeNs + slotReplotNs) / 1e6);
      if (decodeMs.size() == 200) {
        loop.quit();
        return;
      }
      slotReplotNs = 0;
      QElapsedTimer t;
      t.start();
      feeder.frame();
      previousDecodeNs = double(t.nsecsElapsed());
      decodeMs.push_back(previousDecodeNs / 1e6);
    });
    frames.start(50);
    loop.exec();
    frames.stop();
  }
  std::printf("  one frame (decode, record, supervise, indicate): median %6.3f ms  p95 %6.3f ms\n", median(decodeMs),
              percentile(decodeMs, 0.95));
  std::printf("  one frame with its queued replot:               median %6.2f ms  p95 %6.2f ms  (%d replots)\n",
              median(totalMs), percentile(totalMs, 0.95), replots);

  // 3. 20 frames a second for 10 s with the tick running: the thread's busy share.
  f->tickTimer()->SetEnable(true);
  QObject::disconnect(&frames, nullptr, nullptr, nullptr);
  QObject::connect(&frames, &QTimer::timeout, [&] { feeder.frame(); });
  replotNs = 0;
  replots = 0;
  const int framesBefore = feeder.n;
  const double cpu0 = threadCpuMs();
  QElapsedTimer wall;
  wall.start();
  frames.start(50);
  runFor(10000);
  frames.stop();
  const double wallMs = double(wall.elapsed());
  const double cpuMs = threadCpuMs() - cpu0;
  std::printf(
      "  20 frames/s for %.1f s: %d frames, %d replots (%.2f ms each), UI thread busy %.1f %% "
      "(thread CPU %.0f ms)\n",
      wallMs / 1000, feeder.n - framesBefore, replots, replots ? replotNs / replots / 1e6 : 0.0, 100.0 * cpuMs / wallMs,
      cpuMs);
  if (!ctl.testRunning() || ctl.runButton() != RunButton::Start)
    std::printf("  (the test did not stay running: the figures are not those of a running test)\n");

  f->close();
  f.reset();
  platform::setMessageBoxes(nullptr);
  return 0;
}
