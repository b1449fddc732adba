/*
 * Sets up and fills the chart's three point series for a test record. setUpChart creates the
 * series and the starting axes, and returns the Series struct that every other function here
 * takes, so it must run first. resetViews empties the series and leaves only F(L) shown, and
 * addRecord fills all three from the record's arrays in kN, mm and s. showOnly and setViewTitles
 * switch views, and autoScale fits the axes to what is shown.
 */
#include "chart/RecordPlot.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "chart/TChart.h"
#include "results/TTestRecord.h"

namespace RecordPlot {

namespace {

// Indices 0..n-1 in ascending order of key, equal keys in recording order.
template <typename T>
std::vector<int32_t> ascending(const T* key, int32_t n) {
  // A negative count is clamped to zero, giving an empty order; order.size() then also bounds the
  // is_sorted range.
  std::vector<int32_t> order(static_cast<size_t>(std::max<int32_t>(n, 0)));
  std::iota(order.begin(), order.end(), 0);
  // Keys already in order (time normally is) skip the sort; stable_sort keeps equal keys in
  // recording order, e.g. keys {2,1,1} give {1,2,0}.
  if (!std::is_sorted(key, key + order.size()))
    std::stable_sort(order.begin(), order.end(), [key](int32_t a, int32_t b) { return key[a] < key[b]; });
  return order;
}

}  // namespace

Series setUpChart(TChart* chart) {
  Series s;
  s.forceDeform = chart->addSeries(QStringLiteral("srsRed"), kForceDeformColour);
  s.forceDeform->setTitle(QStringLiteral("RedLine"));
  // TPointSeries::add reapplies the colour whenever it differs, so after addRecord this series
  // draws in kDeformTimeColour.
  s.deformTime = chart->addSeries(QStringLiteral("srsLT"), QColor(0, 255, 0));
  s.deformTime->setTitle(QStringLiteral("GreenLine"));
  s.forceTime = chart->addSeries(QStringLiteral("srsFT"), kForceTimeColour);
  s.forceTime->setTitle(QStringLiteral("BlueLine"));
  chart->setTitle(TChart::Bottom, QStringLiteral("Деформация, мм"));
  chart->setTitle(TChart::Left, QStringLiteral("Нагрузка, кН"));
  chart->setMinMax(TChart::Bottom, 0, 1);
  chart->setMinMax(TChart::Left, 0, 1);
  chart->setIncrement(TChart::Bottom, 0.5);
  chart->setLegendVisible(false);
  return s;
}

void resetViews(const Series& series) {
  for (TPointSeries* s : {series.forceDeform, series.forceTime, series.deformTime}) {
    s->setVisible(true);
    s->clear();
  }
  series.forceDeform->setTitle(QStringLiteral("График Нагрузка-Деформация"));
  series.forceTime->setTitle(QStringLiteral("График Нагрузка-Время"));
  series.deformTime->setTitle(QStringLiteral("График Деформация-Время"));
  // Every series was just made visible so its legend entry is restored; this hides all but F(L).
  showOnly(series, series.forceDeform);
}

void showOnly(const Series& series, TPointSeries* shown) {
  for (TPointSeries* s : {series.forceDeform, series.forceTime, series.deformTime}) s->setVisible(s == shown);
}

void setViewTitles(TChart* chart, AxisRules::View view) {
  switch (view) {
    case AxisRules::View::ForceTime:
      chart->setTitle(TChart::Left, QStringLiteral("Нагрузка, кН"));
      chart->setTitle(TChart::Bottom, QStringLiteral("Время, с"));
      break;
    case AxisRules::View::DeformTime:
      chart->setTitle(TChart::Left, QStringLiteral("Деформация, мм"));
      chart->setTitle(TChart::Bottom, QStringLiteral("Время, с"));
      break;
    case AxisRules::View::ForceDeform:
      chart->setTitle(TChart::Left, QStringLiteral("Нагрузка, кН"));
      chart->setTitle(TChart::Bottom, QStringLiteral("Деформация, мм"));
      break;
  }
}

void setForceDeformAxes(TChart* chart, double leftMax, double leftIncrement, double bottomMax, double bottomIncrement) {
  chart->setMinMax(TChart::Left, 0, leftMax);
  chart->setIncrement(TChart::Left, leftIncrement);
  chart->setMinMax(TChart::Bottom, 0, bottomMax);
  chart->setIncrement(TChart::Bottom, bottomIncrement);
  // The titles are set last, so the axes and their labels change together for the F(L) view.
  setViewTitles(chart, AxisRules::View::ForceDeform);
}

void addRecord(const Series& series, const TTestRecord& record) {
  const int32_t n = record.sampleCount;
  // Micrometres and newtons divided by 1000: 1500 µm and 2300 N become the point (1.5 mm, 2.3 kN).
  for (int32_t i : ascending(record.deformUm, n))
    series.forceDeform->add(record.deformUm[i] / 1000.0, record.forceN[i] / 1000.0, QString(), kForceDeformColour);
  // F(t) and L(t) share the time key, so one ordering serves both series.
  for (int32_t i : ascending(record.timeMs, n)) {
    const double seconds = record.timeMs[i] / 1000.0;
    series.forceTime->add(seconds, record.forceN[i] / 1000.0, QString(), kForceTimeColour);
    series.deformTime->add(seconds, record.deformUm[i] / 1000.0, QString(), kDeformTimeColour);
  }
}

void autoScale(TChart* chart, const Series& series) {
  struct Item {
    TPointSeries* series;
    AxisRules::View view;
  };
  // Each visible series overwrites both axes in turn; with several shown, the last of these (F(L)
  // first) decides.
  for (const Item& it :
       {Item{series.forceTime, AxisRules::View::ForceTime}, Item{series.deformTime, AxisRules::View::DeformTime},
        Item{series.forceDeform, AxisRules::View::ForceDeform}}) {
    if (!it.series->isVisible()) continue;
    const AxisRules::ViewScale s = AxisRules::autoScale(it.view, it.series->maxX(), it.series->maxY());
    chart->setMinMax(TChart::Left, s.left.minimum, s.left.maximum);
    chart->setIncrement(TChart::Left, s.left.increment);
    chart->setMinMax(TChart::Bottom, s.bottom.minimum, s.bottom.maximum);
    chart->setIncrement(TChart::Bottom, s.bottom.increment);
  }
  // refresh only queues a paced replot, so the four axis changes above draw once.
  chart->refresh();
}

}  // namespace RecordPlot
