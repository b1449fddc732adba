#include "link/Measurement.h"

#include <algorithm>
#include <chrono>

namespace {

int16_t readInt16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

template <size_t N>
int32_t ringSum(const int32_t (&ring)[N]) {
  int32_t sum = 0;
  for (int32_t v : ring) sum += v;
  return sum;
}

// The mean is the integer quotient of the ring sum (truncated toward zero, as the controller
// software always did), scaled afterwards: scale / fullCounts x (sum / N).
template <size_t N>
double scaledMean(const int32_t (&ring)[N], double scale, int32_t fullCounts) {
  const int32_t quotient = ringSum(ring) / int32_t(N);
  return scale / fullCounts * quotient;
}

}  // namespace

void setFrameTime(TMeasurementState& s, const QDateTime& now) {
  s.frameTime = now;
  const QTime t = now.time();
  s.prevMillisecond = s.millisecond;
  s.hour = uint16_t(t.hour());
  s.minute = uint16_t(t.minute());
  s.second = uint16_t(t.second());
  s.millisecond = uint16_t(t.msec());
}

QDateTime localTimeNow() {
  // User-interface thread only (decoding), so the cache needs no lock.
  static qint64 offsetTakenAtMs = 0;
  static int offsetSeconds = 0;
  static bool haveOffset = false;
  const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
  if (!haveOffset || nowMs - offsetTakenAtMs >= 60000 || nowMs < offsetTakenAtMs) {
    offsetSeconds = QDateTime::fromMSecsSinceEpoch(nowMs).offsetFromUtc();
    offsetTakenAtMs = nowMs;
    haveOffset = true;
  }
  return QDateTime::fromMSecsSinceEpoch(nowMs, Qt::OffsetFromUTC, offsetSeconds);
}

void applyFrameGap(TMeasurementState& s, uint16_t gapMs) {
  s.frameGapMs = gapMs;
  s.gapRing[s.gapIndex] = gapMs;
  s.gapIndex = uint16_t((s.gapIndex + 1) % 20);
  s.elapsedMs += gapMs;  // unsigned: wraps only after 49 days of one test
}

uint16_t FrameClock::nextGap() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return gapAt(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

uint16_t FrameClock::gapAt(int64_t nowMs) {
  int64_t gap = 0;
  if (havePrevious_) gap = std::clamp<int64_t>(nowMs - previousMs_, 0, 65535);
  previousMs_ = nowMs;
  havePrevious_ = true;
  return uint16_t(gap);
}

void applyMeasurement(TMeasurementState& s, const uint8_t* payload12, double forceScale, double lengthScale,
                      const std::function<int32_t(int32_t)>* linearize) {
  s.forceCounts = readInt16(payload12 + 0);
  s.spareWord = readInt16(payload12 + 2);
  s.positionCounts = readInt16(payload12 + 4);
  s.deformationCounts = readInt16(payload12 + 6);
  s.status1 = payload12[8];
  s.status2 = payload12[9];
  s.status3 = payload12[10];
  s.status4 = payload12[11];

  // Contact is judged on the raw force, before any correction.
  if (s.forceCounts > kContactForceCounts && !s.contactLatched) {
    s.positionZero = s.positionCounts;
    s.elapsedMs = 0;
    s.contactLatched = true;
  }

  // In 32 bits: a travel of more than half the displacement scale after contact must not
  // wrap into the opposite sign.
  s.deformationCounts = s.contactLatched ? int32_t(s.positionCounts) - s.positionZero : 0;

  if (linearize && *linearize) {
    const int32_t corrected = (*linearize)(s.forceCounts);
    s.forceCounts = int16_t(std::clamp(corrected, -kForceCountsLimit, kForceCountsLimit));
  }

  const int32_t force = s.forceCounts;
  const int32_t position = s.positionCounts;
  const int32_t deformation = s.deformationCounts;
  s.force20[s.index20] = force;
  s.position20[s.index20] = position;
  s.deformation20[s.index20] = deformation;
  s.force5[s.index5] = force;
  s.position5[s.index5] = position;
  s.deformation5[s.index5] = deformation;
  s.forceStep20[s.index20] = force - s.prevForce;
  s.positionStep20[s.index20] = position - s.prevPosition;
  s.deformationStep20[s.index20] = deformation - s.prevDeformation;
  s.prevForce = force;
  s.prevPosition = position;
  s.prevDeformation = deformation;
  s.index20 = uint16_t((s.index20 + 1) % 20);
  s.index5 = uint16_t((s.index5 + 1) % 5);

  s.forceMean20 = scaledMean(s.force20, forceScale, kForceFullScaleCounts);
  s.forceMean5 = scaledMean(s.force5, forceScale, kForceFullScaleCounts);
  s.positionMean20 = scaledMean(s.position20, lengthScale, kLengthFullScaleCounts);
  s.deformationMean20 = scaledMean(s.deformation20, lengthScale, kLengthFullScaleCounts);
  s.deformationMean5 = scaledMean(s.deformation5, lengthScale, kLengthFullScaleCounts);

  // Speeds over the last 20 frames. The gaps count every reply, the steps only
  // measurement frames. Until some time has passed there is no speed to show.
  uint32_t periodMs = 0;
  for (uint16_t g : s.gapRing) periodMs += g;
  if (periodMs == 0) {
    s.forceRate = s.positionSpeed = s.deformationSpeed = 0;
    return;
  }
  const double seconds = periodMs / 1000.0;
  s.forceRate = forceScale / kForceFullScaleCounts * ringSum(s.forceStep20) / seconds;
  s.positionSpeed = lengthScale / kLengthFullScaleCounts * ringSum(s.positionStep20) / seconds;
  s.deformationSpeed = lengthScale / kLengthFullScaleCounts * ringSum(s.deformationStep20) / seconds;
}

bool returnEnableFor(int16_t positionCounts, int32_t forceCounts) {
  return positionCounts > -30000 && forceCounts < 1024;
}
