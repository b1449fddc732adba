// The result file with a full record (32767 samples, 393 324 bytes), as the operator gets it:
//  - "Сохранить": the click through the window's handler, the save dialog answered, the
//    bytes built and written beside the target, synced to the disk and renamed over it;
//  - "Открыть": the click through the handler, the open dialog answered, the file read into
//    the record, the three series refilled, the maxima and the fitted F(L) view; and the
//    same until the chart has drawn it (the replot it queues runs from the event loop).
// The load is timed for a loading curve and for a cyclic test, whose deformation goes back
// and forth (the chart keeps its points ordered by X).
// Prints medians of several runs; goals: a save under 20 ms, a load under 100 ms.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchCommon.h"
#include "TMainForm.h"
#include "app/ConsoleStart.h"
#include "chart/TChart.h"
#include "link/TTickTimer.h"
#include "platform/ui/Dialogs.h"

namespace {

using bench::control;
using bench::useHome;

constexpr int kRuns = 15;

// The dialogs answered with the file of the benchmark; boxes counted, never shown.
class AnsweringBoxes : public platform::IMessageBoxes {
 public:
  QString path;
  int shown = 0;
  void show(const platform::MessageBoxRequest& r) override {
    ++shown;
    std::fprintf(stderr, "bench_results: message: %s\n", qPrintable(r.text));
  }
  void beep(platform::Beep) override {}
  QString askSaveFile(const platform::FileDialogRequest&) override { return path; }
  QString askOpenFile(const platform::FileDialogRequest&) override { return path; }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

double maxOf(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// A full record, 50 ms apart: a cube loaded to about 1500 kN while the platen advances to
// 12 mm, with the noise of the sensors; or ten load cycles between 100 and 1500 kN.
void fillRecord(TTestRecord& r, bool cycles) {
  const int n = TTestRecord::kMaxSamples;
  for (int i = 0; i < n; ++i) {
    const double share = double(i) / n;
    double force, deform;
    if (cycles) {
      const double phase = 0.5 - 0.5 * std::cos(share * 10 * 2 * M_PI);
      force = 100 + 1400 * phase;
      deform = 2.0 + 4.0 * phase + 0.005 * std::sin(i * 1.3);
    } else {
      force = 1500.0 * (1 - std::exp(-share * 5)) + 3.0 * std::sin(i * 0.7);
      deform = 12.0 * share + 0.01 * std::cos(i * 1.3);
    }
    r.forceN[i] = int32_t(force * 1000);
    r.deformUm[i] = int32_t(deform * 1000);
    r.timeMs[i] = uint32_t(i) * 50u;
  }
  r.sampleCount = n;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QTemporaryDir home;
  useHome(home.path(), "[USER]\r\nFORCE_SCALE=2500\r\n");
  AnsweringBoxes boxes;
  platform::setMessageBoxes(&boxes);

  std::unique_ptr<TMainForm> f(createConsole());
  runFor(300);  // a few ticks at the initial position set the panels up
  f->tickTimer()->SetEnable(false);
  boxes.shown = 0;  // the missing port's message
  auto* chart = control<TChart>(f.get(), "chrtSignTraces");
  auto* btSave = control<QAbstractButton>(f.get(), "btSaveToFile");
  auto* btLoad = control<QAbstractButton>(f.get(), "btLoadFromFile");

  // A load-to program accepted, started and returned, as a finished test leaves the window;
  // then the record filled.
  control<QAbstractButton>(f.get(), "btFREEsimple")->click();
  control<QComboBox>(f.get(), "cbSelPar")->setCurrentIndex(0);
  control<QLineEdit>(f.get(), "edFreeSimpleSetForce")->setText(QStringLiteral("2000"));
  control<QLineEdit>(f.get(), "edFreeSimpleSetSpeed")->setText(QStringLiteral("5"));
  control<QLineEdit>(f.get(), "edFreeSimpleTime")->setText(QStringLiteral("0"));
  control<QAbstractButton>(f.get(), "btFREEnew")->click();
  control<QAbstractButton>(f.get(), "btPlay")->click();
  control<QAbstractButton>(f.get(), "btBack")->click();
  fillRecord(f->controller().record(), false);
  if (!btSave->isEnabled()) {
    std::fprintf(stderr, "bench_results: \"Сохранить\" is not offered\n");
    return 1;
  }

  const QString curve = QDir(home.filePath("DBCustom")).filePath("curve.zqd");
  const QString cyclic = QDir(home.filePath("DBCustom")).filePath("cycles.zqd");
  std::printf("bench_results: full record, %d samples; files in %s\n", TTestRecord::kMaxSamples,
              qPrintable(home.path()));

  // Save: a save turns "Сохранить" off until the next test; it is turned back on for the
  // next run. Every run replaces the file written by the one before.
  std::vector<double> saveMs;
  boxes.path = curve;
  for (int i = 0; i < kRuns; ++i) {
    btSave->setEnabled(true);
    QElapsedTimer t;
    t.start();
    btSave->click();
    saveMs.push_back(t.nsecsElapsed() / 1e6);
    runFor(20);
  }
  std::printf("  save:                 the click to the file synced    median %6.2f ms  max %6.2f ms  (%lld bytes)\n",
              median(saveMs), maxOf(saveMs), QFileInfo(curve).size());
  fillRecord(f->controller().record(), true);
  btSave->setEnabled(true);
  boxes.path = cyclic;
  btSave->click();

  // Load: "Сброс" drops the program in force, so "Открыть" acts.
  control<QAbstractButton>(f.get(), "btFREEclear")->click();
  QEventLoop* waiting = nullptr;  // the loop that waits for the chart to draw the load
  QObject::connect(chart, &QCustomPlot::afterReplot, [&] {
    if (waiting) waiting->quit();
  });
  for (const QString& path : {curve, cyclic}) {
    boxes.path = path;
    std::vector<double> handlerMs, drawnMs;
    for (int i = 0; i < kRuns; ++i) {
      runFor(150);  // the chart draws at most every 80 ms: no pacing in the figure
      QEventLoop loop;
      QElapsedTimer t;
      t.start();
      btLoad->click();
      handlerMs.push_back(t.nsecsElapsed() / 1e6);
      waiting = &loop;
      loop.exec();  // sleeps until the queued replot has run
      waiting = nullptr;
      drawnMs.push_back(t.nsecsElapsed() / 1e6);
    }
    const char* name = path == curve ? "a loading curve" : "10 load cycles";
    std::printf("  load, %-15s: the click to the fitted view   median %6.2f ms  max %6.2f ms\n", name,
                median(handlerMs), maxOf(handlerMs));
    std::printf("  load, %-15s: until the chart has drawn it   median %6.2f ms  max %6.2f ms\n", name, median(drawnMs),
                maxOf(drawnMs));
  }
  const int points = control<TPointSeries>(f.get(), "srsRed")->count();
  if (boxes.shown != 0 || points != TTestRecord::kMaxSamples) {
    std::fprintf(stderr, "bench_results: %d messages, %d points loaded\n", boxes.shown, points);
    return 1;
  }
  std::printf("  goals: save under 20 ms, load under 100 ms\n");
  f->close();
  return 0;
}
