// The console against the simulated press, in real time: a recorded load-to test with its
// hold, the manual program driven by the keys, and the automatic stop and the emergency
// by force. Each run watches every decoded reply once the window has taken it.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <clocale>
#include <memory>

#include "SimProcess.h"
#include "TestConsole.h"
#include "chart/TChart.h"
#include "control/Entries.h"
#include "platform/ui/Widgets.h"

namespace {

void sendKey(QWidget* w, int key) {
  static quint64 timestamp = 1000;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
  press.setTimestamp(++timestamp);
  QApplication::sendEvent(w, &press);
}

// The console linked to the simulator, standing at the initial position.
std::unique_ptr<TestConsole> consoleAtInitialPosition(SimProcess& sim) {
  auto c = std::make_unique<TestConsole>(sim.link());
  const bool ready = waitFor(
      [&] { return c->connection().watchdog() > 0 && c->ctl<TShape>("ledBack")->brushColor() == colors::lime; }, 10000);
  if (!ready) c.reset();
  return c;
}

// Lets a tick run after what the operator just pressed, and the control frame it asked
// for go out.
bool letTickRun(TestConsole& c) {
  const TestController& t = c.controller();
  const uint32_t tick = t.tickCount();
  return waitFor([&] { return t.tickCount() != tick && !c.connection().controlRequested(); }, 3000);
}

// The load-to program by force, as the operator chooses it.
void chooseLoadByForce(TestConsole& c) {
  auto* box = c.ctl<QComboBox>("cbSelPar");
  box->setCurrentIndex(0);
  emit box->activated(0);
}

// Runs `watch` after every decoded reply, once the window has taken it, while in scope.
class DecodeWatch {
 public:
  DecodeWatch(TestConsole& c, std::function<void()> watch)
      : connection_(QObject::connect(&c.connection(), &PressConnection::measured, std::move(watch))) {}
  ~DecodeWatch() { QObject::disconnect(connection_); }
  DecodeWatch(const DecodeWatch&) = delete;
  DecodeWatch& operator=(const DecodeWatch&) = delete;

 private:
  QMetaObject::Connection connection_;
};

}  // namespace

class TestProgramsE2e : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }
  void loadToRecordedRun();
  void strengthOfARun();
  void manualByKeys();
  void autoStopAndEmergencyByForce();
};

void TestProgramsE2e::loadToRecordedRun() {
  SimProcess sim;
  QVERIFY(sim.start({"--noise", "0"}));
  auto c = consoleAtInitialPosition(sim);
  QVERIFY(c);
  const TestController& ctl = c->controller();
  const TMeasurementState& meas = c->meas();
  auto* chart = c->ctl<TChart>("chrtSignTraces");
  auto* back = c->ctl<TSpeedButton>("btBack");
  auto* ledBack = c->ctl<TShape>("ledBack");

  // Load to 100 kN at 5 kN/s, hold 0 (2 s), return.
  chooseLoadByForce(*c);
  c->ctl<TEdit>("edFreeSimpleTime")->setText(QStringLiteral("0"));
  c->button("btFREEnew")->click();
  QVERIFY(ctl.testRunning());
  c->button("btPUMP")->click();
  QVERIFY(c->ctl<TSpeedButton>("btPUMP")->down());
  QVERIFY(letTickRun(*c));

  bool started = false, returned = false, finishedAtReturn = false;
  int samplesAtStart = -1;
  double previousF5 = 0, f5BeforeStop = -1, f5AtStop = -1, leftTop = 0;
  QElapsedTimer clock;
  qint64 stopMs = -1, returnMs = -1;
  {
    DecodeWatch watch(*c, [&] {
      if (!started && ctl.recording() && (meas.status1 & 0x01)) {
        started = true;
        samplesAtStart = ctl.record().sampleCount;
      }
      if (ctl.recording()) leftTop = std::max(leftTop, chart->maximum(TChart::Left));
      if (ctl.holdStarted() && stopMs < 0) {
        stopMs = clock.elapsed();
        f5AtStop = meas.forceMean5;
        f5BeforeStop = previousF5;
      }
      if (stopMs >= 0 && !returned && back->down()) {
        returned = true;
        returnMs = clock.elapsed();
        finishedAtReturn = ctl.testFinished();
      }
      previousF5 = meas.forceMean5;
    });
    clock.start();
    c->button("btPlay")->click();
    QVERIFY(waitFor([&] { return returned && !ctl.recording() && ledBack->brushColor() == colors::lime; }, 90000));
  }

  // Stopped at the first fast force of at least 90.91 kN, held, returned.
  QVERIFY(started);
  QCOMPARE(samplesAtStart, 1);
  QVERIFY2(f5BeforeStop < 90.91 && f5AtStop >= 90.91,
           qPrintable(QStringLiteral("%1 then %2").arg(f5BeforeStop).arg(f5AtStop)));
  // The countdown runs on the tick's whole seconds: two of them end between 1 and 2 s later.
  QVERIFY2(returnMs - stopMs >= 900 && returnMs - stopMs < 10000, qPrintable(QString::number(returnMs - stopMs)));
  QVERIFY(finishedAtReturn);

  // The record holds the run; every series got every sample; the axes followed.
  const TTestRecord& r = ctl.record();
  QVERIFY2(r.sampleCount > 200, qPrintable(QString::number(r.sampleCount)));
  int32_t peak = 0;
  for (int i = 1; i < r.sampleCount; ++i) {
    QVERIFY2(r.timeMs[i] >= r.timeMs[i - 1], qPrintable(QStringLiteral("sample %1 of %2: %3 ms after %4 ms, %5 N")
                                                            .arg(i)
                                                            .arg(r.sampleCount)
                                                            .arg(r.timeMs[i])
                                                            .arg(r.timeMs[i - 1])
                                                            .arg(r.forceN[i])));
    peak = std::max(peak, r.forceN[i]);
  }
  QVERIFY2(peak >= 90910 && peak < 100000, qPrintable(QString::number(peak)));
  QVERIFY(r.forceMax >= 90.91);
  for (const char* series : {"srsRed", "srsFT", "srsLT"})
    QCOMPARE(c->ctl<TPointSeries>(series)->count(), r.sampleCount);
  QCOMPARE(c->ctl<QLabel>("stFMAX")->text(), formatC("%7.3f", r.forceMax));
  // The force axis grew from its start (a tenth of the scale) and kept the peak in view.
  QVERIFY2(leftTop > 25 && leftTop >= peak / 1000.0, qPrintable(QStringLiteral("%1 for %2 N").arg(leftTop).arg(peak)));

  // The three views of the recorded test, for a look.
  const QList<QPair<const char*, QString>> views{
      {"btFT", "/tmp/views-ft.png"}, {"btET", "/tmp/views-lt.png"}, {"btFE", "/tmp/views-fl.png"}};
  for (const auto& [button, file] : views) {
    c->button(button)->click();
    QTest::qWait(200);  // the chart draws at most every 80 ms
    QVERIFY(c->form->grab().save(file));
  }
  QVERIFY(c->ctl<TPointSeries>("srsRed")->isVisible());
  QVERIFY(chart->maximum(TChart::Left) >= r.forceMax);
}

