// The press model stepped in simulated time, and the protocol answered in-process.
#include <QtTest>

#include "PressModel.h"
#include "SimController.h"
#include "SimFrames.h"
#include "link/Frame.h"

using namespace ostrak;
using namespace ostrak::sim;

namespace {

// Holds the same fields as the line test's control payload, but is kept as a ControlBlock so it
// can go straight to applyControl.
ControlBlock block(uint8_t mode, uint8_t channel, uint8_t flags, int setpoint) {
  ControlBlock b;
  b.mode = mode;
  b.channel = channel;
  b.flags = flags;
  b.setpoint = int16_t(setpoint);
  return b;
}

// Steps until pred holds; returns the simulated ms it took, or -1 after maxMs.
template <typename Pred>
int64_t stepUntil(PressModel& press, Pred pred, int64_t maxMs) {
  // The predicate is tested before each step, so the result is 0 if it already holds. Up to maxMs
  // steps of one simulated ms are taken before giving up with -1.
  for (int64_t ms = 0; ms <= maxMs; ++ms) {
    if (pred()) return ms;
    press.step();
  }
  return -1;
}

// These helpers convert between engineering units and the model's counts with the model's own
// scale factors, so no test hard-codes them.
double kN(const PressModel& press) { return press.force() / press.forceCountsPerKN(); }
int forceRate(const PressModel& press, double kNs) { return int(kNs * press.forceCountsPerKN()); }
int speed(const PressModel& press, double mms) { return int(mms * press.positionCountsPerMM()); }

// Loads the default specimen in force control to about the given force, then stops.
void loadTo(PressModel& press, double target) {
  // Loading runs at 20 kN/s in force control. The 60 s limit is far more than needed, so a failure
  // means the target was never reached. Stopping afterwards leaves the specimen held at that
  // force, as the holds test relies on.
  press.applyControl(block(ModeRun, ChannelForce, FlagPump, forceRate(press, 20)));
  QVERIFY(stepUntil(
              press, [&] { return kN(press) >= target; }, 60000) >= 0);
  press.applyControl(block(ModeStop, ChannelForce, FlagPump, 0));
}

}  // namespace

class TestSimModel : public QObject {
  Q_OBJECT

 private slots:
  void startsAtInitialPosition() {
    PressModel press;
    const Measurement m = press.measure();
    // A fresh press sits at -32000 counts with no force, and only the initial and bottom bits are
    // set.
    QCOMPARE(m.position, int16_t(-32000));
    QCOMPARE(m.force, int16_t(0));
    QCOMPARE(m.status[0], kStatus1Initial);
    QCOMPARE(m.status[1], uint8_t(0));
    QCOMPARE(m.status[3], kStatus4Bottom);
    uint8_t payload[kMeasurementSize];
    m.toPayload(payload);
    // This is the expected 12-byte payload encoding of the measurement above, compared byte for
    // byte.
    const uint8_t expected[kMeasurementSize] = {0, 0, 0, 0, 0x00, 0x83, 0, 0, 0x02, 0, 0, 0x01};
    QCOMPARE(QByteArray(reinterpret_cast<char*>(payload), 12), QByteArray(reinterpret_cast<const char*>(expected), 12));
  }

  // Approach at 15 mm/s over 5 mm (a third of a second), then the ramp from contact.
  void loadByForceRate_data() {
    QTest::addColumn<double>("rateKNs");
    QTest::addColumn<double>("targetKN");
    QTest::addColumn<double>("minS");
    QTest::addColumn<double>("maxS");
    // Each expected time is the 1/3 s approach plus target divided by rate. 100 kN at 5 kN/s takes
    // 20 s, so about 20.33 s in all. 150 kN at 20 kN/s takes 7.5 s, so 7.83 s. 10 kN at 0.5 kN/s
    // again takes 20.33 s.
    QTest::newRow("5 kN/s to 100 kN") << 5.0 << 100.0 << 20.1 << 20.8;
    QTest::newRow("20 kN/s to 150 kN") << 20.0 << 150.0 << 7.6 << 8.2;
    QTest::newRow("0.5 kN/s to 10 kN") << 0.5 << 10.0 << 20.1 << 20.8;
  }
  void loadByForceRate() {
    QFETCH(double, rateKNs);
    QFETCH(double, targetKN);
    QFETCH(double, minS);
    QFETCH(double, maxS);
    PressModel press;
    press.applyControl(block(ModeRun, ChannelForce, FlagPump, forceRate(press, rateKNs)));
    // After 100 ms the run has begun; those 100 ms are added back to the time stepUntil reports.
    press.advance(100);
    QVERIFY(press.status1() & kStatus1Running);
    QVERIFY(!(press.status1() & kStatus1Initial));
    const int64_t ms = 100 + stepUntil(
                                 press, [&] { return kN(press) >= targetKN; }, 60000);
    QVERIFY2(ms >= minS * 1000 && ms <= maxS * 1000, qPrintable(QString::number(ms)));
    QVERIFY(!press.broken());
  }

