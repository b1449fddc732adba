// The console window with a full test record (32767 committed points in each series):
//  - replot time of each plot view at the window's chart size;
//  - cost of one measurement frame on the user-interface thread: the decoding steps
//    (gap, measurement), recording with a commit, supervision, indication with ranging,
//    and the replot it queues;
//  - share of the user-interface thread taken by 20 frames a second (with the 100 ms tick
//    running as in operation): thread CPU time over wall time.
// Prints figures; goal: a replot under 10 ms, under a quarter of the thread at 20 frames/s.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/ui/Dialogs.h"
#include "config/Settings.h"
#include "chart/TChart.h"
#include "TMainForm.h"
#include "link/TTickTimer.h"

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

// One measurement frame as decoding handles a poll reply, then the event loop pass that
// draws the replot it queued.
struct FrameFeeder {
  TMainForm* f;
  int n = 0;
  void frame() {
    ++n;
    uint8_t payload[12] = {};
    const double force = 1400.0 + 50.0 * std::sin(n * 0.01);  // kN
    put16(payload + 0, int(force / Settings.ForceScale * 26214));
    put16(payload + 4, -20000 + (n % 1000));
    payload[8] = 0x01;  // running
    applyFrameGap(f->meas, 50);
    applyMeasurement(f->meas, payload, Settings.ForceScale, Settings.LengthScale, nullptr);
    f->record.commitStep = 0;  // the worst case: every frame a new sample and three new points
    f->recordFrame();
    if (f->testAccepted) f->superviseTest();
    f->refreshIndication();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QTemporaryDir home;
  qputenv("OSTRAK_HOME", home.path().toLocal8Bit());
  const QByteArray missing = home.filePath("no-such-tty").toLocal8Bit();
  for (const char* var : {"OSTRAK_COM1", "OSTRAK_COM2", "OSTRAK_COM3"}) qputenv(var, missing);
  SilentBoxes boxes;
  platform::setMessageBoxes(&boxes);

  auto* f = new TMainForm;
  MainForm = f;
  f->show();
  f->tickTimer()->SetEnable(false);
  Settings.ForceScale = 2500;  // a large press: forces up to 1500 kN
  QCoreApplication::processEvents();

  // A full record: a cube loaded to about 1500 kN, deformation up to 12 mm, 50 ms apart.
  const int n = TTestRecord::kMaxSamples;
  for (int i = 0; i < n; ++i) {
    const double t = i * 0.05;
    const double force = 1500.0 * (1 - std::exp(-t / 500.0)) + 3.0 * std::sin(i * 0.7);
    const double deform = 12.0 * t / (n * 0.05) + 0.01 * std::cos(i * 1.3);
    f->srsRed->add(deform, force, QString(), colors::red);
    f->srsFT->add(t, force, QString(), colors::blue);
    f->srsLT->add(t, deform, QString(), colors::darkGreen);
    f->record.forceN[i] = int32_t(force * 1000);
    f->record.deformUm[i] = int32_t(deform * 1000);
    f->record.timeMs[i] = uint32_t(i * 50);
  }
  QCoreApplication::processEvents();
  std::printf("bench_console: %d points per series, chart %dx%d\n", f->srsFT->count(), f->chrtSignTraces->width(),
              f->chrtSignTraces->height());

  // 1. Replot of each view.
  struct View {
    const char* name;
    void (TMainForm::*click)();
  };
  for (const View& v : {View{"F(t)", &TMainForm::btFTClick}, View{"L(t)", &TMainForm::btETClick},
                         View{"F(L)", &TMainForm::btFEClick}}) {
    (f->*v.click)();
    QCoreApplication::processEvents();
    std::vector<double> ms;
    for (int i = 0; i < 21; ++i) {
      QElapsedTimer t;
      t.start();
      f->chrtSignTraces->replotNow();
      ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("  replot %-5s median %6.2f ms  max %6.2f ms\n", v.name, median(ms),
                *std::max_element(ms.begin(), ms.end()));
  }

  // 2. One frame: a recording test in the F(t) view, a commit per frame, ranging on.
  f->btFTClick();
  f->testAccepted = f->TestRunning = true;
  f->progLoad = true;
  f->loadQuantity = 1;
  f->targetValue = 2500;
  f->recording = true;
  f->meas.contactLatched = true;
  f->meas.elapsedMs = uint32_t(n) * 50;
  f->record.sampleCount = n - 2000;  // room for the frames below to commit
  f->record.forceMax = 1500;
  f->testSeconds = 100;
  QCoreApplication::processEvents();
  FrameFeeder feeder{f};
  double replotNs = 0;
  int replots = 0;
  QElapsedTimer replotClock;
  QObject::connect(f->chrtSignTraces, &QCustomPlot::beforeReplot, [&] { replotClock.start(); });
  QObject::connect(f->chrtSignTraces, &QCustomPlot::afterReplot, [&] {
    replotNs += double(replotClock.nsecsElapsed());
    ++replots;
  });
  std::vector<double> decodeMs, totalMs;
  for (int i = 0; i < 200; ++i) {
    QElapsedTimer t;
    t.start();
    feeder.frame();
    decodeMs.push_back(t.nsecsElapsed() / 1e6);
    QCoreApplication::processEvents();  // the queued replot and the paint
    totalMs.push_back(t.nsecsElapsed() / 1e6);
  }
  std::printf("  one frame (decode, record, supervise, indicate): median %6.3f ms  p95 %6.3f ms\n",
              median(decodeMs), percentile(decodeMs, 0.95));
  std::printf("  one frame with its queued replot:               median %6.2f ms  p95 %6.2f ms  (%d replots)\n",
              median(totalMs), percentile(totalMs, 0.95), replots);

  // 3. 20 frames a second for 10 s with the tick running: the thread's busy share.
  f->tickTimer()->SetEnable(true);
  QTimer frames;
  frames.setTimerType(Qt::PreciseTimer);
  QObject::connect(&frames, &QTimer::timeout, [&] { feeder.frame(); });
  replotNs = 0;
  replots = 0;
  const int framesBefore = feeder.n;
  const double cpu0 = threadCpuMs();
  QElapsedTimer wall;
  wall.start();
  frames.start(50);
  QEventLoop loop;
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  frames.stop();
  const double wallMs = double(wall.elapsed());
  const double cpuMs = threadCpuMs() - cpu0;
  std::printf("  20 frames/s for %.1f s: %d frames, %d replots (%.2f ms each), UI thread busy %.1f %% "
              "(thread CPU %.0f ms)\n",
              wallMs / 1000, feeder.n - framesBefore, replots, replots ? replotNs / replots / 1e6 : 0.0,
              100.0 * cpuMs / wallMs, cpuMs);

  f->close();
  delete f;
  platform::setMessageBoxes(nullptr);
  return 0;
}