// A 150 mm cube loaded at 13.5 kN/s (0.6 MPa/s): the live stress rate is shown in range
// while the press loads; at rest the strength line gives the rate within 5 % of 0.6 MPa/s
// with the verdict of EN 12390-3, and the test is saved by itself.
void TestProgramsE2e::strengthOfARun() {
  SimProcess sim;
  QVERIFY(sim.start({"--noise", "0"}));
  auto c = consoleAtInitialPosition(sim);
  QVERIFY(c);
  const TestController& ctl = c->controller();
  auto* rate = c->ctl<TStaticText>("stRateR");
  auto* ledBack = c->ctl<TShape>("ledBack");
  c->ctl<TEdit>("edFREEsize")->setText(QStringLiteral("22500"));
  chooseLoadByForce(*c);
  c->ctl<TEdit>("edFreeSimpleSetForce")->setText(QStringLiteral("150"));
  c->ctl<TEdit>("edFreeSimpleSetSpeed")->setText(QStringLiteral("13.5"));
  c->ctl<TEdit>("edFreeSimpleTime")->setText(QStringLiteral("0"));
  c->button("btFREEnew")->click();
  QVERIFY(ctl.testRunning());
  c->button("btPUMP")->click();
  QVERIFY(letTickRun(*c));

  int inRange = 0, outOfRange = 0;
  bool returned = false;
  {
    DecodeWatch watch(*c, [&] {
      const double f = c->meas().forceMean5;
      if (ctl.runButton() == RunButton::Start && f > 45 && f < 120) {
        const QColor colour = rate->palette().color(QPalette::WindowText);
        ++(colour == colors::darkGreen ? inRange : outOfRange);
      }
      if (c->ctl<TSpeedButton>("btBack")->down()) returned = true;
    });
    c->button("btPlay")->click();
    QVERIFY(waitFor([&] { return returned && !ctl.recording() && ledBack->brushColor() == colors::lime; }, 60000));
  }
  QVERIFY2(inRange > 50 && outOfRange <= inRange / 20,
           qPrintable(QStringLiteral("%1 frames in range, %2 out").arg(inRange).arg(outOfRange)));

  const QString line = c->ctl<TStaticText>("stStrength")->text();
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("^fc = (\\d+\\.\\d{3}) МПа   v = (\\d\\.\\d{3}) МПа/с ✓$")).match(line);
  QVERIFY2(m.hasMatch(), qPrintable(line));
  QVERIFY2(qAbs(m.captured(1).toDouble() - ctl.record().forceMax * 1000 / 22500) < 0.001, qPrintable(line));
  QVERIFY2(qAbs(m.captured(2).toDouble() - 0.6) <= 0.03, qPrintable(line));
  QVERIFY2(
      waitFor(
          [&] {
            return c->form->statusBar()->currentMessage().startsWith(QStringLiteral("Испытание сохранено в файл "));
          },
          3000),
      qPrintable(c->form->statusBar()->currentMessage()));
  const QString keep = qEnvironmentVariable("OSTRAK_PNG_DIR");
  if (!keep.isEmpty()) QVERIFY(c->form->grab().save(keep + QStringLiteral("/strength-run.png")));
}

