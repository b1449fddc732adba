// The press connection's decoding of received replies: the reply check, then the
// measurement arithmetic (contact, deformation, linearisation, rings, means, speeds),
// the regulator parameter block and the write answer.
//
// Input: byte 0 holds the settings in force (bit 0: the CRC is checked; bit 1: the force
// linearizer is on; bits 2-3: the force full scale 20/250/1000/5000 kN; bits 4-5: the
// displacement full scale 10/100/500/2000 mm); bytes 1-8 the linearizer's four errors
// (16-bit, little-endian). Then records, each starting with a byte r:
// - r & 0x80: a raw frame, its length in the next byte, then that many bytes as received;
// - else a well-formed reply of kind r & 3 (measurement, parameter block, write answer,
//   control answer) built with a valid CRC from the bytes that follow (12, 16, 1 —
//   the write status —, 0).
//
// Invariants: every frame is decoded from an exact-size copy (a read past its end faults);
// a refused frame is counted and changes nothing of the live state; an accepted
// measurement takes its values from the payload, latches the contact on a raw force above
// the threshold and keeps it, measures the deformation from the contact position,
// advances the rings by one, and gives finite means within the full scales' range.
#include <QCoreApplication>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "config/Settings.h"
#include "link/Frame.h"
#include "link/PressConnection.h"

using namespace ostrak;

