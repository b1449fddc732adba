// The console window under a full record (32767 points in each series), as the operator
// has it:
//  - the replot of each plot view through the widget, from the request to the painted
//    window (the chart's own benchmark times the chart alone);
//  - one measurement frame in the running console: a controller on a pseudo-terminal
//    answers every poll of the real link thread, 50 ms apart, with a cube loading at
//    5 kN/s; each hand-over that decoded a measurement is timed where the application
//    dispatches it (reply check, frame clock, live state, recording, supervision,
//    indication, the shown state and the hand-over's own wake-up);
//  - the share of the user-interface thread the running test takes: its CPU time over
//    wall time for 10 s, with the tick, the link thread and the chart's paced replots
//    as in operation, the event loop asleep in between.
// The test is set up as the operator does it: a load-to program chosen and accepted on
// the window's controls, the pump on, "Старт". Prints figures; never passes or fails.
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

#include "../../tests/e2e/ScriptedController.h"
#include "BenchCommon.h"
#include "TMainForm.h"
#include "app/ConsoleStart.h"
#include "chart/TChart.h"
#include "config/Settings.h"
#include "link/Frame.h"
#include "link/PressConnection.h"
#include "link/TTickTimer.h"
#include "platform/ui/Dialogs.h"

namespace {

using bench::control;

using bench::median;
using bench::percentile;
using bench::runFor;
using bench::threadCpuMs;

class SilentBoxes : public platform::IMessageBoxes {
 public:
  void show(const platform::MessageBoxRequest&) override {}
  void beep(platform::Beep) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  bench::TimedApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QTemporaryDir home;
  qputenv("OSTRAK_HOME", home.path().toLocal8Bit());
  {
    // A large press: forces up to 2500 kN.
    QFile ini(home.filePath("OstrakPress.ini"));
    if (ini.open(QIODevice::WriteOnly)) ini.write("[USER]\r\nFORCE_SCALE=2500\r\n");
  }
  // The controller: answers every request; the measurement is set by the script below.
  ScriptedController controller;
  if (!controller.start()) {
    std::fprintf(stderr, "bench_console: no pseudo-terminal\n");
    return 1;
  }
  controller.setMeasurement(0, -32000, 0x02);  // at the initial position
  qputenv("OSTRAK_COM1", controller.link().toLocal8Bit());
  SilentBoxes boxes;
  platform::setMessageBoxes(&boxes);

  std::unique_ptr<TMainForm> f(createConsole());
  app.connection = &f->connection();
  QObject::connect(&f->connection(), &PressConnection::measured, [&] { app.measured = true; });
  runFor(500);  // a few ticks at the initial position set the panels up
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
  auto* quantity = control<QComboBox>(f.get(), "cbSelPar");
  quantity->setCurrentIndex(0);
  emit quantity->activated(0);
  control<QLineEdit>(f.get(), "edFreeSimpleSetForce")->setText(QStringLiteral("2500"));
  control<QLineEdit>(f.get(), "edFreeSimpleTime")->setText(QStringLiteral("0"));
  control<QAbstractButton>(f.get(), "btFREEnew")->click();
  control<QAbstractButton>(f.get(), "btPUMP")->click();
  runFor(200);
  control<QAbstractButton>(f.get(), "btPlay")->click();
  // The controller reports the press running and a cube loading at 5 kN/s from 1000 kN,
  // the platen moving a count a frame: the measurement it answers with is set 20 times a
  // second, as the press would change it.
  const TestController& ctl = f->controller();
  int step = 0;
  QTimer press;
  press.setTimerType(Qt::PreciseTimer);
  QObject::connect(&press, &QTimer::timeout, [&] {
    ++step;
    const double force = 1000.0 + 0.25 * step;
    controller.setMeasurement(int16_t(force / Settings.ForceScale * kForceFullScaleCounts), int16_t(-20000 + step),
                              0x01);
  });
  press.start(50);
  runFor(3000);  // the contact is taken, the recording runs, two test seconds pass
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

  // 3. 10 s of the running test: each frame's hand-over, the replots, the thread's share.
  double replotNs = 0;
  int replots = 0;
  QElapsedTimer replotClock;
  QObject::connect(chart, &QCustomPlot::beforeReplot, [&] { replotClock.start(); });
  QObject::connect(chart, &QCustomPlot::afterReplot, [&] {
    replotNs += double(replotClock.nsecsElapsed());
    ++replots;
  });
  app.frameNs.clear();
  app.timing = true;
  const double cpu0 = threadCpuMs();
  QElapsedTimer wall;
  wall.start();
  runFor(10000);
  const double wallMs = double(wall.elapsed());
  const double cpuMs = threadCpuMs() - cpu0;
  app.timing = false;
  press.stop();
  std::vector<double> frameMs;
  for (double ns : app.frameNs) frameMs.push_back(ns / 1e6);
  std::printf(
      "  one frame through the link's hand-over (decode, record, supervise, indicate): median %6.3f ms  "
      "p95 %6.3f ms  p99 %6.3f ms  (%zu frames)\n",
      median(frameMs), percentile(frameMs, 0.95), percentile(frameMs, 0.99), frameMs.size());
  std::printf("  running test for %.1f s: %d replots (%.2f ms each), UI thread busy %.1f %% (thread CPU %.0f ms)\n",
              wallMs / 1000, replots, replots ? replotNs / replots / 1e6 : 0.0, 100.0 * cpuMs / wallMs, cpuMs);
  if (!ctl.testRunning() || ctl.runButton() != RunButton::Start)
    std::printf("  (the test did not stay running: the figures are not those of a running test)\n");

  f->close();
  f.reset();
  platform::setMessageBoxes(nullptr);
  return 0;
}