void TestProgramsE2e::manualByKeys() {
  SimProcess sim;
  QVERIFY(sim.start({"--noise", "0"}));
  auto c = consoleAtInitialPosition(sim);
  QVERIFY(c);
  const TestController& ctl = c->controller();
  const TMeasurementState& meas = c->meas();
  TMainForm* f = c->form.get();
  auto* down = c->ctl<TSpeedButton>("btDown");
  auto* back = c->ctl<TSpeedButton>("btBack");
  auto* handSpeed = c->ctl<QLabel>("stHandSpeed");

  c->button("btFREEhand")->click();
  QVERIFY(waitFor([&] { return down->down() && ctl.program() == Program::Manual; }, 3000));
  c->button("btFREEnew")->click();
  QVERIFY(ctl.testRunning());
  c->button("btPUMP")->click();
  QVERIFY(letTickRun(*c));
  c->button("btPlay")->click();
  QVERIFY(letTickRun(*c));
  sendKey(f, Qt::Key_Space);  // stop
  QVERIFY(c->ctl<TSpeedButton>("btStop")->down());
  QVERIFY(letTickRun(*c));
  sendKey(f, Qt::Key_Space);  // and run again
  QVERIFY(c->ctl<TSpeedButton>("btPlay")->down());
  QVERIFY(letTickRun(*c));

  sendKey(f, Qt::Key_Up);
  QVERIFY(c->ctl<TSpeedButton>("btUp")->down());
  for (int i = 0; i < 10; ++i) sendKey(f, Qt::Key_Right);
  QCOMPARE(handSpeed->text(), QStringLiteral("10.00"));
  QVERIFY2(waitFor([&] { return meas.forceMean20 > 20 && ctl.testSeconds() >= 3; }, 30000),
           qPrintable(QString::number(meas.forceMean20)));

  bool returned = false, finished = false, broken = false;
  int countsAtReturn = -1;
  {
    DecodeWatch watch(*c, [&] {
      if (!returned && back->down()) {
        returned = true;
        finished = ctl.testFinished();
        broken = ctl.specimenBroken();
        countsAtReturn = meas.forceCounts;
      }
    });
    sendKey(f, Qt::Key_Down);
    QVERIFY(down->down());
    QCOMPARE(handSpeed->text(), QStringLiteral("-10.00"));
    QVERIFY(waitFor([&] { return returned; }, 30000));
  }
  QVERIFY(finished);
  QVERIFY(!broken);
  QVERIFY(countsAtReturn < 64);
  QVERIFY(waitFor([&] { return c->ctl<TShape>("ledBack")->brushColor() == colors::lime; }, 20000));
}

void TestProgramsE2e::autoStopAndEmergencyByForce() {
  SimProcess sim;
  QVERIFY(sim.start({"--noise", "0"}));
  auto c = consoleAtInitialPosition(sim);
  QVERIFY(c);
  const TestController& ctl = c->controller();
  auto* limit = c->ctl<TEdit>("edAUTOSTOP");

  chooseLoadByForce(*c);
  c->button("btFREEnew")->click();
  QVERIFY(ctl.testRunning());
  c->button("btPUMP")->click();
  QVERIFY(letTickRun(*c));
  limit->setText(QStringLiteral("30"));
  c->button("btPlay")->click();
  QCOMPARE(int(ctl.forceStopLimit()), 30);

  QVERIFY(sim.command(QStringLiteral("force 29")));  // 97 % of the limit
  QVERIFY(waitFor([&] { return c->ctl<TSpeedButton>("btStop")->down(); }, 10000));
  QCOMPARE(limit->color(), colors::yellow);
  QVERIFY(ctl.testRunning());
  QVERIFY(waitFor([&] { return c->ctl<TShape>("ForceWrn")->brushColor() == colors::red; }, 3000));
  QVERIFY(
      waitFor([&] { return c->ctl<TShape>("ledStop")->brushColor() == colors::lime; }, 5000));  // the press reports it

  QVERIFY(sim.command(QStringLiteral("force 34")));  // 113 %
  QVERIFY(waitFor([&] { return c->ctl<TSpeedButton>("btBack")->down(); }, 10000));
  QVERIFY(!ctl.testRunning());
  QVERIFY(!c->ctl<TSpeedButton>("btPUMP")->down());
  QCOMPARE(limit->color(), colors::red);
  QVERIFY(sim.command(QStringLiteral("release")));
  QVERIFY(waitFor([&] { return c->ctl<TShape>("ledBack")->brushColor() == colors::lime; }, 20000));
}

QTEST_MAIN(TestProgramsE2e)
#include "tst_e2e_programs.moc"