namespace {

PressConnection* connection = nullptr;
int measuredSignals = 0, droppedSignals = 0, parameterSignals = 0, writeSignals = 0, controlSignals = 0;

int16_t le16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

// The parts of the live state a refused frame must leave alone.
struct Snapshot {
  uint16_t index20, index5, gapIndex;
  uint32_t elapsedMs;
  int16_t forceCounts, positionCounts;
  int32_t deformationCounts, positionZero;
  bool contactLatched;
  double forceMean5, deformationMean5;
  explicit Snapshot(const TMeasurementState& s)
      : index20(s.index20),
        index5(s.index5),
        gapIndex(s.gapIndex),
        elapsedMs(s.elapsedMs),
        forceCounts(s.forceCounts),
        positionCounts(s.positionCounts),
        deformationCounts(s.deformationCounts),
        positionZero(s.positionZero),
        contactLatched(s.contactLatched),
        forceMean5(s.forceMean5),
        deformationMean5(s.deformationMean5) {}
  bool operator==(const Snapshot& o) const {
    return index20 == o.index20 && index5 == o.index5 && gapIndex == o.gapIndex && elapsedMs == o.elapsedMs &&
           forceCounts == o.forceCounts && positionCounts == o.positionCounts &&
           deformationCounts == o.deformationCounts && positionZero == o.positionZero &&
           contactLatched == o.contactLatched && std::memcmp(&forceMean5, &o.forceMean5, sizeof forceMean5) == 0 &&
           std::memcmp(&deformationMean5, &o.deformationMean5, sizeof deformationMean5) == 0;
  }
};

// |mean| of 16-bit counts (32 bits for the deformation: two 16-bit positions apart) scaled
// to the full scale, with room for rounding.
bool withinScale(double value, double scale, double counts, double fullScaleCounts) {
  return std::isfinite(value) && std::fabs(value) <= scale * counts / fullScaleCounts * (1 + 1e-9);
}

void checkMeasurement(const TMeasurementState& s, const Snapshot& before, const uint8_t* payload) {
  const int16_t rawForce = le16(payload);
  FUZZ_CHECK(s.spareWord == le16(payload + 2));
  FUZZ_CHECK(s.positionCounts == le16(payload + 4));
  FUZZ_CHECK(s.status1 == payload[8] && s.status2 == payload[9] && s.status3 == payload[10] &&
             s.status4 == payload[11]);
  // The raw count as it came, or the corrected one within the counts the system uses.
  if (Settings.ForceLinEnable)
    FUZZ_CHECK(s.forceCounts >= -kForceCountsLimit && s.forceCounts <= kForceCountsLimit);
  else
    FUZZ_CHECK(s.forceCounts == rawForce);
  if (before.contactLatched) FUZZ_CHECK(s.contactLatched && s.positionZero == before.positionZero);
  if (rawForce > kContactForceCounts) FUZZ_CHECK(s.contactLatched);
  if (!before.contactLatched && s.contactLatched) FUZZ_CHECK(s.positionZero == s.positionCounts);
  FUZZ_CHECK(s.deformationCounts == (s.contactLatched ? int32_t(s.positionCounts) - s.positionZero : 0));
  FUZZ_CHECK(s.index20 == (before.index20 + 1) % 20 && s.index5 == (before.index5 + 1) % 5);
  const double force = Settings.ForceScale, length = Settings.LengthScale;
  FUZZ_CHECK(withinScale(s.forceMean20, force, 32768, kForceFullScaleCounts));
  FUZZ_CHECK(withinScale(s.forceMean5, force, 32768, kForceFullScaleCounts));
  FUZZ_CHECK(withinScale(s.positionMean20, length, 32768, kLengthFullScaleCounts));
  FUZZ_CHECK(withinScale(s.deformationMean20, length, 65535, kLengthFullScaleCounts));
  FUZZ_CHECK(withinScale(s.deformationMean5, length, 65535, kLengthFullScaleCounts));
  FUZZ_CHECK(std::isfinite(s.forceRate) && std::isfinite(s.positionSpeed) && std::isfinite(s.deformationSpeed));
}

void decodeOne(const uint8_t* bytes, size_t length) {
  const GuardedBytes f(bytes, length);
  const ReplyCheck expected = checkReply(f.data(), f.size(), Settings.CheckCrc);
  TMeasurementState& s = connection->measurement();
  const Snapshot before(s);
  const uint32_t dropped = connection->droppedFrames(), controls = connection->controlReplies();
  const int measured = measuredSignals, droppedSig = droppedSignals, params = parameterSignals, writes = writeSignals,
            controlSig = controlSignals;

  connection->decodeReceived(f.data(), f.size());

  if (expected != ReplyCheck::Ok) {
    FUZZ_CHECK(connection->droppedFrames() == dropped + 1 && droppedSignals == droppedSig + 1);
    FUZZ_CHECK(measuredSignals == measured && parameterSignals == params && writeSignals == writes &&
               controlSignals == controlSig);
    FUZZ_CHECK(Snapshot(s) == before);
    return;
  }
  FUZZ_CHECK(connection->droppedFrames() == dropped && droppedSignals == droppedSig);
  FUZZ_CHECK(connection->watchdog() == 40);
  FUZZ_CHECK(s.gapIndex == (before.gapIndex + 1) % 20);
  const uint8_t* payload = f.data() + kFrameHeaderSize;
  switch (f.data()[3]) {
    case CmdPoll:
      FUZZ_CHECK(measuredSignals == measured + 1);
      checkMeasurement(s, before, payload);
      break;
    case CmdReadParams:
      FUZZ_CHECK(parameterSignals == params + 1 && connection->parametersReceived());
      FUZZ_CHECK(std::memcmp(connection->parametersIn().data(), payload, 16) == 0);
      break;
    case CmdWriteParams:
      FUZZ_CHECK(writeSignals == writes + 1 && connection->writeStatus() == f.data()[6]);
      break;
    case CmdControl:
      FUZZ_CHECK(controlSignals == controlSig + 1 && connection->controlReplies() == controls + 1);
      FUZZ_CHECK(connection->ioCount() == 0);
      break;
    default:
      FUZZ_CHECK(measuredSignals == measured);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  new QCoreApplication(*argc, *argv);  // lives as long as the process, as the connection does
  connection = new PressConnection;    // its link thread idles: no port is opened
  QObject::connect(connection, &PressConnection::measured, [] { ++measuredSignals; });
  QObject::connect(connection, &PressConnection::frameDropped, [] { ++droppedSignals; });
  QObject::connect(connection, &PressConnection::parametersRead, [] { ++parameterSignals; });
  QObject::connect(connection, &PressConnection::parametersWritten, [] { ++writeSignals; });
  QObject::connect(connection, &PressConnection::controlAnswered, [] { ++controlSignals; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  constexpr int16_t kForceScales[4] = {20, 250, 1000, 5000};
  constexpr int16_t kLengthScales[4] = {10, 100, 500, 2000};
  Settings = TPressSettings{};
  Settings.CheckCrc = data[0] & 1;
  Settings.ForceLinEnable = data[0] & 2;
  Settings.ForceScale = kForceScales[(data[0] >> 2) & 3];
  Settings.LengthScale = kLengthScales[(data[0] >> 4) & 3];
  for (int i = 0; i < 4; ++i) Settings.ForceLin[i] = le16(data + 1 + 2 * i);
  // Each input starts from a fresh live state, as a console that has just started.
  connection->measurement() = TMeasurementState{};

  size_t at = 9;
  uint8_t frame[kFrameHeaderSize + kMaxPayload + 2];
  while (at < size) {
    const uint8_t r = data[at++];
    if (r & 0x80) {
      size_t length = 0;
      if (at < size) {
        const size_t announced = data[at++];
        length = std::min(announced, size - at);
      }
      decodeOne(data + at, length);
      at += length;
      continue;
    }
    static constexpr uint8_t kCodes[4] = {CmdPoll, CmdReadParams, CmdWriteParams, CmdControl};
    static constexpr int kPayloads[4] = {12, 16, 0, 0};
    const int kind = r & 3;
    uint8_t param = 0;
    if (kCodes[kind] == CmdWriteParams) {
      if (at >= size) break;
      param = data[at++];
    }
    if (size - at < size_t(kPayloads[kind])) break;
    const size_t length = buildFrame(frame, kCodes[kind], param, data + at, kPayloads[kind]);
    at += size_t(kPayloads[kind]);
    decodeOne(frame, length);
  }
  return 0;
}
