// Measurement decoding arithmetic and the control block.
#include <QtTest>
#include <cmath>

#include "link/ControlBlock.h"
#include "link/Measurement.h"

namespace {

// One scripted frame of raw force and position counts; `means_data` lists these and `means` feeds
// each through `feed` at 50 ms gaps.
struct Frame {
  int force = 0;
  int position = 0;
};

// Builds a measurement payload (little-endian) with the given counts and status bytes.
void makePayload(uint8_t out[12], int force, int position, uint8_t status1 = 0) {
  // The detour through `int16_t` turns a negative count into its two's-complement word, so -1234
  // goes out as 0xFB2E, low byte first.
  const uint16_t f = uint16_t(int16_t(force));
  const uint16_t p = uint16_t(int16_t(position));
  // Layout checked by `payloadCopy`: bytes 0-1 force, 2-3 the spare word, 4-5 position, 6-7 a word
  // that is dropped before contact, then the four status bytes, `status1` first.
  const uint8_t bytes[12] = {uint8_t(f), uint8_t(f >> 8), 0xAA, 0x55, uint8_t(p), uint8_t(p >> 8), 0x12,
                             0x34,       status1,         2,    3,    4};
  std::copy(std::begin(bytes), std::end(bytes), out);
}

// One decoded measurement frame the way the window decodes it: gap first, then payload.
void feed(TMeasurementState& s, int force, int position, uint16_t gapMs = 50, double forceScale = 250,
          double lengthScale = 100, const std::function<int32_t(int32_t)>* linearize = nullptr) {
  uint8_t payload[12];
  makePayload(payload, force, position);
  // The gap must be applied before the measurement, because the rates and the elapsed time
  // computed in `applyMeasurement` use the gap ring as it stands after this frame's gap.
  applyFrameGap(s, gapMs);
  applyMeasurement(s, payload, forceScale, lengthScale, linearize);
}

}  // namespace

// Registers `Frame` with the metatype system so `QList<Frame>` can serve as a `QTest` data column
// in `means_data`.
Q_DECLARE_METATYPE(Frame)

class TestCoreLink : public QObject {
  Q_OBJECT

 private slots:
  void frameClockGaps_data();
  void frameClockGaps();
  void gapRingAndElapsed();
  void frameTimeSplit();
  void payloadCopy();
  void contact_data();
  void contact();
  void means_data();
  void means();
  void linearisationClamp_data();
  void linearisationClamp();
  void longTravelDoesNotWrap();
  void speeds();
  void speedsWithZeroGapSum();
  void returnEnable_data();
  void returnEnable();

  void setpoint_data();
  void setpoint();
  void mode_data();
  void mode();
  void channel_data();
  void channel();
  void flags();
  void startupImage();
  void imageCarriesSetpointAndZeroReserved();
  void blockCarriesOverWhenNothingOverrides();
};

// Monotonic times in ms of consecutive frames, and the gaps expected for them.
void TestCoreLink::frameClockGaps_data() {
  QTest::addColumn<QList<qint64>>("times");
  QTest::addColumn<QList<int>>("gaps");
  QTest::newRow("first frame is 0") << QList<qint64>{123456} << QList<int>{0};
  QTest::newRow("across a second boundary") << QList<qint64>{950, 1020} << QList<int>{0, 70};
  QTest::newRow("long gap within a second") << QList<qint64>{20, 950} << QList<int>{0, 930};
  // The millisecond-of-the-wall-clock rule would have counted 500 here.
  QTest::newRow("pause over a second") << QList<qint64>{1000, 2500} << QList<int>{0, 1500};
  // The second gap is exactly 65535 ms. The third is 70000 ms, which is too large for 16 bits, so
  // it is stored as 65535 rather than wrapping.
  QTest::newRow("saturates") << QList<qint64>{0, 65535, 65535 + 70000} << QList<int>{0, 65535, 65535};
  // The clock going back from 500 to 400 ms gives a gap of 0, not a negative one. The next frame
  // then measures its gap from 400, so 450 gives 50.
  QTest::newRow("never negative") << QList<qint64>{500, 400, 450} << QList<int>{0, 0, 50};
}

