/*
 * Pure axis arithmetic. The ladder functions pick a tick increment from threshold rows. autoScale
 * fits a view's two axes to its greatest X and Y, with zero minima and a margin on top. The
 * ranging functions raise a manual maximum once recorded values reach it. rangeWhileRecording
 * chooses, by view, which force, deformation and time rule applies to the left and bottom axes.
 * zoomPercent and stretchX move both ends of a span by the same amount.
 */
#include "results/AxisRules.h"

#include <algorithm>
#include <cmath>

namespace AxisRules {

double forceTimeLadder(double y) {
  if (y >= 1000) return 200;
  if (y >= 500) return 100;
  if (y >= 200) return 50;
  if (y >= 100) return 20;
  if (y >= 50) return 10;
  return 5;
}

// Its thresholds partly differ from forceTimeLadder's: 500 gives 20 here but 100 there.
double forceDeformLadder(double y) {
  if (y > 500) return 50;
  if (y > 200) return 20;
  if (y >= 100) return 10;
  return 5;
}

double timeLadder(double x) {
  if (x >= 600) return 120;
  if (x >= 300) return 60;
  if (x >= 100) return 30;
  if (x >= 50) return 10;
  // The strict comparison makes 20 give 2 and 21 give 5.
  if (x > 20) return 5;
  return 2;
}

double deformLadder(double v) {
  if (v >= 200) return 50;
  if (v >= 100) return 20;
  if (v >= 50) return 10;
  if (v >= 20) return 5;
  if (v >= 10) return 2;
  if (v >= 5) return 1;
  if (v >= 2) return 0.5;
  if (v > 1) return 0.2;
  return 0.1;
}

namespace {

// fabs moves a negative value upward too: withMargin(-10, 0.1) = −9, and withMargin(200, 0.1) =
// 220.
double withMargin(double value, double share) { return value + std::fabs(value * share); }

}  // namespace

ViewScale autoScale(View view, double x, double y) {
  ViewScale s;
  switch (view) {
    case View::ForceTime:
      s.left = {0.0, withMargin(y, 0.1), forceTimeLadder(y)};
      s.bottom = {0.0, withMargin(x, 0.05), timeLadder(x)};
      break;
    case View::DeformTime: {
      double top = withMargin(y, 0.05);
      // Small deformations: the data bounds the axis, with a floor so that an idle
      // specimen still shows a readable 0..0.1 mm scale.
      if (y < 1.0) top = std::max(top, 0.1);
      s.left = {0.0, top, deformLadder(y)};
      s.bottom = {0.0, withMargin(x, 0.05), timeLadder(x)};
      break;
    }
    case View::ForceDeform:
      s.left = {0.0, withMargin(y, 0.1), forceDeformLadder(y)};
      s.bottom = {0.0, withMargin(x, 0.05), deformLadder(x)};
      break;
  }
  return s;
}

double rangingForceIncrement(double m, double aboveThousand) {
  if (m <= 10) return 2;
  if (m <= 50) return 5;
  if (m <= 100) return 10;
  if (m <= 500) return 50;
  if (m <= 1000) return 100;
  return aboveThousand;
}

double rangingDeformIncrement(double b) {
  if (b <= 2) return 0.2;
  if (b <= 5) return 0.5;
  if (b <= 10) return 1;
  if (b <= 20) return 2;
  if (b <= 50) return 5;
  if (b <= 100) return 10;
  if (b <= 200) return 20;
  return 50;
}

double rangingTimeIncrement(double b) {
  if (b <= 20) return 2;
  if (b <= 60) return 10;
  if (b <= 120) return 20;
  if (b <= 240) return 30;
  if (b <= 360) return 60;
  if (b <= 600) return 120;
  return 240;
}

AxisTop rangeForceDeformLeft(AxisTop left, double forceMean5, double forceMean20) {
  if (forceMean5 >= left.maximum) {
    // trunc drops the fraction: forceMean20 = 81 gives 101.25 → 101, with increment 50.
    left.maximum = std::trunc(1.25 * forceMean20);
    left.increment = rangingForceIncrement(left.maximum, 250);
  }
  return left;
}

AxisTop rangeForceTimeLeft(AxisTop left, double forceMean20) {
  if (forceMean20 >= left.maximum) {
    left.maximum = std::trunc(1.25 * forceMean20);
    left.increment = rangingForceIncrement(left.maximum, 200);
  }
  return left;
}

AxisTop rangeDeformation(AxisTop axis, double deformationMean5) {
  // At 2 mm or less, the maximum is reset to 2 even if it was larger.
  if (deformationMean5 <= 2)
    axis.maximum = 2;
  else if (deformationMean5 >= axis.maximum)
    axis.maximum += 2.5;
  axis.increment = rangingDeformIncrement(axis.maximum);
  return axis;
}

AxisTop rangeTime(AxisTop axis, double seconds) {
  if (seconds >= axis.maximum) {
    // Example: maximum 60 reached at 60 s gives 80 with increment 20.
    axis.maximum += 20;
    axis.increment = rangingTimeIncrement(axis.maximum);
  }
  return axis;
}

ViewTops rangeWhileRecording(View view, ViewTops axes, const RangingInput& in) {
  switch (view) {
    case View::ForceDeform:
      axes.left = rangeForceDeformLeft(axes.left, in.forceMean5, in.forceMean20);
      axes.bottom = rangeDeformation(axes.bottom, in.deformationMean5);
      break;
    case View::ForceTime:
      axes.left = rangeForceTimeLeft(axes.left, in.forceMean20);
      axes.bottom = rangeTime(axes.bottom, in.seconds);
      break;
    case View::DeformTime:
      axes.left = rangeDeformation(axes.left, in.deformationMean5);
      axes.bottom = rangeTime(axes.bottom, in.seconds);
      break;
  }
  return axes;
}

Span zoomPercent(Span s, double percent) {
  // Example: span 0..100 at 101 % gives x = 1, so 1..99; at 99 % it gives −1..101; at 100 % the
  // span is unchanged.
  const double x = (s.maximum - s.minimum) * (percent - 100) / 100;
  return {s.minimum + x, s.maximum - x};
}

Span stretchX(Span s) {
  // Example: 0..100 becomes 10..90.
  const double d = (s.maximum - s.minimum) * 0.1;
  return {s.minimum + d, s.maximum - d};
}

}  // namespace AxisRules
