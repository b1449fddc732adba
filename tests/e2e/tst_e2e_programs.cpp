// The console against the simulated press, in real time: a recorded load-to test with its
// hold, the manual program driven by the keys, and the automatic stop and the emergency
// by force. Each run watches every decoded reply through the window's decoding.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <clocale>

#include "control/Entries.h"
#include "ProgramsConsole.h"
#include "SimProcess.h"
#include "chart/TChart.h"

namespace {

void sendKey(QWidget* w, int key) {
  static quint64 timestamp = 1000;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
  press.setTimestamp(++timestamp);
  QApplication::sendEvent(w, &press);
}

// The console linked to the simulator, standing at the initial position.
std::unique_ptr<Console> consoleAtInitialPosition(SimProcess& sim) {
  auto c = startConsole(sim.link());
  const bool ready = waitFor(
      [&] { return c->form->linkWatchdog > 0 && c->form->ledBack->brushColor() == colors::lime; }, 10000);
  if (!ready) c.reset();
  return c;
}

// Lets the tick remember the buttons the operator just pressed.
void letTickRun() { QTest::qWait(300); }

}  // namespace

class TestProgramsE2e : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }
  void loadToRecordedRun();
  void manualByKeys();
  void autoStopAndEmergencyByForce();
};

void TestProgramsE2e::loadToRecordedRun() {
  SimProcess sim;
  QVERIFY(sim.start({"--noise", "0"}));
  auto c = consoleAtInitialPosition(sim);
  QVERIFY(c);
  WatchedForm* f = c->form.get();

  // Load to 100 kN at 5 kN/s, hold 0 (2 s), return.
  f->cbSelPar->setCurrentIndex(0);
  f->cbSelParChange();
  f->edFreeSimpleTime->setText(QStringLiteral("0"));
  f->btFREEnew->click();
  QVERIFY(f->TestRunning);
  f->btPUMP->click();
  QVERIFY(f->btPUMP->down());
  letTickRun();

  bool started = false, returned = false, finishedAtReturn = false;
  int samplesAtStart = -1;
  double previousF5 = 0, f5BeforeStop = -1, f5AtStop = -1, leftTop = 0;
  QElapsedTimer clock;
  qint64 stopMs = -1, returnMs = -1;
  f->afterDecode = [&] {
    if (!started && f->recording && (f->meas.status1 & 0x01)) {
      started = true;
      samplesAtStart = f->record.sampleCount;
    }
    if (f->recording) leftTop = std::max(leftTop, f->chrtSignTraces->maximum(TChart::Left));
    if (f->holdStarted && stopMs < 0) {
      stopMs = clock.elapsed();
      f5AtStop = f->meas.forceMean5;
      f5BeforeStop = previousF5;
    }
    if (stopMs >= 0 && !returned && f->btBack->down()) {
      returned = true;
      returnMs = clock.elapsed();
      finishedAtReturn = f->testFinished;
    }
    previousF5 = f->meas.forceMean5;
  };
  clock.start();
  f->btPlay->click();
  QVERIFY(waitFor([&] { return returned && !f->recording && f->ledBack->brushColor() == colors::lime; }, 90000));
  f->afterDecode = nullptr;

  // Stopped at the first fast force of at least 90.91 kN, held, returned.
  QVERIFY(started);
  QCOMPARE(samplesAtStart, 1);
  QVERIFY2(f5BeforeStop < 90.91 && f5AtStop >= 90.91,
           qPrintable(QStringLiteral("%1 then %2").arg(f5BeforeStop).arg(f5AtStop)));
  // The countdown runs on the tick's whole seconds: two of them end between 1 and 2 s later.
  QVERIFY2(returnMs - stopMs >= 900 && returnMs - stopMs < 10000, qPrintable(QString::number(returnMs - stopMs)));
  QVERIFY(finishedAtReturn);

  // The record holds the run; every series got every sample; the axes followed.
  const TTestRecord& r = f->record;
  QVERIFY2(r.sampleCount > 200, qPrintable(QString::number(r.sampleCount)));
  int32_t peak = 0;
  for (int i = 1; i < r.sampleCount; ++i) {
    QVERIFY2(r.timeMs[i] >= r.timeMs[i - 1], qPrintable(QStringLiteral("sample %1 of %2: %3 ms after %4 ms, %5 N")
                                                          .arg(i).arg(r.sampleCount).arg(r.timeMs[i])
                                                          .arg(r.timeMs[i - 1]).arg(r.forceN[i])));
    peak = std::max(peak, r.forceN[i]);
  }
  QVERIFY2(peak >= 90910 && peak < 100000, qPrintable(QString::number(peak)));
  QVERIFY(r.forceMax >= 90.91);
  for (TPointSeries* s : {f->srsRed, f->srsFT, f->srsLT}) QCOMPARE(s->count(), r.sampleCount);
  QCOMPARE(f->stFMAX->text(), formatC("%7.3f", r.forceMax));
  // The force axis grew from its start (a tenth of the scale) and kept the peak in view.
  QVERIFY2(leftTop > 25 && leftTop >= peak / 1000.0, qPrintable(QStringLiteral("%1 for %2 N").arg(leftTop).arg(peak)));

  // The three views of the recorded test, for a look.
  const QList<QPair<TSpeedButton*, QString>> views{
      {f->btFT, "/tmp/views-ft.png"}, {f->btET, "/tmp/views-lt.png"}, {f->btFE, "/tmp/views-fl.png"}};
  for (const auto& [button, file] : views) {
    button->click();
    QTest::qWait(200);  // the chart draws at most every 80 ms
    QVERIFY(f->grab().save(file));
  }
  QVERIFY(f->srsRed->isVisible());
  QVERIFY(f->chrtSignTraces->maximum(TChart::Left) >= r.forceMax);
}