void TestCoreLink::frameClockGaps() {
  QFETCH(QList<qint64>, times);
  QFETCH(QList<int>, gaps);
  FrameClock clock;
  // `gapAt` takes the previous call's time as its reference, so each row's gaps only hold when the
  // times are fed in this order to one clock.
  for (int i = 0; i < times.size(); ++i) QCOMPARE(int(clock.gapAt(times[i])), gaps[i]);
  // After `reset` the clock has no previous time, so the next frame counts as a first frame and
  // gets gap 0 whatever time it carries.
  clock.reset();
  QCOMPARE(int(clock.gapAt(times.last() + 10)), 0);
  // The real clock: the first gap is 0, the next is small and never wraps.
  FrameClock real;
  // `nextGap` reads the real monotonic time. Two calls in a row should be at most a few
  // milliseconds apart, which the check below allows for.
  QCOMPARE(int(real.nextGap()), 0);
  QVERIFY(real.nextGap() < 1000);
}

void TestCoreLink::gapRingAndElapsed() {
  TMeasurementState s;
  // Feeds gaps 1 to 25 into a ring of 20 slots. The write index wraps, so 25 writes leave it at 25
  // mod 20 = 5.
  for (int i = 1; i <= 25; ++i) applyFrameGap(s, uint16_t(i));
  QCOMPARE(int(s.frameGapMs), 25);
  QCOMPARE(int(s.gapIndex), 5);
  // Gaps 21..25 overwrote slots 0..4; slots 5..19 still hold 6..20.
  for (int i = 0; i < 20; ++i) QCOMPARE(int(s.gapRing[i]), i < 5 ? 21 + i : i + 1);
  // `elapsedMs` sums every gap ever applied, not only the 20 still held in the ring: 1+2+…+25 =
  // 325.
  QCOMPARE(s.elapsedMs, uint32_t(25 * 26 / 2));
  // Saturated gaps still add up in 32 bits.
  applyFrameGap(s, 65535);
  applyFrameGap(s, 65535);
  // Two saturated gaps bring the total to 325 + 131070 = 131395. That is more than 16 bits can
  // hold, which shows the total is kept in 32 bits.
  QCOMPARE(s.elapsedMs, uint32_t(325 + 2 * 65535));
}

void TestCoreLink::frameTimeSplit() {
  TMeasurementState s;
  // The time 13:45:07.950 plus 70 ms crosses into the next second, so the split fields must carry
  // into the seconds.
  const QDateTime first(QDate(2024, 3, 1), QTime(13, 45, 7, 950));
  setFrameTime(s, first);
  setFrameTime(s, first.addMSecs(70));
  QCOMPARE(s.frameTime, first.addMSecs(70));
  QCOMPARE(int(s.hour), 13);
  QCOMPARE(int(s.minute), 45);
  // Seconds 7 become 8 and milliseconds 950 become 20, because 950 + 70 = 1020.
  QCOMPARE(int(s.second), 8);
  QCOMPARE(int(s.millisecond), 20);
  // The previous frame's millisecond is kept next to the new one.
  QCOMPARE(int(s.prevMillisecond), 950);
}

void TestCoreLink::payloadCopy() {
  TMeasurementState s;
  uint8_t payload[12];
  // A force of -1234 is below the contact threshold, so this frame leaves contact unlatched.
  makePayload(payload, -1234, 0x7123, 0x15);
  applyMeasurement(s, payload, 250, 100, nullptr);
  QCOMPARE(int(s.forceCounts), -1234);
  // Bytes 0xAA then 0x55 read little-endian as the signed word 0x55AA.
  QCOMPARE(int(s.spareWord), int(int16_t(0x55AA)));
  QCOMPARE(int(s.positionCounts), 0x7123);
  QCOMPARE(s.deformationCounts, 0);  // no contact yet: the payload's word is not kept
  QCOMPARE(int(s.status1), 0x15);
  QCOMPARE(int(s.status2), 2);
  QCOMPARE(int(s.status3), 3);
  QCOMPARE(int(s.status4), 4);
}