  void displacementControlMovesAtSetpoint() {
    PressModel press(PressConfig{.specimen = false});
    press.applyControl(block(ModeRun, ChannelPosition, FlagPump, speed(press, 2)));
    press.advance(2000);
    // At 2 mm/s for 2 s the piston rises 2 * speed(2) counts. At -1 mm/s for 1 s it then comes
    // back speed(1) counts.
    QCOMPARE(qRound(press.position()), -32000 + speed(press, 2) * 2);
    QVERIFY(!press.atLimit());
    press.applyControl(block(ModeRun, ChannelPosition, FlagPump, -speed(press, 1)));
    press.advance(1000);
    QCOMPARE(qRound(press.position()), -32000 + speed(press, 2) * 2 - speed(press, 1));
  }

  // Whatever holds keeps the piston and the force on the specimen.
  void holds_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("stoppedBit");
    QTest::newRow("stop") << int(ModeStop) << int(ChannelForce) << int(FlagPump) << true;
    QTest::newRow("stop, pump off") << int(ModeStop) << int(ChannelForce) << 0 << true;
    // Only ModeStop sets the stopped bit. A run with no channel, a run without the pump and an
    // unknown mode also hold, but without that bit, and none of them reports running.
    QTest::newRow("run, channel 0") << int(ModeRun) << int(ChannelNone) << int(FlagPump) << false;
    QTest::newRow("run force, no pump") << int(ModeRun) << int(ChannelForce) << 0 << false;
    QTest::newRow("run displacement, no pump") << int(ModeRun) << int(ChannelPosition) << 0 << false;
    QTest::newRow("unknown mode") << 0x33 << int(ChannelForce) << int(FlagPump) << false;
  }
  void holds() {
    QFETCH(int, mode);
    QFETCH(int, channel);
    QFETCH(int, flags);
    QFETCH(bool, stoppedBit);
    PressModel press;
    loadTo(press, 50);
    const double position = press.position();
    const double force = press.force();
    // A setpoint of 30000 would move the press hard if it were honoured. An unchanged position and
    // force after 5 s show that the block was held.
    press.applyControl(block(uint8_t(mode), uint8_t(channel), uint8_t(flags), 30000));
    press.advance(5000);
    QCOMPARE(press.position(), position);
    QCOMPARE(press.force(), force);
    QVERIFY(!(press.status1() & kStatus1Running));
    QCOMPARE(bool(press.status1() & kStatus1Stopped), stoppedBit);
  }

  // 22000 counts (33.6 mm) down: 12 mm/s with the console's leave, 2 mm/s without;
  // the pump makes no difference, the oil drains either way.
  void returnsToInitial_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<double>("minS");
    QTest::addColumn<double>("maxS");
    // 22000 counts at 12 mm/s takes 2.8 s, and at 2 mm/s it takes 16.8 s, hence the two windows.
    // Without FlagReturnEnable the return is the slow one.
    QTest::newRow("fast") << int(FlagReturnEnable | FlagPump) << 2.7 << 2.9;
    QTest::newRow("fast, pump off") << int(FlagReturnEnable) << 2.7 << 2.9;
    QTest::newRow("slow") << int(FlagPump) << 16.7 << 16.9;
    QTest::newRow("slow, pump off") << 0 << 16.7 << 16.9;
  }
  void returnsToInitial() {
    QFETCH(int, flags);
    QFETCH(double, minS);
    QFETCH(double, maxS);
    PressModel press(PressConfig{.specimen = false});
    // At -10000 the piston is above -30000, so neither the initial bit nor the bottom bit may be
    // set before the return.
    press.setPosition(-10000);
    QCOMPARE(press.status1() & kStatus1Initial, 0);
    QCOMPARE(press.status4(), uint8_t(0));
    press.applyControl(block(ModeReturn, ChannelForce, uint8_t(flags), 0));
    const int64_t ms = stepUntil(
        press, [&] { return bool(press.status1() & kStatus1Initial); }, 30000);
    QVERIFY2(ms >= minS * 1000 && ms <= maxS * 1000, qPrintable(QString::number(ms)));
    // One more second shows the piston staying exactly at -32000 with only the initial bit in
    // status1.
    press.advance(1000);
    QCOMPARE(press.position(), -32000.0);
    QCOMPARE(press.status1(), kStatus1Initial);
    QCOMPARE(press.status4(), kStatus4Bottom);
  }

  void bottomSensorBelow30000() {
    PressModel press;
    // The bottom bit is set only strictly below -30000: -30001 sets it, -30000 does not.
    for (auto [pos, bit] : {std::pair{-30001.0, true}, {-30000.0, false}, {-29000.0, false}}) {
      press.setPosition(pos);
      QCOMPARE(bool(press.status4() & kStatus4Bottom), bit);
    }
  }

  // At the peak the force falls away within half a second and the broken bit stays
  // until a return brings the piston home; then a fresh specimen loads again.
  void breaksAtPeak_data() {
    QTest::addColumn<double>("peakKN");
    QTest::newRow("default peak") << 180.0;
    QTest::newRow("weak specimen") << 20.0;
  }
  void breaksAtPeak() {
    QFETCH(double, peakKN);
    PressConfig cfg;
    cfg.peakKN = peakKN;
    PressModel press(cfg);
    press.applyControl(block(ModeRun, ChannelForce, FlagPump, forceRate(press, 20)));
    double highest = 0;
    // The highest force seen before the broken bit appears must reach the configured peak and
    // exceed it by less than 1%.
    QVERIFY(stepUntil(
                press,
                [&] {
                  highest = std::max(highest, kN(press));
                  return press.broken();
                },
                60000) >= 0);
    QVERIFY(highest >= peakKN && highest < peakKN * 1.01);
    QCOMPARE(press.status2(), kStatus2Broken);
    press.applyControl(block(ModeStop, ChannelForce, FlagPump, 0));
    // Within 500 ms of the break, the force falls to exactly zero even though control is stopped.
    // The broken bit still shows 2 s later.
    press.advance(500);
    QCOMPARE(press.force(), 0.0);
    press.advance(2000);
    QCOMPARE(press.status2(), kStatus2Broken);

    press.applyControl(block(ModeReturn, ChannelForce, FlagPump, 0));
    QVERIFY(stepUntil(
                press, [&] { return press.atInitial(); }, 20000) >= 0);
    // One more step after reaching home is taken before status2 must be clear. Loading to half the
    // peak afterwards shows a fresh specimen that does not break.
    press.step();
    QCOMPARE(press.status2(), uint8_t(0));
    loadTo(press, peakKN / 2);
    QVERIFY(!press.broken());
  }

  void breakCommandDropsTheForce() {
    PressModel press;
    loadTo(press, 100);
    press.breakSpecimen();
    QCOMPARE(press.status2(), kStatus2Broken);
    // 200 ms after the break command, the force has dropped from 100 kN to between 10 and 60 kN.
    // By 500 ms it is zero.
    press.advance(200);
    QVERIFY(kN(press) > 10 && kN(press) < 60);
    press.advance(300);
    QCOMPARE(press.force(), 0.0);
  }

  // Unloading by a negative force rate, then down at the moderate speed.
  void unloadsByNegativeRate() {
    PressModel press;
    loadTo(press, 50);
    // 50 kN at -10 kN/s is 5 s of unloading, checked within 4.8 to 5.3 s.
    press.applyControl(block(ModeRun, ChannelForce, FlagPump, forceRate(press, -10)));
    const int64_t ms = stepUntil(
        press, [&] { return press.force() <= 0; }, 20000);
    QVERIFY2(ms >= 4800 && ms <= 5300, qPrintable(QString::number(ms)));
    // When the force reaches zero the piston is not yet home. The run carries on downwards: 5 mm
    // at 3 mm/s takes about 1.67 s, hence more than 1500 ms.
    QVERIFY(!(press.status1() & kStatus1Initial));
    // 5 mm at 3 mm/s
    QVERIFY(stepUntil(
                press, [&] { return press.atInitial(); }, 2000) > 1500);
    // Reaching home during a run leaves the running bit set next to the initial bit.
    QCOMPARE(press.status1(), uint8_t(kStatus1Running | kStatus1Initial));
  }

  void limitBit_data() {
    QTest::addColumn<double>("stiffness");
    QTest::addColumn<double>("peak");  // 0: no specimen
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("setpoint");  // mm/s or kN/s
    QTest::addColumn<int>("runMs");
    QTest::addColumn<bool>("limit");
    // The speed rows show that 10 mm/s is allowed and 20 mm/s is not. Moving down while at the
    // bottom also sets the limit bit. Without a specimen, 14 mm/s for 8 s asks for 112 mm of
    // travel, which reaches the top.
    QTest::newRow("displacement within speed") << 100.0 << 180.0 << int(ChannelPosition) << 10.0 << 200 << false;
    QTest::newRow("displacement beyond speed") << 100.0 << 180.0 << int(ChannelPosition) << 20.0 << 200 << true;
    QTest::newRow("displacement down at the bottom") << 100.0 << 180.0 << int(ChannelPosition) << -1.0 << 200 << true;
    QTest::newRow("displacement to the top") << 100.0 << 0.0 << int(ChannelPosition) << 14.0 << 8000 << true;
    // At 100 kN/mm stiffness, 30 kN/s needs only 0.3 mm/s of piston travel. At 1 kN/mm, 20 kN/s
    // needs 20 mm/s, the speed the displacement rows find beyond the limit, while 10 kN/s needs 10
    // mm/s.
    QTest::newRow("force rate followed") << 100.0 << 180.0 << int(ChannelForce) << 30.0 << 2000 << false;
    QTest::newRow("soft specimen, rate too fast") << 1.0 << 180.0 << int(ChannelForce) << 20.0 << 2000 << true;
    QTest::newRow("soft specimen, rate within") << 1.0 << 180.0 << int(ChannelForce) << 10.0 << 2000 << false;
    // 100 kN/s for 5 s would ask 500 kN of a specimen that lasts to 1000 kN. The press stops at
    // its capacity instead, and the limit bit shows.
    QTest::newRow("press capacity") << 100.0 << 1000.0 << int(ChannelForce) << 100.0 << 5000 << true;
  }
  void limitBit() {
    QFETCH(double, stiffness);
    QFETCH(double, peak);
    QFETCH(int, channel);
    QFETCH(double, setpoint);
    QFETCH(int, runMs);
    QFETCH(bool, limit);
    PressConfig cfg;
    cfg.stiffnessKNperMM = stiffness;
    cfg.peakKN = peak;
    // A peak of 0 in a row means no specimen at all.
    cfg.specimen = peak > 0;
    PressModel press(cfg);
    const int sp = channel == ChannelForce ? forceRate(press, setpoint) : speed(press, setpoint);
    press.applyControl(block(ModeRun, uint8_t(channel), FlagPump, sp));
    press.advance(runMs);
    QCOMPARE(bool(press.status1() & kStatus1Limit), limit);
    // Every row must keep the force within 275 kN, plus half a count for rounding, and leave the
    // specimen unbroken.
    QVERIFY(press.force() <= 275 * press.forceCountsPerKN() + 0.5);
    QVERIFY(!press.broken());
  }

  void measurementNoiseAndOverride() {
    PressModel press;
    // Noise of ±2 counts is put on force and position. The 200 readings must stay in that band and
    // hit all five force values from -2 to 2.
    press.setNoise(2, 7);
    QSet<int> forces;
    for (int i = 0; i < 200; ++i) {
      const Measurement m = press.measure();
      QVERIFY(m.force >= -2 && m.force <= 2);
      QVERIFY(m.position >= -32002 && m.position <= -31998);
      forces.insert(m.force);
    }
    QCOMPARE(forces.size(), 5);
    // 100 kN reads as 10486 counts. 400 kN would be past 32767, and the reading saturates there
    // instead of wrapping. Clearing the override returns the modelled force with its noise.
    press.setForceOverride(100.0);
    QCOMPARE(press.measure().force, int16_t(10486));
    press.setForceOverride(400.0);  // past the 16-bit word
    QCOMPARE(press.measure().force, int16_t(32767));
    press.setForceOverride(std::nullopt);
    QVERIFY(std::abs(press.measure().force) <= 2);
  }

  // The controller's answers, and what it refuses to act on.
  void protocol() {
    PressModel press;
    SimController ctl(press);
    // A poll frame without payload is 8 bytes. The reply carries the measurement, the poll code
    // and kFrameAddress.
    auto poll = ctl.answer(request(CmdPoll, {}).data(), 8);
    QCOMPARE(poll.size(), size_t(22));
    QCOMPARE(poll[3], uint8_t(CmdPoll));
    QCOMPARE(poll[2], kFrameAddress);
    QVERIFY(crcOk(poll));

    uint8_t cb[kControlBlockSize];
    block(ModeRun, ChannelPosition, FlagPump, 1000).toBytes(cb);
    auto control = request(CmdControl, std::vector<uint8_t>(cb, cb + 12));
    auto damaged = control;
    // Flipping one payload bit breaks the CRC. The controller answers nothing, and the press keeps
    // its initial ModeReturn control.
    damaged[10] ^= 0x01;
    QVERIFY(ctl.answer(damaged.data(), damaged.size()).empty());
    QCOMPARE(press.control().mode, uint8_t(ModeReturn));
    // A control block one byte short is refused the same way, even though its CRC is valid.
    auto shortBlock = request(CmdControl, std::vector<uint8_t>(cb, cb + 11));
    QVERIFY(ctl.answer(shortBlock.data(), shortBlock.size()).empty());
    QCOMPARE(press.control().mode, uint8_t(ModeReturn));
    auto reply = ctl.answer(control.data(), control.size());
    // A valid control request gets an 8-byte acknowledgement without payload, and its block is
    // applied to the press.
    QCOMPARE(reply, std::vector<uint8_t>({0x77, 0x75, 0x63, 0x70, 0, 0, 0, 0x0A}));
    QCOMPARE(press.control().mode, uint8_t(ModeRun));
    QCOMPARE(press.control().setpoint, int16_t(1000));

    const std::vector<uint8_t> params{0x77, 1, 11, 22, 0, 0, 0, 0, 33, 0, 1, 0, 0, 0, 0, 0x0A};
    auto write = request(CmdWriteParams, params);
    reply = ctl.answer(write.data(), write.size());
    QCOMPARE(reply, std::vector<uint8_t>({0x77, 0x75, 0x63, 0x50, 0, 0, kWriteStored, 0x0A}));
    // A 10-byte parameter block is not stored, but it still gets the 8-byte reply, with
    // kWriteFailed in byte 6. The read that follows still returns the earlier block.
    auto badWrite = request(CmdWriteParams, std::vector<uint8_t>(10, 9));
    reply = ctl.answer(badWrite.data(), badWrite.size());
    QCOMPARE(reply.size(), size_t(8));
    QCOMPARE(reply[6], kWriteFailed);
    auto read = request(CmdReadParams, {});
    reply = ctl.answer(read.data(), read.size());
    QCOMPARE(reply.size(), size_t(26));
    QVERIFY(crcOk(reply));
    QCOMPARE(std::vector<uint8_t>(reply.begin() + 8, reply.begin() + 24), params);

    // An unknown command code gets no reply at all.
    auto unknown = request(0x33, {});
    QVERIFY(ctl.answer(unknown.data(), unknown.size()).empty());
  }
};

QTEST_GUILESS_MAIN(TestSimModel)
#include "tst_sim_model.moc"
