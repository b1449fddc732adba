#include "config/Linearizer.h"

#include <cmath>
#include <limits>

#include "config/Settings.h"

int32_t LinearizeForce(int32_t raw, int forceScale, const int16_t (&errors)[4]) {
  // Newtons per count. Every stored intermediate is single precision, as the
  // calibration tables were made with; the arithmetic between stores is double.
  const float q = static_cast<float>(forceScale * 1000.0 * (1.0 / 26214.0));
  if (q == 0.0f) return raw;  // no scale, no correction (and no division by zero)

  const double p0 = kForceLinPoints[0], p1 = kForceLinPoints[1];
  const double p2 = kForceLinPoints[2], p3 = kForceLinPoints[3];
  float e[4];
  for (int i = 0; i < 4; ++i) e[i] = static_cast<float>(errors[i] / static_cast<double>(q));

  // Slopes between the measured points Pi + ei.
  const float k0 = static_cast<float>(e[0] / (p0 + e[0]));
  const float k1 = static_cast<float>((double(e[1]) - e[0]) / ((p1 + e[1]) - (p0 + e[0])));
  const float k2 = static_cast<float>((double(e[2]) - e[1]) / ((p2 + e[2]) - (p1 + e[1])));
  const float k3 = static_cast<float>((double(e[3]) - e[2]) / ((p3 + e[3]) - (p2 + e[2])));

  // The segment is chosen by the nominal points, the interpolation runs between the
  // measured ones.
  const double a = raw;
  float c;
  if (raw < 16)
    c = 0.0f;
  else if (raw <= kForceLinPoints[0])
    c = static_cast<float>(a * k0);
  else if (raw <= kForceLinPoints[1])
    c = static_cast<float>((a - (p0 + e[0])) * k1 + e[0]);
  else if (raw <= kForceLinPoints[2])
    c = static_cast<float>((a - (p1 + e[1])) * k2 + e[1]);
  else if (raw <= kForceLinPoints[3])
    c = static_cast<float>((a - (p2 + e[2])) * k3 + e[2]);
  else
    c = e[3];

  // Errors typed into a settings file by hand can make two measured points meet; the
  // slope is then not a number, and such a correction is no correction at all.
  if (!std::isfinite(c)) return raw;
  const double corrected = std::trunc(a - c);
  if (corrected >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (corrected <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(corrected);
}

int32_t LinearizeForce(int32_t raw) { return LinearizeForce(raw, Settings.ForceScale, Settings.ForceLin); }