// Contact is judged on the raw force; the linearizer cannot make or unmake it.
void TestCoreLink::contact_data() {
  QTest::addColumn<int>("rawForce");
  QTest::addColumn<int>("linearOffset");  // added by the linearizer; 0 = linearisation off
  QTest::addColumn<bool>("latched");
  // Contact latches when the raw force is 128 counts or more; 127 is the last value that does not
  // latch it.
  QTest::newRow("127 is not contact") << 127 << 0 << false;
  QTest::newRow("128 is contact") << 128 << 0 << true;
  // The linearizer lifts 127 to 1127, yet contact is judged on the raw 127, so it stays unlatched
  // while `forceCounts` holds the corrected value.
  QTest::newRow("raw 127 corrected up") << 127 << 1000 << false;
  QTest::newRow("raw 128 corrected down") << 128 << -100 << true;
  QTest::newRow("negative force") << -5000 << 0 << false;
}

void TestCoreLink::contact() {
  QFETCH(int, rawForce);
  QFETCH(int, linearOffset);
  QFETCH(bool, latched);
  const std::function<int32_t(int32_t)> lin = [=](int32_t f) { return f + linearOffset; };
  TMeasurementState s;
  // Two frames without contact with gaps of 40 and 60 ms give an elapsed time of 100 ms before the
  // frame under test.
  feed(s, 0, 1000, 40);
  feed(s, 0, 1100, 60);
  QCOMPARE(s.elapsedMs, 100u);
  // Passing no linearizer when the offset is 0 also exercises the null-pointer path of
  // `applyMeasurement`.
  feed(s, rawForce, 1200, 50, 250, 100, linearOffset ? &lin : nullptr);
  QCOMPARE(s.contactLatched, latched);
  QCOMPARE(s.deformationCounts, 0);
  // The stored force is always the linearized one, so the latch rows still see their offset here.
  QCOMPARE(int(s.forceCounts), rawForce + linearOffset);
  if (latched) {
    // On contact, the current position of 1200 becomes the zero and the elapsed time restarts at
    // 0.
    QCOMPARE(s.positionZero, 1200);
    QCOMPARE(s.elapsedMs, 0u);
    // After contact the zero stays and the deformation follows the piston.
    feed(s, rawForce, 1350, 50);
    QCOMPARE(s.positionZero, 1200);
    QCOMPARE(s.deformationCounts, 150);
    QCOMPARE(s.elapsedMs, 50u);
  } else {
    QCOMPARE(s.positionZero, 0);
    // Without contact, time keeps adding up: 100 + 50 = 150 ms.
    QCOMPARE(s.elapsedMs, 150u);
  }
}

void TestCoreLink::means_data() {
  QTest::addColumn<QList<Frame>>("frames");
  QTest::addColumn<double>("forceScale");
  QTest::addColumn<QString>("field");
  QTest::addColumn<double>("expected");

  // Builds `count` identical frames for the rows below.
  const auto repeat = [](int count, int force, int position) { return QList<Frame>(count, Frame{force, position}); };
  // 26214 counts at a force scale of 250 give a mean of exactly 250, since 26214 × 250 / 26214 =
  // 250.
  QTest::newRow("full scale force, 20") << repeat(20, 26214, 0) << 250.0 << "forceMean20" << 250.0;
  // Position uses the length scale over 65535, so -32767 counts at 100 give about -49.999.
  QTest::newRow("lowest position, 20") << repeat(20, 0, -32767) << 250.0 << "positionMean20" << -32767 * 100.0 / 65535;
  // With a force scale of 26214 one count maps to 1.0. The counts sum to 6, and 6/5 = 1.2 comes
  // out as 1, so the mean is cut to whole counts before scaling.
  QTest::newRow("truncation up") << QList<Frame>{{1, 0}, {1, 0}, {1, 0}, {1, 0}, {2, 0}} << 26214.0 << "forceMean5"
                                 << 1.0;
  QTest::newRow("truncation toward zero")
      << QList<Frame>{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-2, 0}} << 26214.0 << "forceMean5" << -1.0;
  QTest::newRow("512 counts at 250 kN") << repeat(5, 512, 0) << 250.0 << "forceMean5" << 4.8829;
  QTest::newRow("ring of 5 forgets older frames")
      << repeat(5, 26214, 0) + repeat(5, 512, 0) << 250.0 << "forceMean5" << 4.8829;
  // Only 10 of the 20 slots are filled, yet the sum is divided by 20: 10 × 26214 / 20 = 13107
  // counts, which is 125.
  QTest::newRow("ring of 20 ramps up") << repeat(10, 26214, 0) << 250.0 << "forceMean20" << 125.0;
  // Contact at position 0, then five frames 1000 counts further on.
  QTest::newRow("deformation 1000 counts at 100 mm")
      << QList<Frame>{{200, 0}} + repeat(5, 200, 1000) << 250.0 << "deformationMean5" << 1.5259;
  // The first frame, at force 200, latches contact at position 0. The next 20 frames read a
  // deformation of 1000 counts, and 1000 × 100 / 65535 ≈ 1.5259.
  QTest::newRow("deformation mean of 20")
      << QList<Frame>{{200, 0}} + repeat(20, 200, 1000) << 250.0 << "deformationMean20" << 1.5259;
}

