// The force channel's piecewise-linear correction.
//
// The operator measures the sensor's error in newtons at 2, 10, 50 and 100 % of full
// scale (positive: the sensor reads high). The correction interpolates between the
// measured points and subtracts the error from the raw count. Stateless; runs on the
// user-interface thread once per measurement frame.
#pragma once

#include <cstdint>

// Nominal force counts of the four calibration points; 26214 counts are full scale.
inline constexpr int32_t kForceLinPoints[4] = {524, 2622, 13107, 26214};

// The corrected count for a raw (sign-extended 16-bit) force count, with the given
// full scale in kN and the four errors in newtons. Counts below 16, negative ones
// included, pass unchanged; above full scale only the 100 % error applies. A scale of
// 0 leaves every count unchanged. The caller clamps the result to the 16-bit range.
int32_t LinearizeForce(int32_t raw, int forceScale, const int16_t (&errors)[4]);

// The same with the current Settings.ForceScale and Settings.ForceLin, read anew on
// every call so that a change stored by the linearizer dialog applies to the next frame.
int32_t LinearizeForce(int32_t raw);
