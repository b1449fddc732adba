// The live measurement state and the arithmetic that turns a measurement payload into it.
// Everything here runs on the user-interface thread (decoding is handed over by the link
// thread and waits for it), so the state needs no lock.
#pragma once

#include <QDateTime>
#include <cstdint>
#include <functional>

struct TMeasurementState {
  QDateTime frameTime;
  uint16_t hour = 0, minute = 0, second = 0, millisecond = 0;
  uint16_t prevMillisecond = 0;
  uint16_t frameGapMs = 0;
  uint16_t gapRing[20] = {};
  uint16_t gapIndex = 0;
  uint32_t elapsedMs = 0;

  int16_t forceCounts = 0;
  int16_t spareWord = 0;
  int16_t positionCounts = 0;
  int32_t deformationCounts = 0;  // 32 bits: a long travel after contact must not wrap
  uint8_t status1 = 0, status2 = 0, status3 = 0, status4 = 0;
  int32_t positionZero = 0;
  bool contactLatched = false;

  int32_t force20[20] = {}, position20[20] = {}, deformation20[20] = {};
  int32_t force5[5] = {}, position5[5] = {}, deformation5[5] = {};
  int32_t forceStep20[20] = {}, positionStep20[20] = {}, deformationStep20[20] = {};
  uint16_t index20 = 0, index5 = 0;
  int32_t prevForce = 0, prevPosition = 0, prevDeformation = 0;

  double forceMean20 = 0, forceMean5 = 0;
  double positionMean20 = 0;
  double deformationMean20 = 0, deformationMean5 = 0;
  double forceRate = 0, positionSpeed = 0, deformationSpeed = 0;
};

// Counts at the full scale of each channel.
constexpr int32_t kForceFullScaleCounts = 26214;
constexpr int32_t kLengthFullScaleCounts = 65535;
// Raw force (before linearisation) above which the specimen counts as touched.
constexpr int32_t kContactForceCounts = 127;
// The corrected force must still fit the signed 16-bit counts the rest of the system uses.
constexpr int32_t kForceCountsLimit = 32767;

// Stores the local time at which a frame was decoded and its hour/minute/second/
// millisecond split; the millisecond of the frame before moves to prevMillisecond.
// The wall clock is kept for display only: the frame gap comes from FrameClock.
void setFrameTime(TMeasurementState& s, const QDateTime& now);

// The local date and time now, for the frame time stamps. The local offset from UTC is
// looked up at most once a minute: a full local-time lookup reads the time-zone data on
// every call, far too slow for every frame, and the stamps are for display.
QDateTime localTimeNow();

// Common steps for every received frame once the gap is known: frameGapMs, the ring of
// the last 20 gaps and its index, and the test time elapsedMs.
void applyFrameGap(TMeasurementState& s, uint16_t gapMs);

// Gap in milliseconds between consecutive frames, from a monotonic clock, so that a pause
// of a second or more and a change of the system clock do not corrupt the test time.
// The first frame's gap is 0; a gap longer than 65535 ms is reported as 65535.
class FrameClock {
 public:
  // Gap since the previous call (0 on the first call), read from the steady clock.
  uint16_t nextGap();
  // The same rule with the current monotonic time given in ms (for tests and replays).
  uint16_t gapAt(int64_t nowMs);
  // Forget the previous frame: the next gap is 0 again.
  void reset() { havePrevious_ = false; }

 private:
  int64_t previousMs_ = 0;
  bool havePrevious_ = false;
};

// Measurement frame: copies the 12-byte payload (little-endian), takes the contact, the
// deformation, the linearisation (null linearize = off), the rings, the means and the
// speeds. The gap of this frame must already have been applied (applyFrameGap).
// forceScale is the force full scale in kN, lengthScale the displacement full scale in mm.
void applyMeasurement(TMeasurementState& s, const uint8_t* payload12, double forceScale, double lengthScale,
                      const std::function<int32_t(int32_t)>* linearize);

// Whether the press may be sent home: the piston is not near its lower end and the
// force is small.
bool returnEnableFor(int16_t positionCounts, int32_t forceCounts);