void TestProgramsE2e::manualByKeys() {
  SimProcess sim;
  QVERIFY(sim.start({"--noise", "0"}));
  auto c = consoleAtInitialPosition(sim);
  QVERIFY(c);
  WatchedForm* f = c->form.get();

  f->btFREEhand->click();
  QVERIFY(waitFor([&] { return f->btDown->down() && f->progManual; }, 3000));
  f->btFREEnew->click();
  QVERIFY(f->TestRunning);
  f->btPUMP->click();
  letTickRun();
  f->btPlay->click();
  letTickRun();
  sendKey(f, Qt::Key_Space);  // stop
  QVERIFY(f->btStop->down());
  letTickRun();
  sendKey(f, Qt::Key_Space);  // and run again
  QVERIFY(f->btPlay->down());
  letTickRun();

  sendKey(f, Qt::Key_Up);
  QVERIFY(f->btUp->down());
  for (int i = 0; i < 10; ++i) sendKey(f, Qt::Key_Right);
  QCOMPARE(f->stHandSpeed->text(), QStringLiteral("10.00"));
  QVERIFY2(waitFor([&] { return f->meas.forceMean20 > 20 && f->testSeconds >= 3; }, 30000),
           qPrintable(QString::number(f->meas.forceMean20)));

  bool returned = false, finished = false, broken = false;
  int countsAtReturn = -1;
  f->afterDecode = [&] {
    if (!returned && f->btBack->down()) {
      returned = true;
      finished = f->testFinished;
      broken = f->specimenBroken;
      countsAtReturn = f->meas.forceCounts;
    }
  };
  sendKey(f, Qt::Key_Down);
  QVERIFY(f->btDown->down());
  QCOMPARE(f->stHandSpeed->text(), QStringLiteral("-10.00"));
  QVERIFY(waitFor([&] { return returned; }, 30000));
  f->afterDecode = nullptr;
  QVERIFY(finished);
  QVERIFY(!broken);
  QVERIFY(countsAtReturn < 64);
  QVERIFY(waitFor([&] { return f->ledBack->brushColor() == colors::lime; }, 20000));
}

void TestProgramsE2e::autoStopAndEmergencyByForce() {
  SimProcess sim;
  QVERIFY(sim.start({"--noise", "0"}));
  auto c = consoleAtInitialPosition(sim);
  QVERIFY(c);
  WatchedForm* f = c->form.get();

  f->cbSelPar->setCurrentIndex(0);
  f->cbSelParChange();
  f->btFREEnew->click();
  QVERIFY(f->TestRunning);
  f->btPUMP->click();
  letTickRun();
  f->edAUTOSTOP->setText(QStringLiteral("30"));
  f->btPlay->click();
  QCOMPARE(int(f->forceStopLimit), 30);

  QVERIFY(sim.command(QStringLiteral("force 29")));  // 97 % of the limit
  QVERIFY(waitFor([&] { return f->btStop->down(); }, 10000));
  QCOMPARE(f->edAUTOSTOP->color(), colors::yellow);
  QVERIFY(f->TestRunning);
  QVERIFY(waitFor([&] { return f->ForceWrn->brushColor() == colors::red; }, 3000));
  QVERIFY(waitFor([&] { return f->ledStop->brushColor() == colors::lime; }, 5000));  // the press reports it

  QVERIFY(sim.command(QStringLiteral("force 34")));  // 113 %
  QVERIFY(waitFor([&] { return f->btBack->down(); }, 10000));
  QVERIFY(!f->TestRunning);
  QVERIFY(!f->btPUMP->down());
  QCOMPARE(f->edAUTOSTOP->color(), colors::red);
  QVERIFY(sim.command(QStringLiteral("release")));
  QVERIFY(waitFor([&] { return f->ledBack->brushColor() == colors::lime; }, 20000));
}

QTEST_MAIN(TestProgramsE2e)
#include "tst_e2e_programs.moc"
