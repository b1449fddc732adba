// Axis arithmetic of the three plot views: the autoscale ladders and maxima, the ranging of
// the shown view while a test records, and the zoom-percent and "X+" narrowing.
// Pure functions: the main window reads the chart's axes, calls these, writes the result back.
#pragma once

namespace AxisRules {

enum class View {
  ForceTime,    // F(t): bottom time s, left force kN
  DeformTime,   // L(t): bottom time s, left deformation mm
  ForceDeform,  // F(L): bottom deformation mm, left force kN
};

struct AxisScale {
  double minimum = 0.0;
  double maximum = 0.0;
  double increment = 0.0;
};

struct ViewScale {
  AxisScale left;
  AxisScale bottom;
};

// Autoscale ladders: the increment of the row whose threshold the value reaches;
// a value below every threshold takes the first row.
double forceTimeLadder(double greatestForce);    // F(t) left axis
double forceDeformLadder(double greatestForce);  // F(L) left axis
double timeLadder(double greatestTime);          // F(t), L(t) bottom axis
double deformLadder(double greatestDeform);      // L(t) left axis, F(L) bottom axis

// Fits the axes of a view to its series' greatest X and Y (0 for an empty series).
// Minima are 0; the force axis gets 10 % head room, time and deformation 5 %. In L(t) a
// greatest deformation under 1 mm is bounded by the data (never under 0.1 mm), so no
// sample lies above the visible range.
ViewScale autoScale(View view, double greatestX, double greatestY);

// Ranging while a test records: the axis' current manual maximum and increment in, the new
// ones out. Minima are not touched.
struct AxisTop {
  double maximum = 0.0;
  double increment = 0.0;
};

struct RangingInput {
  double forceMean5 = 0.0;
  double forceMean20 = 0.0;
  double deformationMean5 = 0.0;
  double seconds = 0.0;  // elapsed time since contact, read before any reset of the refresh
};

struct ViewTops {
  AxisTop left;
  AxisTop bottom;
};

// The force increment from a new maximum m; above 1000 kN the views differ (250 F(L), 200 F(t)).
double rangingForceIncrement(double m, double aboveThousand);
double rangingDeformIncrement(double b);
double rangingTimeIncrement(double b);

// F(L) left: the fast force reaching the maximum raises it to 1.25 × the slow force.
AxisTop rangeForceDeformLeft(AxisTop left, double forceMean5, double forceMean20);
// F(t) left: the slow force reaching the maximum raises it to 1.25 × itself.
AxisTop rangeForceTimeLeft(AxisTop left, double forceMean20);
// Deformation axis (F(L) bottom, L(t) left): at most 2 mm → maximum 2; reaching the maximum
// → plus 2.5; the increment follows the maximum on every refresh.
AxisTop rangeDeformation(AxisTop axis, double deformationMean5);
// Time axis (F(t), L(t) bottom): reaching the maximum → plus 20 s with the table's increment.
AxisTop rangeTime(AxisTop axis, double seconds);

// The shown view's two axes for one indication refresh.
ViewTops rangeWhileRecording(View view, ViewTops current, const RangingInput& in);

struct Span {
  double minimum = 0.0;
  double maximum = 0.0;
};

// Zoom by percent p: x = (b − a) × (p − 100) / 100, new span a + x .. b − x.
Span zoomPercent(Span span, double percent);
constexpr double kWheelUpPercent = 99.0;     // widens by 1 % of the span at each end
constexpr double kWheelDownPercent = 101.0;  // narrows by 1 % of the span at each end

// "X+": narrows the span by a fifth about its centre (a tenth off each end).
Span stretchX(Span span);

}  // namespace AxisRules