void TestCoreLink::means() {
  QFETCH(QList<Frame>, frames);
  QFETCH(double, forceScale);
  QFETCH(QString, field);
  QFETCH(double, expected);
  TMeasurementState s;
  // Every frame uses a gap of 50 ms and a length scale of 100; only the force scale changes
  // between rows.
  for (const Frame& f : frames) feed(s, f.force, f.position, 50, forceScale, 100);
  const double actual = field == "forceMean20"         ? s.forceMean20
                        : field == "forceMean5"        ? s.forceMean5
                        : field == "positionMean20"    ? s.positionMean20
                        : field == "deformationMean20" ? s.deformationMean20
                                                       : s.deformationMean5;
  // The 5e-5 tolerance absorbs the four-decimal rounding of the expected values. On failure the
  // actual value is printed to six places.
  QVERIFY2(std::fabs(actual - expected) < 5e-5, qPrintable(QString::number(actual, 'f', 6)));
}

void TestCoreLink::linearisationClamp_data() {
  QTest::addColumn<int>("corrected");
  QTest::addColumn<int>("stored");
  // Linearized forces outside the signed 16-bit range are clamped before they are stored.
  QTest::newRow("above the range") << 40000 << 32767;
  QTest::newRow("below the range") << -40000 << -32767;
  // The lower clamp is -32767, so even a corrected -32768 is stored as -32767, mirroring the upper
  // limit.
  QTest::newRow("-32768 is not a force") << -32768 << -32767;
  QTest::newRow("inside") << 1234 << 1234;
  QTest::newRow("edge") << 32767 << 32767;
}

void TestCoreLink::linearisationClamp() {
  QFETCH(int, corrected);
  QFETCH(int, stored);
  const std::function<int32_t(int32_t)> lin = [=](int32_t) { return corrected; };
  TMeasurementState s;
  // A raw force of 10 stays below the contact threshold. A scale of 26214 makes the mean equal the
  // count.
  for (int i = 0; i < 5; ++i) feed(s, 10, 0, 50, 26214, 100, &lin);
  QCOMPARE(int(s.forceCounts), stored);
  // Five frames fill the 5-slot ring with the clamped value, so the mean equals it exactly.
  QCOMPARE(s.forceMean5, double(stored));  // everything below uses the corrected force

  // Off: a null pointer and an empty function both leave the force as received.
  const std::function<int32_t(int32_t)> empty;
  feed(s, 10, 0, 50, 26214, 100, &empty);
  QCOMPARE(int(s.forceCounts), 10);
  feed(s, 11, 0, 50, 26214, 100, nullptr);
  QCOMPARE(int(s.forceCounts), 11);
}

void TestCoreLink::longTravelDoesNotWrap() {
  TMeasurementState s;
  // A force of 500 latches contact at position -30000.
  feed(s, 500, -30000);  // contact near the lower end
  for (int i = 0; i < 5; ++i) feed(s, 500, 30000);
  // 30000 - (-30000) = 60000 counts of deformation.
  QCOMPARE(s.deformationCounts, 60000);  // 16 bits would have shown -5536
  // 60000 × 100 / 65535 ≈ 91.55, which is above the range of the signed 16-bit counts.
  QVERIFY(std::fabs(s.deformationMean5 - 60000 * 100.0 / 65535) < 1e-9);
  QVERIFY(s.deformationSpeed > 0);
}

