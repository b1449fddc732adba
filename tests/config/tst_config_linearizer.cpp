// The force linearizer: the calibration example, the segments, and settings that
// must not stop decoding.
#include <QtTest>

#include "config/Linearizer.h"
#include "config/Settings.h"

class TestLinearizer : public QObject {
  Q_OBJECT

 private slots:
  void calibrationExample_data() {
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("corrected");
    // Scale 250 kN, errors 10, 20, 30, 40 N.
    QTest::newRow("below 16 unchanged") << 15 << 15;
    QTest::newRow("first corrected count") << 16 << 15;
    QTest::newRow("2 % point") << 524 << 522;
    QTest::newRow("10 % point") << 2622 << 2619;
    QTest::newRow("50 % point") << 13107 << 13103;
    QTest::newRow("full scale") << 26214 << 26209;
    QTest::newRow("beyond full scale: 100 % error alone") << 30000 << 29995;
    QTest::newRow("negative unchanged") << -100 << -100;
    QTest::newRow("most negative unchanged") << -32768 << -32768;
    QTest::newRow("zero") << 0 << 0;
  }
  void calibrationExample() {
    QFETCH(int, raw);
    QFETCH(int, corrected);
    const int16_t errors[4] = {10, 20, 30, 40};
    QCOMPARE(LinearizeForce(raw, 250, errors), corrected);

    // The settings form reads the same record.
    Settings.ForceScale = 250;
    const int16_t lin[4] = {10, 20, 30, 40};
    std::copy(std::begin(lin), std::end(lin), Settings.ForceLin);
    QCOMPARE(LinearizeForce(raw), corrected);
  }

  // A change of the settings applies to the very next call.
  void readsSettingsOnEveryCall() {
    Settings.ForceScale = 250;
    const int16_t lin[4] = {10, 20, 30, 40};
    std::copy(std::begin(lin), std::end(lin), Settings.ForceLin);
    QCOMPARE(LinearizeForce(30000), 29995);
    Settings.ForceLin[3] = -40;
    QCOMPARE(LinearizeForce(30000), 30004);
    Settings.ForceScale = 0;
    QCOMPARE(LinearizeForce(30000), 30000);
  }

  // Settings typed into the file by hand: decoding must go on, counts below 16 stay
  // as they are, and every result is an ordinary integer.
  void extremeSettingsDoNotFault_data() {
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("e0");
    QTest::addColumn<int>("e1");
    QTest::addColumn<int>("e2");
    QTest::addColumn<int>("e3");
    QTest::newRow("no scale") << 0 << 10 << 20 << 30 << 40;
    QTest::newRow("negative scale") << -250 << 10 << 20 << 30 << 40;
    QTest::newRow("smallest scale, largest errors") << 1 << 32767 << -32768 << 32767 << -32768;
    // 749 kN and -14972 N put the measured 2 % point exactly on count 0.
    QTest::newRow("2 % point measured at zero") << 749 << -14972 << 0 << 0 << 0;
    QTest::newRow("largest scale") << 32767 << -32768 << 32767 << -32768 << 32767;
  }
  void extremeSettingsDoNotFault() {
    QFETCH(int, scale);
    QFETCH(int, e0);
    QFETCH(int, e1);
    QFETCH(int, e2);
    QFETCH(int, e3);
    const int16_t errors[4] = {int16_t(e0), int16_t(e1), int16_t(e2), int16_t(e3)};
    for (int raw = -32768; raw <= 32767; ++raw) {
      const int32_t out = LinearizeForce(raw, scale, errors);
      if (raw < 16 || scale == 0) QCOMPARE(out, raw);
    }
  }

  // A segment whose measured ends meet has no slope: its counts stay uncorrected.
  void degenerateSegmentLeavesCountsAlone() {
    const int16_t errors[4] = {-14972, 0, 0, 0};
    QCOMPARE(LinearizeForce(100, 749, errors), 100);
    QCOMPARE(LinearizeForce(524, 749, errors), 524);
  }
};

QTEST_GUILESS_MAIN(TestLinearizer)
#include "tst_config_linearizer.moc"
