// A cycle test against the simulated press, in real time: three cycles from 10 to 40 kN
// at 5 kN/s, reversed at the thresholds of the program, counted down, then returned. (The
// reversal tolerances depend on the rate, not on the band, so a narrow band tests the same.)
#include <QLabel>
#include <QTest>
#include <clocale>
#include <memory>

#include "SimProcess.h"
#include "TestConsole.h"
#include "platform/ui/Widgets.h"

class TestProgramsE2eCycle : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }
  void threeCycles();
};

void TestProgramsE2eCycle::threeCycles() {
  constexpr int kUpper = 40;  // kN
  SimProcess sim;
  QVERIFY(sim.start({"--noise", "0"}));
  TestConsole c(sim.link());
  const TestController& ctl = c.controller();
  const TMeasurementState& meas = c.meas();
  auto* ledBack = c.ctl<TShape>("ledBack");
  auto* back = c.ctl<TSpeedButton>("btBack");
  auto* cycle = c.ctl<QLabel>("lbCycle");
  QVERIFY(waitFor([&] { return c.connection().watchdog() > 0 && ledBack->brushColor() == colors::lime; }, 10000));

  c.button("btFREEcycle")->click();
  QVERIFY(waitFor([&] { return ctl.program() == Program::Cycle; }, 3000));
  c.ctl<TEdit>("edFreeCycleSetForceMin")->setText(QStringLiteral("10"));
  c.ctl<TEdit>("edFreeCycleSetForceMax")->setText(QString::number(kUpper));
  c.ctl<TEdit>("edFreeCycleSetSpeed")->setText(QStringLiteral("5"));
  c.ctl<TEdit>("edFreeCycleCount")->setText(QStringLiteral("3"));
  c.button("btFREEnew")->click();
  QVERIFY(ctl.testRunning());
  c.button("btPUMP")->click();
  // The pump's control frame goes out before the start.
  QVERIFY(waitFor([&] { return !c.connection().controlRequested(); }, 3000));

  QList<double> downAt, upAt;
  QStringList counted;
  bool up = true, returned = false, finished = false;
  // After every decoded reply, once the window has taken it.
  const QMetaObject::Connection watch = QObject::connect(&c.connection(), &PressConnection::measured, [&] {
    if (up && !ctl.directionUp()) downAt << meas.forceMean5;
    if (!up && ctl.directionUp()) upAt << meas.forceMean5;
    up = ctl.directionUp();
    if (!cycle->isHidden() && (counted.isEmpty() || counted.last() != cycle->text())) counted << cycle->text();
    if (!returned && back->down()) {
      returned = true;
      finished = ctl.testFinished();
    }
  });
  c.button("btPlay")->click();
  const bool ended = waitFor([&] { return returned; }, 240000);
  QObject::disconnect(watch);
  QVERIFY(ended);

  QCOMPARE(counted, (QStringList{"3", "2", "1"}));
  QCOMPARE(downAt.size(), 3);
  QCOMPARE(upAt.size(), 3);
  for (double force : downAt)
    QVERIFY2(force >= kUpper - 1.25 && force < kUpper + 0.5, qPrintable(QString::number(force)));
  for (double force : upAt) QVERIFY2(force <= 10 + 5.0 / 3 && force > 9, qPrintable(QString::number(force)));
  QCOMPARE(ctl.cyclesDone(), int16_t(3));
  QVERIFY(finished);
  QVERIFY(!ctl.specimenBroken());
  QVERIFY(waitFor([&] { return ledBack->brushColor() == colors::lime; }, 20000));
}

QTEST_MAIN(TestProgramsE2eCycle)
#include "tst_e2e_cycle.moc"
