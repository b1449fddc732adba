// A cycle test against the simulated press, in real time: three cycles from 10 to 100 kN
// at 5 kN/s, reversed at the thresholds of the program, counted down, then returned.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <clocale>

#include "ProgramsConsole.h"
#include "SimProcess.h"

class TestProgramsE2eCycle : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }
  void threeCycles();
};

void TestProgramsE2eCycle::threeCycles() {
  SimProcess sim;
  QVERIFY(sim.start({"--noise", "0"}));
  auto c = startConsole(sim.link());
  WatchedForm* f = c->form.get();
  QVERIFY(waitFor([&] { return f->linkWatchdog > 0 && f->ledBack->brushColor() == colors::lime; }, 10000));

  f->btFREEcycle->click();
  QVERIFY(waitFor([&] { return f->progCycle; }, 3000));
  f->edFreeCycleSetForceMin->setText(QStringLiteral("10"));
  f->edFreeCycleSetForceMax->setText(QStringLiteral("100"));
  f->edFreeCycleSetSpeed->setText(QStringLiteral("5"));
  f->edFreeCycleCount->setText(QStringLiteral("3"));
  f->btFREEnew->click();
  QVERIFY(f->TestRunning);
  f->btPUMP->click();
  QTest::qWait(300);

  QList<double> downAt, upAt;
  QStringList counted;
  bool up = true, returned = false, finished = false;
  f->afterDecode = [&] {
    if (up && !f->directionUp) downAt << f->meas.forceMean5;
    if (!up && f->directionUp) upAt << f->meas.forceMean5;
    up = f->directionUp;
    if (!f->lbCycle->isHidden() && (counted.isEmpty() || counted.last() != f->lbCycle->text()))
      counted << f->lbCycle->text();
    if (!returned && f->btBack->down()) {
      returned = true;
      finished = f->testFinished;
    }
  };
  f->btPlay->click();
  QVERIFY(waitFor([&] { return returned; }, 240000));
  f->afterDecode = nullptr;

  QCOMPARE(counted, (QStringList{"3", "2", "1"}));
  QCOMPARE(downAt.size(), 3);
  QCOMPARE(upAt.size(), 3);
  for (double force : downAt) QVERIFY2(force >= 98.75 && force < 100.5, qPrintable(QString::number(force)));
  for (double force : upAt) QVERIFY2(force <= 10 + 5.0 / 3 && force > 9, qPrintable(QString::number(force)));
  QCOMPARE(f->cyclesDone, int16_t(3));
  QVERIFY(finished);
  QVERIFY(!f->specimenBroken);
  QVERIFY(waitFor([&] { return f->ledBack->brushColor() == colors::lime; }, 20000));
}

QTEST_MAIN(TestProgramsE2eCycle)
#include "tst_e2e_cycle.moc"