void TestCoreLink::speeds() {
  TMeasurementState s;
  // 20 frames 50 ms apart: force up 100 counts per frame, position down 65 per frame.
  for (int k = 1; k <= 20; ++k) feed(s, 100 * k, -65 * k);
  // A step of 100 counts every 50 ms is 2000 counts per second, scaled by 250/26214 to about 19.07
  // kN/s.
  QVERIFY(std::fabs(s.forceRate - 250.0 / 26214 * 2000) < 1e-9);  // 19.0738 kN/s
  // A step of -65 counts every 50 ms is -1300 counts per second, scaled by 100/65535.
  QVERIFY(std::fabs(s.positionSpeed - 100.0 / 65535 * -1300) < 1e-9);
  // Contact came at the second frame (200 counts): deformation from then on.
  QVERIFY(std::fabs(s.deformationSpeed - 100.0 / 65535 * (-65 * 20 + 65 * 2)) < 1e-9);

  // A steady force for 20 frames: the step ring has forgotten the ramp.
  for (int k = 0; k < 20; ++k) feed(s, 2000, -1300);
  // Once 20 equal frames have replaced the ramp in the ring, every step is 0, so both rates are
  // exactly 0.
  QCOMPARE(s.forceRate, 0.0);
  QCOMPARE(s.positionSpeed, 0.0);
}

void TestCoreLink::speedsWithZeroGapSum() {
  TMeasurementState s;
  FrameClock clock;
  uint8_t payload[12];
  makePayload(payload, 5000, 2000);
  // The first frame of a fresh clock has gap 0, so the gap sum used as the divisor for the rates
  // is 0.
  applyFrameGap(s, clock.gapAt(1000));  // the first frame's gap is 0
  applyMeasurement(s, payload, 250, 100, nullptr);
  // With a zero gap sum, every rate is reported as 0.0 rather than divided by zero.
  QCOMPARE(s.forceRate, 0.0);
  QCOMPARE(s.positionSpeed, 0.0);
  QCOMPARE(s.deformationSpeed, 0.0);
  QVERIFY(s.forceMean5 > 0);  // the means are still taken
}

void TestCoreLink::returnEnable_data() {
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("force");
  QTest::addColumn<bool>("enabled");
  // Return is enabled only while the position is above -30000 and the force is below 1024. Both
  // limits are exclusive, as the next rows show.
  QTest::newRow("clear of both limits") << -29999 << 1023 << true;
  QTest::newRow("position at the limit") << -30000 << 0 << false;
  QTest::newRow("position below") << -32768 << 0 << false;
  // A force of exactly 1024 already disables return.
  QTest::newRow("force at the limit") << 0 << 1024 << false;
  QTest::newRow("negative force") << 0 << -20000 << true;
}

void TestCoreLink::returnEnable() {
  QFETCH(int, position);
  QFETCH(int, force);
  QFETCH(bool, enabled);
  QCOMPARE(returnEnableFor(int16_t(position), force), enabled);
}

void TestCoreLink::setpoint_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<int>("channel");
  QTest::addColumn<int>("forceScale");
  QTest::addColumn<int>("lengthScale");
  QTest::addColumn<int>("expected");
  const int prev = 77;
  // The force channel scales by 26214 per full-scale force: 5 × 26214 / 250 = 524.28, truncated to
  // 524.
  QTest::newRow("5 kN/s at 250 kN") << 5.0 << 1 << 250 << 100 << 524;
  QTest::newRow("-5 kN/s at 250 kN") << -5.0 << 1 << 250 << 100 << -524;
  // The displacement channel scales by 65535 per full-scale length: 0.5 × 65535 / 100 = 327.675,
  // truncated to 327.
  QTest::newRow("0.5 mm/s at 100 mm") << 0.5 << 2 << 250 << 100 << 327;
  QTest::newRow("truncated toward zero") << -0.5 << 2 << 250 << 100 << -327;
  // Channel 0 and unknown channels return the previous setpoint passed in, which is 77 in
  // `setpoint`.
  QTest::newRow("channel 0 keeps") << 5.0 << 0 << 250 << 100 << prev;
  QTest::newRow("unknown channel keeps") << 5.0 << 3 << 250 << 100 << prev;
  // 1000 × 26214 / 250 = 104856 exceeds the 16-bit range and clamps to 32767. The negative side
  // clamps to -32767.
  QTest::newRow("saturates up") << 1000.0 << 1 << 250 << 100 << 32767;
  QTest::newRow("saturates down") << -1000.0 << 1 << 250 << 100 << -32767;
  QTest::newRow("huge value") << 1e300 << 2 << 250 << 1 << 32767;
  QTest::newRow("infinity") << -qInf() << 2 << 250 << 100 << -32767;
  // A NaN speed, and a scale that is zero or negative, give a setpoint of 0 instead of keeping the
  // previous one.
  QTest::newRow("not a number") << qQNaN() << 1 << 250 << 100 << 0;
  QTest::newRow("force scale 0") << 5.0 << 1 << 0 << 100 << 0;
  QTest::newRow("length scale 0") << 0.5 << 2 << 250 << 0 << 0;
  QTest::newRow("negative scale") << 5.0 << 1 << -250 << 100 << 0;
}

