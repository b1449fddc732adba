#include "results/TTestRecord.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// kN or mm × 1000, truncated toward zero. Values outside int32 (a broken sensor, a NaN)
// are clamped instead of invoking undefined behaviour in the conversion.
int32_t thousandths(double value) {
  const double scaled = std::trunc(value * 1000.0);
  if (std::isnan(scaled)) return 0;
  if (scaled >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (scaled <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(scaled);
}

}  // namespace

bool TTestRecord::recordFrame(double forceMean5, double deformationMean5, uint32_t elapsedMs,
                              bool recordingAndContact) {
  // Dmax follows only the frames that raise Fmax: it is the deformation at the force maximum.
  if (forceMean5 > forceMax) {
    forceMax = forceMean5;
    if (deformationMean5 > deformAtMax) deformAtMax = deformationMean5;
  }

  forceN[sampleCount] = thousandths(forceMean5);
  deformUm[sampleCount] = thousandths(deformationMean5);
  timeMs[sampleCount] = elapsedMs;

  if (!recordingAndContact) return false;

  bool committed = false;
  if (sampleCount < kMaxSamples && framesSinceCommit >= commitStep) {
    ++sampleCount;  // the working entry becomes a committed sample without copying
    framesSinceCommit = 0;
    committed = true;
  }
  // Saturate: once the record is full no commit resets the counter, and a wrapped negative
  // count would hold back the commits of the next test started without a new acceptance.
  if (framesSinceCommit < std::numeric_limits<int16_t>::max()) ++framesSinceCommit;

  // Whole 30-second periods since contact; the next frame commits with this step. Clamped so
  // that a clock running for days cannot wrap it negative (which would commit every frame).
  const double periods = std::trunc(elapsedMs * 0.001 / 30);
  commitStep = periods >= std::numeric_limits<int16_t>::max() ? std::numeric_limits<int16_t>::max()
                                                              : static_cast<int16_t>(periods);
  return committed;
}

void TTestRecord::resetForRecording() {
  std::memset(deformUm, 0, sizeof deformUm);
  std::memset(forceN, 0, sizeof forceN);
  std::memset(timeMs, 0, sizeof timeMs);
  sampleCount = 1;
  forceMax = 0.0;
  deformAtMax = 0.0;
}

void TTestRecord::resetCommitPacing() {
  commitStep = 0;
  framesSinceCommit = 0;
}
