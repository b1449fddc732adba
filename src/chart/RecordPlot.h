// A test record in the chart's three point series: the series as the console sets them
// up, the views' axis titles, the whole record put in at once and the autoscale of the
// shown view. One implementation for the main window and the command-line tool.
#pragma once

#include <QColor>

#include "results/AxisRules.h"

class TChart;
class TPointSeries;
class TTestRecord;

namespace RecordPlot {

// The colours the samples are drawn in: F(L) red, F(t) blue, L(t) dark green.
inline const QColor kForceDeformColour{255, 0, 0};
inline const QColor kForceTimeColour{0, 0, 255};
inline const QColor kDeformTimeColour{0, 128, 0};

// The three series of the plot views (the window's srsRed, srsFT, srsLT).
struct Series {
  TPointSeries* forceDeform = nullptr;
  TPointSeries* forceTime = nullptr;
  TPointSeries* deformTime = nullptr;
};

// The series and the axes as the console starts: red F(L), green L(t), blue F(t) created
// in that order with their object names, the F(L) axis titles, both axes 0..1, no legend.
Series setUpChart(TChart* chart);

// Before a test or a loaded record: every series emptied and titled for the legend, F(L)
// alone shown.
void resetViews(const Series& series);

// Shows one series and hides the others.
void showOnly(const Series& series, TPointSeries* shown);

// The left and bottom axis titles of a view.
void setViewTitles(TChart* chart, AxisRules::View view);

// The F(L) axes from 0 with the given maxima and label increments, and its titles.
void setForceDeformAxes(TChart* chart, double leftMax, double leftIncrement, double bottomMax, double bottomIncrement);

// The committed samples of record into the three series in the colours of recording (kN,
// mm, s). Each series gets them in ascending order of its X, equal X in recording order:
// the chart keeps its points ordered by X, so this is the same plot as adding them one by
// one, at a fraction of the cost when X goes back and forth (a cycle's deformation).
void addRecord(const Series& series, const TTestRecord& record);

// Fits the axes to each shown series' greatest X and Y by its view's rules, then queues a
// replot.
void autoScale(TChart* chart, const Series& series);

}  // namespace RecordPlot