void TestCoreLink::setpoint() {
  QFETCH(double, value);
  QFETCH(int, channel);
  QFETCH(int, forceScale);
  QFETCH(int, lengthScale);
  QFETCH(int, expected);
  // The scales are narrowed to `int16_t` before the call, matching the parameter types.
  QCOMPARE(int(speedSetpoint(value, channel, int16_t(forceScale), int16_t(lengthScale), 77)), expected);
}

void TestCoreLink::mode_data() {
  QTest::addColumn<int>("previous");
  QTest::addColumn<int>("run");  // RunCommand
  QTest::addColumn<int>("expected");
  // `Keep` returns the previous mode byte unchanged, whether that is run or return.
  QTest::newRow("none keeps run") << 0x11 << int(RunCommand::Keep) << 0x11;
  QTest::newRow("none keeps return") << 0x22 << int(RunCommand::Keep) << 0x22;
  QTest::newRow("run") << 0x00 << int(RunCommand::Run) << 0x11;
  QTest::newRow("stop") << 0x11 << int(RunCommand::Stop) << 0x00;
  QTest::newRow("return") << 0x00 << int(RunCommand::Return) << 0x22;
}

void TestCoreLink::mode() {
  QFETCH(int, previous);
  QFETCH(int, run);
  QFETCH(int, expected);
  QCOMPARE(int(modeFor(RunCommand(run), uint8_t(previous))), expected);
}

void TestCoreLink::channel_data() {
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<bool>("manual");
  QTest::addColumn<bool>("loopL");
  QTest::addColumn<bool>("loopF");
  QTest::addColumn<bool>("load");
  QTest::addColumn<int>("quantity");
  QTest::addColumn<bool>("cycle");
  QTest::addColumn<int>("expected");  // -1: none, the previous channel stays
  // When `accepted` is false no channel is produced, whatever else is set, so the caller keeps the
  // previous channel.
  QTest::newRow("not accepted keeps") << false << true << false << true << true << 1 << true << -1;
  QTest::newRow("nothing accepted yet") << false << false << false << false << false << 0 << false << -1;
  // In manual mode the displacement loop button selects channel 2 and the force loop button
  // selects channel 1.
  QTest::newRow("manual, displacement") << true << true << true << false << false << 0 << false << 2;
  QTest::newRow("manual, force") << true << true << false << true << false << 0 << false << 1;
  QTest::newRow("loop buttons without manual") << true << false << true << false << false << 0 << false << -1;
  QTest::newRow("load to displacement") << true << false << false << false << true << 2 << false << 2;
  QTest::newRow("load to force") << true << false << false << false << true << 1 << false << 1;
  // A load-to program remembered by the tick but never accepted has no quantity yet.
  QTest::newRow("load without quantity") << true << false << false << false << true << 0 << false << 0;
  QTest::newRow("cycle") << true << false << false << false << false << 0 << true << 1;
  // When several sources apply, the later one in the order manual, load, cycle decides the
  // channel.
  QTest::newRow("later wins: load after manual") << true << true << false << true << true << 2 << false << 2;
  // Cycle always selects channel 1, overriding load's quantity of 2.
  QTest::newRow("later wins: cycle last") << true << true << true << false << true << 2 << true << 1;
  QTest::newRow("accepted, none applies") << true << false << false << false << false << 0 << false << -1;
}

