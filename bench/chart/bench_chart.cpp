// The chart as the operator gets it: a shown widget at the console's chart size holding a
// full record in each of its three series (32767 points each); the views show one series
// each (as in the console), all three, or none (the frame, axes and grid alone).
//  - replot: a queued replot asked of the widget and the event loop run until the paint
//    event that follows has been handled (the replot into the chart's buffers, the widget's
//    paint and the flush of its window), 100 times per view: median and p99; the paint
//    event alone beside it;
//  - 20 frames a second while recording, 10 s: a timer adds one point to each series every
//    50 ms while the event loop sleeps in between; the user-interface thread's CPU time
//    (CLOCK_THREAD_CPUTIME_ID) over the wall time. Once with the chart's own paced replot
//    that adding a point queues (as in the console), once with a queued replot of its own
//    for every frame.
// Prints figures; it never passes or fails on time. `bench_chart <folder>` also saves a
// picture of each view there.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "BenchCommon.h"
#include "chart/TChart.h"

namespace {

using bench::median;
using bench::percentile;
using bench::threadCpuMs;

constexpr int kPoints = 32767;
constexpr int kReplots = 100;

// The chart with a note of each paint event it has handled and of the time it took.
class PaintedChart : public TChart {
 public:
  std::function<void()> painted;
  double paintNs = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QElapsedTimer t;
    t.start();
    TChart::paintEvent(event);
    paintNs = double(t.nsecsElapsed());
    if (painted) painted();
  }
};

