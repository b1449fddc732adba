// Replot time of each plot view with full series (32767 points each) at the console's chart
// size. Prints figures; the goal is under 10 ms per replot.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "chart/TChart.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  TChart chart;
  chart.resize(700, 420);
  chart.show();
  TPointSeries* red = chart.addSeries("srsRed", QColor(255, 0, 0));
  TPointSeries* lt = chart.addSeries("srsLT", QColor(0, 128, 0));
  TPointSeries* ft = chart.addSeries("srsFT", QColor(0, 0, 255));

  // A full record: a cube loaded to about 1500 kN with noise, deformation up to 12 mm.
  const int n = 32767;
  for (int i = 0; i < n; ++i) {
    const double t = i * 0.05;
    const double force = 1500.0 * (1 - std::exp(-t / 500.0)) + 3.0 * std::sin(i * 0.7);
    const double deform = 12.0 * t / (n * 0.05) + 0.01 * std::cos(i * 1.3);
    red->add(deform, force, QString(), QColor(255, 0, 0));
    ft->add(t, force, QString(), QColor(0, 0, 255));
    lt->add(t, deform, QString(), QColor(0, 128, 0));
  }

  struct View {
    const char* name;
    TPointSeries* shown;
  };
  const View views[] = {{"F(t)", ft}, {"L(t)", lt}, {"F(L)", red}, {"empty", nullptr}};
  const int runs = 21;
  std::printf("bench_chart: %d points per series, chart %dx%d, median of %d replots\n", n, chart.width(),
              chart.height(), runs);
  for (const View& v : views) {
    // The last row shows no series: the cost of the frame, axes and grid alone.
    for (TPointSeries* s : {red, lt, ft}) s->setVisible(s == v.shown);
    const TPointSeries* scaleBy = v.shown ? v.shown : ft;
    chart.setMinMax(TChart::Bottom, 0, scaleBy->maxX() * 1.05);
    chart.setMinMax(TChart::Left, 0, scaleBy->maxY() * 1.1);
    chart.setIncrement(TChart::Bottom, scaleBy->maxX() / 10);
    chart.setIncrement(TChart::Left, scaleBy->maxY() / 10);
    chart.replotNow();  // warm-up
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      QElapsedTimer t;
      t.start();
      chart.replotNow();
      ms.push_back(t.nsecsElapsed() / 1e6);
    }
    // `bench_chart <folder>` also saves a picture of each view there, for looking at it.
    if (argc > 1) chart.grab().save(QString("%1/bench_chart_%2.png").arg(argv[1]).arg(&v - views));
    std::sort(ms.begin(), ms.end());
    std::printf("  %-5s replot median %6.2f ms  (min %6.2f, max %6.2f)\n", v.name, ms[ms.size() / 2], ms.front(),
                ms.back());
  }
  return 0;
}