void TestCoreLink::channel() {
  QFETCH(bool, accepted);
  QFETCH(bool, manual);
  QFETCH(bool, loopL);
  QFETCH(bool, loopF);
  QFETCH(bool, load);
  QFETCH(int, quantity);
  QFETCH(bool, cycle);
  QFETCH(int, expected);
  // An empty optional means no channel change; the data rows encode it as -1.
  const std::optional<uint8_t> c = channelFor(accepted, manual, loopL, loopF, load, quantity, cycle);
  QCOMPARE(c ? int(*c) : -1, expected);
}

void TestCoreLink::flags() {
  // The first argument sets bit 0 and the second sets bit 1.
  QCOMPARE(int(controlFlags(false, false)), 0);
  QCOMPARE(int(controlFlags(true, false)), 1);
  QCOMPARE(int(controlFlags(false, true)), 2);
  QCOMPARE(int(controlFlags(true, true)), 3);
}

void TestCoreLink::startupImage() {
  TControlBlock block;
  ControlInputs in;
  in.run = RunCommand::Return;  // start-up asks for the return to the initial position
  in.forceScale = 250;
  in.lengthScale = 100;
  fillControlBlock(block, in);
  uint8_t bytes[12];
  // Every byte is prefilled with 0xEE, so any byte that `toBytes` failed to write would show up in
  // the comparison.
  std::fill(std::begin(bytes), std::end(bytes), 0xEE);
  block.toBytes(bytes);
  // Only the mode byte is set, to return (0x22); channel, flags, setpoint and every reserved byte
  // are 0.
  const uint8_t expected[12] = {0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes), 12),
           QByteArray(reinterpret_cast<const char*>(expected), 12));
}

void TestCoreLink::imageCarriesSetpointAndZeroReserved() {
  TControlBlock block;
  block.mode = kModeRun;
  block.channel = kChannelForce;
  block.reserved2 = 9;
  // The reserved fields are given nonzero values, yet the image below writes zeros in their place.
  block.reserved4 = block.reserved6 = block.reserved10 = 0xBEEF;
  block.flags = controlFlags(true, true);
  block.setpoint = -524;
  uint8_t bytes[12];
  block.toBytes(bytes);
  // Mode in byte 0, channel in byte 1, flags in byte 3, and the setpoint -524 as little-endian
  // 0xFDF4 in bytes 8-9.
  const uint8_t expected[12] = {0x11, 1, 0, 3, 0, 0, 0, 0, 0xF4, 0xFD, 0, 0};
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes), 12),
           QByteArray(reinterpret_cast<const char*>(expected), 12));
}

void TestCoreLink::blockCarriesOverWhenNothingOverrides() {
  TControlBlock block;
  ControlInputs in;
  in.run = RunCommand::Run;
  in.channel = kChannelForce;
  in.speed = 5.0;
  in.forceScale = 250;
  in.lengthScale = 100;
  in.pump = true;
  // Run selects mode 0x11, the force channel carries 5 kN/s as 524, and `pump` sets flag bit 0.
  fillControlBlock(block, in);
  QCOMPARE(int(block.mode), 0x11);
  QCOMPARE(int(block.channel), 1);
  QCOMPARE(int(block.setpoint), 524);
  // Only the pump bit is set here.
  QCOMPARE(int(block.flags), 1);

  // Program reset and no run button down: mode, channel and setpoint stay; flags follow.
  ControlInputs idle;
  // A default `ControlInputs` leaves the run command and the channel at their defaults, so neither
  // changes the block.
  idle.speed = 9.0;
  idle.forceScale = 250;
  idle.lengthScale = 100;
  idle.returnEnable = true;
  fillControlBlock(block, idle);
  QCOMPARE(int(block.mode), 0x11);
  QCOMPARE(int(block.channel), 1);
  // The setpoint is recomputed on the channel the block still holds: 9 × 26214 / 250 = 943.7,
  // truncated to 943.
  QCOMPARE(int(block.setpoint), int(speedSetpoint(9.0, 1, 250, 100, 0)));
  // Flags are rebuilt on every fill. The pump bit goes because `pump` is now false, and
  // `returnEnable` sets bit 1.
  QCOMPARE(int(block.flags), 2);
}

QTEST_GUILESS_MAIN(TestCoreLink)
#include "tst_link_arithmetic.moc"