// A cube loaded to about 1500 kN with noise, deformation up to 12 mm, 20 samples a second.
struct Sample {
  double seconds, force, deform;
};
Sample sample(int i) {
  const double t = i * 0.05;
  return {t, 1500.0 * (1 - std::exp(-t / 500.0)) + 3.0 * std::sin(i * 0.7),
          12.0 * t / (kPoints * 0.05) + 0.01 * std::cos(i * 1.3)};
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  PaintedChart chart;
  chart.resize(700, 420);
  TPointSeries* red = chart.addSeries("srsRed", QColor(255, 0, 0));
  TPointSeries* lt = chart.addSeries("srsLT", QColor(0, 128, 0));
  TPointSeries* ft = chart.addSeries("srsFT", QColor(0, 0, 255));
  chart.show();
  for (int i = 0; i < kPoints; ++i) {
    const Sample s = sample(i);
    red->add(s.deform, s.force, QString(), QColor(255, 0, 0));
    ft->add(s.seconds, s.force, QString(), QColor(0, 0, 255));
    lt->add(s.seconds, s.deform, QString(), QColor(0, 128, 0));
  }

  int paints = 0, replots = 0;  // during the recording runs
  double replotNs = 0;
  // From beforeReplot to afterReplot: the drawing into the chart's buffers, and the immediate
  // repaint that QCustomPlot's default hint makes of a replot asked with rpQueuedReplot.
  QElapsedTimer replotClock;
  QObject::connect(&chart, &QCustomPlot::beforeReplot, [&] { replotClock.start(); });
  QObject::connect(&chart, &QCustomPlot::afterReplot, [&] {
    replotNs += double(replotClock.nsecsElapsed());
    ++replots;
  });
  QEventLoop loop;
  chart.painted = [&] {
    ++paints;
    loop.quit();
  };

  struct View {
    const char* name;
    std::vector<TPointSeries*> shown;
  };
  const View views[] = {{"F(t)", {ft}}, {"L(t)", {lt}}, {"F(L)", {red}}, {"all 3", {ft, lt, red}}, {"empty", {}}};
  std::printf("bench_chart: 3 series of %d points, chart %dx%d, platform %s, %d replots per view\n", kPoints,
              chart.width(), chart.height(), qPrintable(QGuiApplication::platformName()), kReplots);
  std::printf("  a queued replot until its paint event has been handled; the paint event alone\n");
  for (const View& v : views) {
    // "empty" shows no series: the frame, axes and grid alone; "all 3" is scaled to F(t).
    for (TPointSeries* s : {red, lt, ft}) s->setVisible(std::find(v.shown.begin(), v.shown.end(), s) != v.shown.end());
    const TPointSeries* scaleBy = v.shown.empty() ? ft : v.shown.front();
    chart.setIncrement(TChart::Bottom, scaleBy->maxX() / 10);
    chart.setIncrement(TChart::Left, scaleBy->maxY() / 10);
    chart.setMinMax(TChart::Bottom, 0, scaleBy->maxX() * 1.05);
    chart.setMinMax(TChart::Left, 0, scaleBy->maxY() * 1.1);
    chart.replotNow();
    std::vector<double> toPaint, paint;
    for (int i = 0; i < kReplots + 5; ++i) {  // the first five warm up
      QElapsedTimer t;
      t.start();
      chart.replot(QCustomPlot::rpQueuedReplot);
      loop.exec();
      if (i < 5) continue;
      toPaint.push_back(t.nsecsElapsed() / 1e6);
      paint.push_back(chart.paintNs / 1e6);
    }
    if (argc > 1) chart.grab().save(QString("%1/bench_chart_%2.png").arg(argv[1]).arg(&v - views));
    std::printf("  %-5s median %6.2f ms  p99 %6.2f ms   paint event median %5.2f ms  (points %s)\n", v.name,
                median(toPaint), percentile(toPaint, 0.99), median(paint),
                v.shown.empty()              ? "none"
                : chart.pointsDrawnAsImage() ? "as an image"
                                             : "through the painter");
  }

  // Recording: the F(L) view on fixed axes, the record growing over the last 200 samples.
  for (TPointSeries* s : {red, lt, ft}) {
    s->clear();
    s->setVisible(s == red);
  }
  const int start = kPoints - 200;
  for (int i = 0; i < start; ++i) {
    const Sample s = sample(i);
    red->add(s.deform, s.force, QString(), QColor(255, 0, 0));
    ft->add(s.seconds, s.force, QString(), QColor(0, 0, 255));
    lt->add(s.seconds, s.deform, QString(), QColor(0, 128, 0));
  }
  chart.setIncrement(TChart::Bottom, 1.2);
  chart.setIncrement(TChart::Left, 150);
  chart.setMinMax(TChart::Bottom, 0, 12.6);
  chart.setMinMax(TChart::Left, 0, 1650);
  chart.replotNow();
  chart.painted = [&] { ++paints; };

  std::printf("  20 frames a second for 10 s, the F(L) view, %d to %d points per series\n", start, kPoints);
  for (bool ownReplot : {false, true}) {
    int n = start;
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, [&] {
      const Sample s = sample(n++);
      if (ownReplot) {
        // Straight into the series' data, then one queued replot for this frame only.
        red->graph()->addData(s.deform, s.force);
        ft->graph()->addData(s.seconds, s.force);
        lt->graph()->addData(s.seconds, s.deform);
        chart.replot(QCustomPlot::rpQueuedReplot);
      } else {
        red->add(s.deform, s.force, QString(), QColor(255, 0, 0));
        ft->add(s.seconds, s.force, QString(), QColor(0, 0, 255));
        lt->add(s.seconds, s.deform, QString(), QColor(0, 128, 0));
      }
    });
    QEventLoop wait;
    QTimer::singleShot(200, &wait, &QEventLoop::quit);  // let earlier replots settle
    wait.exec();
    replots = paints = 0;
    replotNs = 0;
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = threadCpuMs();
    frames.start(50);
    QTimer::singleShot(10000, &wait, &QEventLoop::quit);
    wait.exec();
    frames.stop();
    const double cpuMs = threadCpuMs() - cpu0;
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    std::printf("  %-34s %d frames, %d replots (%.2f ms each), %d paints: thread busy %5.1f %%\n",
                ownReplot ? "one queued replot per frame:" : "the chart's paced replot (console):", n - start, replots,
                replots ? replotNs / 1e6 / replots : 0.0, paints, 100.0 * cpuMs / wallMs);
    // The second run starts from the same record.
    for (TPointSeries* s : {red, lt, ft}) s->clear();
    for (int i = 0; i < start; ++i) {
      const Sample s = sample(i);
      red->graph()->addData(s.deform, s.force);
      ft->graph()->addData(s.seconds, s.force);
      lt->graph()->addData(s.seconds, s.deform);
    }
  }
  return 0;
}
