// The test programs as the window runs them, without a controller: the indication, the
// control tick with its automatic stops and status bar, the ranging of the plot, the set-up
// and run buttons, supervision, manual control and its keys, and the journal.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <clocale>

#include "ProgramsConsole.h"
#include "config/Settings.h"
#include "chart/TChart.h"

namespace {

void ticks(TMainForm* f, int n) {
  for (int i = 0; i < n; ++i) f->controlTick();
}

// "Принять" of the load-to program by force, as the operator sets it up.
void acceptLoadKn(TMainForm* f, const QString& target, const QString& speed, const QString& minutes) {
  f->btFREEsimple->setDownState(true);
  f->cbSelPar->setCurrentIndex(0);
  f->edFreeSimpleSetForce->setText(target);
  f->edFreeSimpleSetSpeed->setText(speed);
  f->edFreeSimpleTime->setText(minutes);
  f->btFREEnew->click();
}

// Start of an accepted program by the operator; the tick then remembers the run buttons.
void start(TMainForm* f) {
  f->btPlay->click();
  f->controlTick();
}

void sendKey(QWidget* w, int key, bool autoRepeat = false) {
  const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
  static quint64 timestamp = 1000;  // each press a moment of its own, as the desktop stamps them
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
  press.setTimestamp(++timestamp);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text, autoRepeat);
  release.setTimestamp(++timestamp);
  QApplication::sendEvent(w, &release);
}

// The manual program chosen at the initial position and accepted.
void acceptManual(TMainForm* f) {
  f->btFREEhand->click();
  f->controlTick();  // the interlocks set the manual panel up
  f->btFREEnew->click();
  f->controlTick();
}

}  // namespace

class TestProgramsWindow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }

  void forceReadoutByScale_data();
  void forceReadoutByScale();
  void stress_data();
  void stress();
  void recordingFollowsRunBit();
  void returnKeepsTheRecordsClock();
  void autoStops_data();
  void autoStops();
  void warningLampBlinks();
  void statusBarAndTestTime();
  void holdCountdown();
  void rangingWhileRecording();
  void autoScaleOfViews_data();
  void autoScaleOfViews();
  void acceptChecks_data();
  void acceptChecks();
  void acceptConversionErrorAbandonsHandler();
  void startBoundsLimits_data();
  void startBoundsLimits();
  void startWithLimitNotANumber();
  void enterAccepts();
  void stopBeforeAcceptance();
  void emergencyNeedsReset();
  void loadToTargetHoldAndReturn();
  void supervisionReturns_data();
  void supervisionReturns();
  void cycleReversalsAndCount();
  void keyFilters_data();
  void keyFilters();
  void keyboardHookConditions();
  void manualSpeedKeys();
  void spaceStartsAndStops();
  void manualSetupClearsDirection();
  void journalLines();
  void journalSave();
};

// ---------------------------------------------------------------- indication

void TestProgramsWindow::forceReadoutByScale_data() {
  QTest::addColumn<int>("scale");
  QTest::addColumn<QString>("text");
  QTest::newRow("100") << 100 << QStringLiteral("  12.346");
  QTest::newRow("101") << 101 << QStringLiteral("   12.35");
  QTest::newRow("500") << 500 << QStringLiteral("   12.35");
  QTest::newRow("501") << 501 << QStringLiteral("    12.3");
  QTest::newRow("2500") << 2500 << QStringLiteral("    12.3");
  QTest::newRow("2501") << 2501 << QStringLiteral("      12");
}

void TestProgramsWindow::forceReadoutByScale() {
  QFETCH(int, scale);
  QFETCH(QString, text);
  auto c = startConsole();
  TMainForm* f = c->form.get();
  Settings.ForceScale = int16_t(scale);
  f->meas.forceMean20 = 12.3456;
  f->meas.positionMean20 = 1.5;
  f->meas.forceRate = -0.1234;
  f->refreshIndication();
  Settings.ForceScale = 250;
  QCOMPARE(f->stFORCE->text(), text);
  QCOMPARE(f->stLEN->text(), QStringLiteral("   1.500"));
  QCOMPARE(f->stSPEEDf->text(), QStringLiteral("   -0.12"));
}

void TestProgramsWindow::stress_data() {
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("area");
  QTest::addColumn<QString>("stress");
  QTest::newRow("no test") << false << "100" << "0";
  QTest::newRow("area 0") << true << "0" << "0";
  QTest::newRow("area 100") << true << "100" << "   123.5";
}

void TestProgramsWindow::stress() {
  QFETCH(bool, accepted);
  QFETCH(QString, area);
  QFETCH(QString, stress);
  auto c = startConsole();
  TMainForm* f = c->form.get();
  f->edFREEsize->setText(area);
  if (accepted) acceptLoadKn(f, "100", "5", "0");
  QCOMPARE(f->TestRunning, accepted);
  f->meas.forceMean20 = 12.3456;
  f->refreshIndication();
  QCOMPARE(f->stCurrR->text(), stress);
}

void TestProgramsWindow::recordingFollowsRunBit() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  // Running and initial position in one status: first disarmed, then a new recording.
  f->meas.status1 = 0x03;
  f->refreshIndication();
  QVERIFY(f->recording);
  QCOMPARE(f->record.sampleCount, 1);
  for (TPointSeries* s : {f->srsRed, f->srsFT, f->srsLT}) QCOMPARE(s->count(), 1);
  QVERIFY(f->btFE->down());
  QVERIFY(f->srsRed->isVisible() && !f->srsFT->isVisible() && !f->srsLT->isVisible());
  QCOMPARE(f->chrtSignTraces->maximum(TChart::Left), 25.0);
  QCOMPARE(f->chrtSignTraces->increment(TChart::Left), 2.0);
  QCOMPARE(f->ledRun->brushColor(), colors::lime);
  QCOMPARE(f->stZeroState->background(), colors::lime);

  // Running, contact taken: each frame is a sample and a point in every series.
  f->meas.status1 = 0x01;
  f->meas.contactLatched = true;
  f->meas.forceMean5 = 10.5;
  f->meas.deformationMean5 = 0.25;
  f->meas.elapsedMs = 100;
  f->recordFrame();
  f->refreshIndication();
  QCOMPARE(f->record.sampleCount, 2);
  QCOMPARE(f->record.forceN[1], 10500);
  QCOMPARE(f->record.deformUm[1], 250);
  for (TPointSeries* s : {f->srsRed, f->srsFT, f->srsLT}) QCOMPARE(s->count(), 2);
  QCOMPARE(f->stFMAX->text(), QStringLiteral(" 10.500"));
  QCOMPARE(f->stDMAX->text(), QStringLiteral("  0.25"));
  QCOMPARE(f->ledBack->brushColor(), colors::silver);

  // The initial position ends the recording: later frames add nothing.
  f->meas.status1 = 0x02;
  f->refreshIndication();
  QVERIFY(!f->recording);
  QVERIFY(!f->meas.contactLatched);
  f->meas.contactLatched = true;
  f->recordFrame();
  QCOMPARE(f->record.sampleCount, 2);
  QCOMPARE(f->srsFT->count(), 2);
}

// "в Исходное" under load: the unloading is recorded on the same clock and deformation
// zero; the contact is not taken afresh in the middle of the record.
void TestProgramsWindow::returnKeepsTheRecordsClock() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  acceptLoadKn(f, "100", "5", "0");
  start(f);
  uint8_t payload[12] = {};
  auto frame = [&](int forceCounts, int position) {
    payload[0] = uint8_t(forceCounts & 0xFF);
    payload[1] = uint8_t(forceCounts >> 8);
    payload[4] = uint8_t(position & 0xFF);
    payload[5] = uint8_t((position >> 8) & 0xFF);
    payload[8] = 0x01;  // running
    applyFrameGap(f->meas, 50);
    applyMeasurement(f->meas, payload, 250, 100, nullptr);
    f->recordFrame();
    f->refreshIndication();
  };
  for (int i = 0; i < 40; ++i) frame(1000 + 200 * i, -20000 + 10 * i);
  const int before = f->record.sampleCount;
  const uint32_t lastTime = f->record.timeMs[before - 1];
  f->btBack->click();
  frame(9000, -20400);
  QVERIFY(f->record.sampleCount > before);
  QVERIFY(f->record.timeMs[f->record.sampleCount - 1] > lastTime);
  QCOMPARE(f->meas.positionZero, -20000);  // the deformation keeps its zero
}

// ---------------------------------------------------------------- control tick

void TestProgramsWindow::autoStops_data() {
  QTest::addColumn<QString>("run");  // the run button down: play, back
  QTest::addColumn<bool>("downDir");  // btDown down
  QTest::addColumn<bool>("byDeform");  // deformation against its limit (enabled) instead of force
  QTest::addColumn<double>("value");
  QTest::addColumn<bool>("warning");
  QTest::addColumn<bool>("stopped");
  QTest::addColumn<bool>("emergency");
  QTest::addColumn<QColor>("colour");
  // force limit 100 kN
  QTest::newRow("F 79.9") << "play" << false << false << 79.9 << false << false << false << colors::white;
  QTest::newRow("F 80 warns") << "play" << false << false << 80.0 << true << false << false << colors::white;
  QTest::newRow("F 95 stops") << "play" << false << false << 95.0 << true << true << false << colors::yellow;
  QTest::newRow("F 95 going down") << "play" << true << false << 95.0 << true << false << false << colors::white;
  QTest::newRow("F 95 returning") << "back" << false << false << 95.0 << true << false << false << colors::white;
  QTest::newRow("F 110 emergency") << "play" << false << false << 110.5 << true << true << true << colors::red;
  QTest::newRow("F 110 returning") << "back" << false << false << 110.5 << true << false << true << colors::red;
  // deformation limit 10 mm
  QTest::newRow("dL 9.4") << "play" << false << true << 9.4 << false << false << false << colors::white;
  QTest::newRow("dL 9.5 stops") << "play" << false << true << 9.5 << false << true << false << colors::yellow;
  QTest::newRow("dL 9.5 returning") << "back" << false << true << 9.5 << false << false << false << colors::white;
  QTest::newRow("dL 11 emergency") << "play" << false << true << 11.1 << false << true << true << colors::yellow;
}

void TestProgramsWindow::autoStops() {
  QFETCH(QString, run);
  QFETCH(bool, downDir);
  QFETCH(bool, byDeform);
  QFETCH(double, value);
  QFETCH(bool, warning);
  QFETCH(bool, stopped);
  QFETCH(bool, emergency);
  QFETCH(QColor, colour);
  auto c = startConsole();
  TMainForm* f = c->form.get();
  acceptLoadKn(f, "100", "5", "0");
  f->btPUMP->click();
  QVERIFY(f->btPUMP->down());
  f->forceStopLimit = 100;
  f->deformStopLimit = 10;
  f->cbAutoStopLenEn->setChecked(byDeform);
  (run == "play" ? f->btPlay : f->btBack)->setDownState(true);
  if (downDir) f->btDown->setDownState(true);
  TEdit* edit = byDeform ? f->edAUTOSTOPLen : f->edAUTOSTOP;
  edit->setColor(colors::grey);
  (byDeform ? f->meas.deformationMean20 : f->meas.forceMean20) = value;
  f->sendControl = false;

  f->controlTick();
  QCOMPARE(f->forceWarning, warning);
  QCOMPARE(f->btStop->down(), stopped && !emergency);
  QCOMPARE(f->sendControl, stopped || emergency);
  QCOMPARE(f->TestRunning, !emergency);
  QCOMPARE(f->btBack->down(), emergency || run == "back");
  QCOMPARE(f->btPUMP->down(), !emergency);
  QCOMPARE(edit->color(), colour);

  // Without the switch the deformation never stops the press, and its edit keeps its colour.
  f->cbAutoStopLenEn->setChecked(false);
  f->meas.forceMean20 = 0;
  f->meas.deformationMean20 = 50;
  f->edAUTOSTOPLen->setColor(colors::grey);
  f->btPlay->setDownState(true);
  f->controlTick();
  QVERIFY(f->btPlay->down());
  QCOMPARE(f->edAUTOSTOPLen->color(), colors::grey);
}

void TestProgramsWindow::warningLampBlinks() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  f->forceStopLimit = 100;
  f->meas.forceMean20 = 85;
  f->tickCount = 0;
  QList<QColor> seen;
  for (int i = 1; i <= 20; ++i) {
    f->controlTick();
    if (i == 4 || i == 5 || i == 9 || i == 10 || i == 15) seen << f->ForceWrn->brushColor();
  }
  // Changes only at ticks 5 and 10: red, silver, red.
  QCOMPARE(seen.at(1), colors::red);
  QCOMPARE(seen.at(2), colors::red);
  QCOMPARE(seen.at(3), colors::silver);
  QCOMPARE(seen.at(4), colors::red);
  f->meas.forceMean20 = 10;
  ticks(f, 5);
  QCOMPARE(f->ForceWrn->brushColor(), colors::lime);
}

void TestProgramsWindow::statusBarAndTestTime() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  f->tickCount = 0;
  f->linkWatchdog = 0;
  QStringList link;
  for (int i = 1; i <= 20; ++i) {
    f->controlTick();
    link << f->statusText(2);
  }
  const QString warning = QStringLiteral("       НЕТ СВЯЗИ !!!    ");
  for (int i = 1; i <= 20; ++i) {
    const int t = (i - 1) % 10 + 1;
    if (i < 5) continue;  // before the first blink the panel holds the start text
    QCOMPARE(link.at(i - 1), (t >= 5 && t <= 8) ? warning : QString());
  }
  QCOMPARE(f->statusText(1),
           QStringLiteral("Машина: %1 / Шкала=  250 кН").arg(Settings.MachineName));
  QCOMPARE(f->statusText(3), QStringLiteral(" Время исп.  00 сек."));

  f->linkWatchdog = 7;
  f->ioCount = 42;
  f->controlTick();
  QCOMPARE(f->statusText(2), QStringLiteral("СВЯЗЬ-ОК  ( I/O count: 000042 )"));

  // Test seconds count only while running a test with a force above 2 kN.
  acceptLoadKn(f, "100", "5", "0");
  start(f);
  f->tickCount = 0;
  f->meas.forceMean20 = 2.0;
  ticks(f, 10);
  QCOMPARE(f->testSeconds, 0);
  f->meas.forceMean20 = 2.5;
  ticks(f, 30);
  QCOMPARE(f->testSeconds, 3);
  QCOMPARE(f->statusText(3), QStringLiteral(" Время исп.  03 сек."));
}

void TestProgramsWindow::holdCountdown() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  f->tickCount = 0;
  f->holdStarted = true;
  f->holdRemaining = 2;
  ticks(f, 9);
  QCOMPARE(f->holdRemaining, int16_t(2));
  f->controlTick();
  QVERIFY(!f->lbSimpleTime->isHidden());
  QCOMPARE(f->lbSimpleTime->text(), QStringLiteral("01 сек осталось"));
  ticks(f, 10);
  QVERIFY(!f->lbSimpleTime->isHidden());
  QCOMPARE(f->lbSimpleTime->text(), QStringLiteral("00 сек осталось"));
  ticks(f, 10);
  QVERIFY(f->lbSimpleTime->isHidden());
}

// ---------------------------------------------------------------- plot ranging

void TestProgramsWindow::rangingWhileRecording() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  TChart* ch = f->chrtSignTraces;
  acceptLoadKn(f, "100", "5", "0");
  QVERIFY(f->recording);
  f->meas.status1 = 0x01;
  f->recording = true;

  // F(t): the time axis grows in steps of 20 s when the time reaches its maximum.
  f->btFTClick();
  ch->setMinMax(TChart::Bottom, 0, 40);
  ch->setIncrement(TChart::Bottom, 5);
  f->meas.elapsedMs = 39990;
  f->refreshIndication();
  QCOMPARE(ch->maximum(TChart::Bottom), 40.0);
  f->meas.elapsedMs = 40000;
  f->refreshIndication();
  QCOMPARE(ch->maximum(TChart::Bottom), 60.0);
  QCOMPARE(ch->increment(TChart::Bottom), 10.0);
  f->meas.elapsedMs = 60000;
  f->refreshIndication();
  QCOMPARE(ch->maximum(TChart::Bottom), 80.0);
  QCOMPARE(ch->increment(TChart::Bottom), 20.0);
  // The force axis: reaching the maximum sets it to 1.25 x the slow force.
  ch->setMinMax(TChart::Left, 0, 25);
  f->meas.forceMean20 = 30;
  f->refreshIndication();
  QCOMPARE(ch->maximum(TChart::Left), 37.0);
  QCOMPARE(ch->increment(TChart::Left), 5.0);

  // F(L): the deformation axis grows by 2.5 mm and falls back to 2 mm.
  f->btFEClick();
  ch->setMinMax(TChart::Bottom, 0, 2);
  f->meas.forceMean20 = f->meas.forceMean5 = 0;
  f->meas.deformationMean5 = 1.9;
  f->refreshIndication();
  QCOMPARE(ch->maximum(TChart::Bottom), 2.0);
  QCOMPARE(ch->increment(TChart::Bottom), 0.2);
  f->meas.deformationMean5 = 2.1;
  f->refreshIndication();
  QCOMPARE(ch->maximum(TChart::Bottom), 4.5);
  QCOMPARE(ch->increment(TChart::Bottom), 0.5);
  f->meas.deformationMean5 = 4.0;
  f->refreshIndication();
  QCOMPARE(ch->maximum(TChart::Bottom), 4.5);
  f->meas.deformationMean5 = 1.0;
  f->refreshIndication();
  QCOMPARE(ch->maximum(TChart::Bottom), 2.0);
  QCOMPARE(ch->increment(TChart::Bottom), 0.2);

  // At the initial position nothing is ranged.
  f->meas.status1 = 0x02;
  f->meas.deformationMean5 = 3.0;
  f->refreshIndication();
  QCOMPARE(ch->maximum(TChart::Bottom), 2.0);
}

void TestProgramsWindow::autoScaleOfViews_data() {
  QTest::addColumn<QString>("view");
  QTest::addColumn<double>("x");
  QTest::addColumn<double>("y");
  QTest::addColumn<double>("leftMax");
  QTest::addColumn<double>("leftInc");
  QTest::addColumn<double>("bottomMax");
  QTest::addColumn<double>("bottomInc");
  QTest::newRow("F(t) 70 s 237 kN") << "FT" << 70.0 << 237.0 << 260.7 << 50.0 << 73.5 << 10.0;
  QTest::newRow("F(L) 3.2 mm 150 kN") << "FE" << 3.2 << 150.0 << 165.0 << 10.0 << 3.36 << 0.5;
  QTest::newRow("L(t) 20 s 2 mm") << "ET" << 20.0 << 2.0 << 2.1 << 0.5 << 21.0 << 2.0;
  // Under 1 mm the deformation axis is bounded by the data: every sample stays visible.
  QTest::newRow("L(t) 0.8 mm") << "ET" << 10.0 << 0.8 << 0.84 << 0.1 << 10.5 << 2.0;
}

void TestProgramsWindow::autoScaleOfViews() {
  QFETCH(QString, view);
  QFETCH(double, x);
  QFETCH(double, y);
  QFETCH(double, leftMax);
  QFETCH(double, leftInc);
  QFETCH(double, bottomMax);
  QFETCH(double, bottomInc);
  auto c = startConsole();
  TMainForm* f = c->form.get();
  TPointSeries* s = view == "FT" ? f->srsFT : view == "ET" ? f->srsLT : f->srsRed;
  s->add(x / 2, y / 3, QString(), colors::blue);
  s->add(x, y, QString(), colors::blue);
  f->chrtSignTraces->zoomPercent(101);
  (view == "FT" ? f->btFT : view == "ET" ? f->btET : f->btFE)->click();
  QVERIFY(s->isVisible());
  QVERIFY(!f->chrtSignTraces->isZoomed());
  QCOMPARE(f->chrtSignTraces->minimum(TChart::Left), 0.0);
  QVERIFY(qAbs(f->chrtSignTraces->maximum(TChart::Left) - leftMax) < 1e-9);
  QCOMPARE(f->chrtSignTraces->increment(TChart::Left), leftInc);
  QVERIFY(qAbs(f->chrtSignTraces->maximum(TChart::Bottom) - bottomMax) < 1e-9);
  QCOMPARE(f->chrtSignTraces->increment(TChart::Bottom), bottomInc);
  QVERIFY(f->chrtSignTraces->maximum(TChart::Left) >= y);
}

// ---------------------------------------------------------------- set-up and run buttons

void TestProgramsWindow::acceptChecks_data() {
  QTest::addColumn<QString>("program");  // load, cycle, manual
  QTest::addColumn<int>("quantity");     // cbSelPar index; -1 nothing selected
  QTest::addColumn<QStringList>("fields");  // load: target, speed, minutes; cycle: lower, upper, speed, count
  QTest::addColumn<QString>("message");  // empty: accepted
  QTest::addColumn<int>("hold");          // holdRemaining after acceptance, -1 not checked
  const QString loadSpeed = QStringLiteral("Проверь параметры нагружения ! ( нагрузка/скорость ) ");
  const QString count = QStringLiteral("Ошибка: количество циклов ! ( 1...5 ) ");
  QTest::newRow("defaults, nothing selected")
      << "load" << -1 << QStringList{"100", "5", "0"}
      << QStringLiteral("Проверь параметры нагружения ! ( перемещение/скорость ) ") << -1;
  QTest::newRow("kN 2 at 1, hold 0") << "load" << 0 << QStringList{"2", "1", "0"} << QString() << 2;
  QTest::newRow("kN 250 at 25, hold 5") << "load" << 0 << QStringList{"250", "25", "5"} << QString() << 300;
  QTest::newRow("kN 1") << "load" << 0 << QStringList{"1", "5", "0"} << loadSpeed << -1;
  QTest::newRow("kN 251") << "load" << 0 << QStringList{"251", "5", "0"} << loadSpeed << -1;
  QTest::newRow("kN speed 26") << "load" << 0 << QStringList{"100", "26", "0"} << loadSpeed << -1;
  QTest::newRow("kN speed 0.5") << "load" << 0 << QStringList{"100", "0.5", "0"} << loadSpeed << -1;
  QTest::newRow("kN hold 6") << "load" << 0 << QStringList{"100", "5", "6"}
                             << QStringLiteral("Проверь параметры нагружения ! ( время выдержки 1...5 мин )") << -1;
  QTest::newRow("mm 20 at 0.5") << "load" << 1 << QStringList{"20", "0.5", "1"} << QString() << 60;
  QTest::newRow("mm 51") << "load" << 1 << QStringList{"51", "0.5", "0"}
                         << QStringLiteral("Проверь параметры нагружения ! ( перемещение/скорость ) ") << -1;
  QTest::newRow("mm hold 6") << "load" << 1 << QStringList{"20", "0.5", "6"}
                             << QStringLiteral("Проверь параметры нагружения ! ( время выдержки 0...5 мин )") << -1;
  QTest::newRow("cycle lower 100 upper 10") << "cycle" << 0 << QStringList{"100", "10", "5", "3"} << QString() << -1;
  QTest::newRow("cycle lower 1") << "cycle" << 0 << QStringList{"1", "100", "5", "3"}
                                 << QStringLiteral("Проверь параметры нагружения !") << -1;
  QTest::newRow("cycle speed 26") << "cycle" << 0 << QStringList{"10", "100", "26", "3"}
                                  << QStringLiteral("Проверь параметры нагружения !") << -1;
  QTest::newRow("cycle count 0") << "cycle" << 0 << QStringList{"10", "100", "5", "0"} << count << -1;
  QTest::newRow("cycle count 6") << "cycle" << 0 << QStringList{"10", "100", "5", "6"} << count << -1;
  QTest::newRow("cycle count 5") << "cycle" << 0 << QStringList{"10", "100", "5", "5"} << QString() << -1;
  QTest::newRow("manual") << "manual" << 0 << QStringList{} << QString() << -1;
}

void TestProgramsWindow::acceptChecks() {
  QFETCH(QString, program);
  QFETCH(int, quantity);
  QFETCH(QStringList, fields);
  QFETCH(QString, message);
  QFETCH(int, hold);
  auto c = startConsole();
  TMainForm* f = c->form.get();
  if (program == "load") {
    f->btFREEsimple->setDownState(true);
    f->cbSelPar->setCurrentIndex(quantity);
    f->edFreeSimpleSetForce->setText(fields[0]);
    f->edFreeSimpleSetSpeed->setText(fields[1]);
    f->edFreeSimpleTime->setText(fields[2]);
  } else if (program == "cycle") {
    f->btFREEcycle->setDownState(true);
    f->edFreeCycleSetForceMin->setText(fields[0]);
    f->edFreeCycleSetForceMax->setText(fields[1]);
    f->edFreeCycleSetSpeed->setText(fields[2]);
    f->edFreeCycleCount->setText(fields[3]);
  } else {
    f->btFREEhand->setDownState(true);
  }
  f->edAUTOSTOP->setText(QStringLiteral("17"));
  f->edAUTOSTOPLen->setText(QStringLiteral("3"));
  f->btFREEnew->click();

  QVERIFY(f->testAccepted);  // set before the checks
  const bool accepted = message.isEmpty();
  QCOMPARE(f->TestRunning, accepted);
  QCOMPARE(c->boxes.messages, accepted ? QStringList() : QStringList{message});
  QCOMPARE(c->boxes.errorBeeps, accepted ? 0 : 1);
  QCOMPARE(f->btFREEnew->isEnabled(), !accepted);
  QCOMPARE(f->btFREEclear->isEnabled(), accepted);
  if (hold >= 0) QCOMPARE(int(f->holdRemaining), hold);
  if (accepted) {
    QCOMPARE(f->edAUTOSTOP->text(), QStringLiteral("250"));
    QCOMPARE(f->edAUTOSTOPLen->text(), QStringLiteral("50"));
    QCOMPARE(f->progLoad, program == "load");
    QCOMPARE(f->progCycle, program == "cycle");
    QCOMPARE(f->progManual, program == "manual");
    QVERIFY(f->sendControl);
    QVERIFY(!f->btFREEsimple->isEnabled() && !f->panelFreeSimple->isEnabled());
  } else {
    // Refused: "Старт" is refused too, until a program has been accepted.
    f->controlTick();
    f->btPlay->click();
    QVERIFY(f->btBack->down());
    QVERIFY(!f->btPlay->down());
  }
}

void TestProgramsWindow::acceptConversionErrorAbandonsHandler() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  f->btFREEsimple->setDownState(true);
  f->cbSelPar->setCurrentIndex(0);
  f->edFreeSimpleSetForce->setText(QStringLiteral("abc"));
  f->btFREEnew->click();
  QCOMPARE(c->boxes.messages, QStringList{QStringLiteral("'abc' is not a valid integer value")});
  QCOMPARE(c->boxes.errorBeeps, 0);
  QVERIFY(f->testAccepted);
  QVERIFY(!f->TestRunning);
  QVERIFY(f->btFREEnew->isEnabled());  // the rest of the handler did not run
  QCOMPARE(f->edAUTOSTOP->text(), QStringLiteral("250"));

  // The empty specimen area is a conversion error as well, after the program was set.
  c->boxes.clear();
  f->edFreeSimpleSetForce->setText(QStringLiteral("100"));
  f->edFREEsize->setText(QString());
  f->btFREEnew->click();
  QCOMPARE(c->boxes.messages, QStringList{QStringLiteral("'' is not a valid integer value")});
}

void TestProgramsWindow::startBoundsLimits_data() {
  QTest::addColumn<QString>("force");
  QTest::addColumn<QString>("deform");
  QTest::addColumn<int>("forceLimit");
  QTest::addColumn<int>("deformLimit");
  QTest::newRow("1000 -> 275") << "1000" << "50" << 275 << 50;
  QTest::newRow("301 -> 275") << "301" << "100" << 275 << 100;
  QTest::newRow("300 stays") << "300" << "50" << 300 << 50;
  QTest::newRow("20 -> 25") << "20" << "150" << 25 << 100;
  QTest::newRow("25 -> 25") << "25" << "1" << 25 << 1;
  QTest::newRow("26 stays") << "26" << "10" << 26 << 10;
}

void TestProgramsWindow::startBoundsLimits() {
  QFETCH(QString, force);
  QFETCH(QString, deform);
  QFETCH(int, forceLimit);
  QFETCH(int, deformLimit);
  auto c = startConsole();
  TMainForm* f = c->form.get();
  acceptLoadKn(f, "100", "5", "0");
  f->controlTick();
  f->edAUTOSTOP->setText(force);
  f->edAUTOSTOPLen->setText(deform);
  f->record.forceMax = 50;
  f->record.deformAtMax = 1.5;
  f->btPlay->click();
  QVERIFY(f->btPlay->down());
  QCOMPARE(int(f->forceStopLimit), forceLimit);
  QCOMPARE(int(f->deformStopLimit), deformLimit);
  QCOMPARE(f->edAUTOSTOP->text(), QString::number(forceLimit));
  QCOMPARE(f->edAUTOSTOPLen->text(), QString::number(deformLimit));
  QVERIFY(!f->edAUTOSTOP->isEnabled() && !f->edAUTOSTOPLen->isEnabled());
  QCOMPARE(f->record.forceMax, 0.0);
  QCOMPARE(f->record.deformAtMax, 1.5);
  QCOMPARE(f->chrtSignTraces->maximum(TChart::Left), 25.0);
  QVERIFY(f->btFE->down());
}

// A limit that is not a number: one message, the press is not started and the run
// buttons are as before the click, so "Старт" works again once the limit is corrected.
void TestProgramsWindow::startWithLimitNotANumber() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  acceptLoadKn(f, "100", "5", "0");
  f->controlTick();
  f->sendControl = false;
  f->edAUTOSTOP->setText(QString());
  f->btPlay->click();
  QCOMPARE(c->boxes.messages, QStringList{QStringLiteral("'' is not a valid integer value")});
  QVERIFY(f->btBack->down());
  QVERIFY(!f->btPlay->down());
  QVERIFY(!f->sendControl);
  QVERIFY(f->edAUTOSTOP->isEnabled() && f->edAUTOSTOPLen->isEnabled());

  f->edAUTOSTOP->setText(QStringLiteral("200"));
  f->controlTick();
  f->btPlay->click();
  QVERIFY(f->btPlay->down());
  QVERIFY(f->sendControl);
  QCOMPARE(int(f->forceStopLimit), 200);
}

// "Принять" is the default button: Enter in a set-up edit accepts, once; with the
// program accepted (the button disabled) Enter does nothing.
void TestProgramsWindow::enterAccepts() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  f->cbSelPar->setCurrentIndex(0);
  sendKey(f->edFreeSimpleSetForce, Qt::Key_Return);
  QVERIFY(f->TestRunning && f->progLoad);
  QVERIFY(!f->btFREEnew->isEnabled());
  f->btFREEclearClick();
  sendKey(f->edFREEsize, Qt::Key_Enter);
  QVERIFY(f->TestRunning);
  QVERIFY(c->boxes.messages.isEmpty());
}

void TestProgramsWindow::stopBeforeAcceptance() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  f->controlTick();
  QVERIFY(f->btBack->down());
  f->btStop->click();
  QVERIFY(f->btBack->down());
  QVERIFY(!f->btStop->down());

  // Start before any acceptance runs the press; a stop then keeps it running.
  f->btPlay->click();
  QVERIFY(f->btPlay->down());
  f->controlTick();
  f->btStop->click();
  QVERIFY(f->btPlay->down());
  QVERIFY(!f->btStop->down());
}

void TestProgramsWindow::emergencyNeedsReset() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  acceptLoadKn(f, "100", "5", "0");
  f->btPUMP->click();
  start(f);
  f->btEM->click();
  QVERIFY(f->btBack->down());
  QVERIFY(!f->btPUMP->down());
  QVERIFY(!f->TestRunning);
  f->controlTick();
  QVERIFY(!f->btFREEnew->isEnabled());
  f->btPlay->click();  // refused: back to the initial position
  QVERIFY(f->btBack->down());
  QVERIFY(!f->btPlay->down());
  f->controlTick();

  f->btFREEclear->click();
  QVERIFY(f->btFREEnew->isEnabled());
  QCOMPARE(f->stHandSpeed->text(), QStringLiteral("0"));
  f->btFREEnew->click();
  QVERIFY(f->TestRunning);
  f->controlTick();
  f->btPlay->click();
  QVERIFY(f->btPlay->down());
}

// ---------------------------------------------------------------- supervision

void TestProgramsWindow::loadToTargetHoldAndReturn() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  acceptLoadKn(f, "100", "5", "0");
  QCOMPARE(f->holdRemaining, int16_t(2));
  QCOMPARE(f->stHandSpeed->text(), QStringLiteral("  5.0"));
  start(f);
  f->meas.forceMean5 = 95;
  f->testSeconds = 1;  // nothing supervised in the first two seconds
  f->superviseTest();
  QVERIFY(f->btPlay->down());
  f->testSeconds = 2;
  f->meas.forceMean5 = 90.9;
  f->superviseTest();
  QVERIFY(f->btPlay->down());
  f->meas.forceMean5 = 90.91;
  f->superviseTest();
  QVERIFY(f->btStop->down());
  QVERIFY(f->holdStarted);
  f->controlTick();

  // The hold runs out; the specimen has crept below the target, yet the press returns.
  f->tickCount = 0;
  ticks(f, 20);
  QCOMPARE(f->holdRemaining, int16_t(0));
  f->meas.forceMean5 = 60;
  f->superviseTest();
  QVERIFY(f->btBack->down());
  QVERIFY(f->testFinished);
  QVERIFY(!f->specimenBroken);
  QVERIFY(!f->holdStarted);
  f->refreshIndication();
  QCOMPARE(f->stEndTest->background(), colors::lime);

  // A second start without a new acceptance returns at the target, without a hold.
  f->controlTick();
  start(f);
  f->testSeconds = 2;
  f->meas.forceMean5 = 91;
  f->superviseTest();
  QVERIFY(f->btBack->down());
  QVERIFY(!f->holdStarted);
}

void TestProgramsWindow::supervisionReturns_data() {
  QTest::addColumn<QString>("program");  // kN, mm, manual, cycle
  QTest::addColumn<bool>("downDir");     // btDown down while running
  QTest::addColumn<double>("fmax");
  QTest::addColumn<double>("f5");
  QTest::addColumn<int>("counts");
  QTest::addColumn<double>("rate");
  QTest::addColumn<int>("status2");
  QTest::addColumn<int>("seconds");
  QTest::addColumn<QString>("expect");  // "", "broken", "finished"
  QTest::newRow("kN collapse") << "kN" << false << 60.0 << 49.9 << 13000 << -1.0 << 0 << 2 << "broken";
  QTest::newRow("kN drop 10") << "kN" << false << 60.0 << 50.0 << 13000 << -1.0 << 0 << 2 << "";
  QTest::newRow("kN collapse, first 2 s") << "kN" << false << 60.0 << 40.0 << 13000 << -1.0 << 0 << 1 << "";
  QTest::newRow("mm drop 71 %") << "mm" << false << 100.0 << 29.0 << 3000 << -1.0 << 0 << 2 << "broken";
  QTest::newRow("mm drop 69 %") << "mm" << false << 100.0 << 31.0 << 3000 << -1.0 << 0 << 2 << "";
  QTest::newRow("mm drop, force rising") << "mm" << false << 100.0 << 29.0 << 3000 << 1.0 << 0 << 2 << "";
  QTest::newRow("controller: broken") << "kN" << false << 50.0 << 50.0 << 5000 << 1.0 << 1 << 2 << "broken";
  QTest::newRow("manual unloaded") << "manual" << true << 5.0 << 0.6 << 63 << -1.0 << 0 << 2 << "finished";
  QTest::newRow("manual 64 counts") << "manual" << true << 5.0 << 0.6 << 64 << -1.0 << 0 << 2 << "";
  QTest::newRow("manual collapse") << "manual" << false << 30.0 << 19.0 << 2000 << -1.0 << 0 << 2 << "broken";
  QTest::newRow("cycle load lost") << "cycle" << false << 50.0 << 1.2 << 127 << -1.0 << 0 << 2 << "broken";
  QTest::newRow("cycle 128 counts") << "cycle" << false << 50.0 << 12.0 << 128 << -1.0 << 0 << 2 << "";
}

void TestProgramsWindow::supervisionReturns() {
  QFETCH(QString, program);
  QFETCH(bool, downDir);
  QFETCH(double, fmax);
  QFETCH(double, f5);
  QFETCH(int, counts);
  QFETCH(double, rate);
  QFETCH(int, status2);
  QFETCH(int, seconds);
  QFETCH(QString, expect);
  auto c = startConsole();
  TMainForm* f = c->form.get();
  if (program == "kN") {
    acceptLoadKn(f, "100", "5", "0");
  } else if (program == "mm") {
    f->cbSelPar->setCurrentIndex(1);
    f->edFreeSimpleSetForce->setText(QStringLiteral("20"));
    f->edFreeSimpleSetSpeed->setText(QStringLiteral("0.5"));
    f->btFREEnew->click();
  } else if (program == "cycle") {
    f->btFREEcycle->setDownState(true);
    f->btFREEnew->click();
  } else {
    acceptManual(f);
  }
  QVERIFY(f->TestRunning);
  start(f);
  if (program == "manual") (downDir ? f->btDown : f->btUp)->setDownState(true);
  QCOMPARE(f->btDown->down(), downDir);
  f->testSeconds = seconds;
  f->record.forceMax = fmax;
  f->meas.forceMean5 = f5;
  f->meas.forceCounts = int16_t(counts);
  f->meas.forceRate = rate;
  f->meas.status2 = uint8_t(status2);
  f->superviseTest();
  QCOMPARE(f->btBack->down(), !expect.isEmpty());
  QCOMPARE(f->specimenBroken, expect == "broken");
  QCOMPARE(f->testFinished, expect == "finished");
  if (!expect.isEmpty()) {
    f->refreshIndication();
    QCOMPARE(f->stBreak->background(), expect == "broken" ? colors::lime : colors::silver);
    QVERIFY(f->TestRunning);  // the program stays accepted
  }
}

void TestProgramsWindow::cycleReversalsAndCount() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  f->btFREEcycle->setDownState(true);
  f->edFreeCycleCount->setText(QStringLiteral("3"));
  f->btFREEnew->click();
  QCOMPARE(f->stHandSpeed->text(), QStringLiteral("5"));
  start(f);
  f->testSeconds = 2;
  f->meas.forceCounts = 10000;
  auto frame = [f](double force) {
    f->meas.forceMean5 = force;
    f->record.forceMax = std::max(f->record.forceMax, force);
    f->superviseTest();
  };
  QStringList shown;
  for (int cycle = 1; cycle <= 3; ++cycle) {
    frame(50);
    shown << f->lbCycle->text();
    QVERIFY(f->directionUp);
    frame(98.74);
    QVERIFY(f->directionUp);
    frame(98.75);  // upper reversal at 100 - 0.25 x 5
    QVERIFY(!f->directionUp);
    QVERIFY(f->btDown->down());
    QCOMPARE(f->stHandSpeed->text(), QStringLiteral("-5.00"));
    frame(11.67);
    QVERIFY(!f->directionUp);
    frame(11.66);  // lower reversal at 10 + 5 / 3
    if (cycle < 3) {
      QVERIFY(f->directionUp);
      QVERIFY(f->btUp->down());
      QCOMPARE(f->stHandSpeed->text(), QStringLiteral(" 5.00"));
      QCOMPARE(f->record.forceMax, 0.0);
    }
  }
  QCOMPARE(shown, (QStringList{"3", "2", "1"}));
  QCOMPARE(f->cyclesDone, int16_t(3));
  QVERIFY(f->btBack->down());
  QVERIFY(f->testFinished);
  QVERIFY(f->lbCycle->isHidden());

  // A repeated start of the accepted cycle test counts its cycles again.
  f->controlTick();
  start(f);
  QCOMPARE(f->cyclesDone, int16_t(0));
  f->testSeconds = 2;
  frame(50);
  QCOMPARE(f->lbCycle->text(), QStringLiteral("3"));
}

// ---------------------------------------------------------------- keys

void TestProgramsWindow::keyFilters_data() {
  QTest::addColumn<QString>("edit");
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("after");
  QTest::newRow("05 + 0") << "edAUTOSTOP" << "05" << "0" << "05";
  QTest::newRow("05 + 7") << "edAUTOSTOP" << "05" << "7" << "057";
  QTest::newRow("letters, sign, point") << "edAUTOSTOPLen" << "" << "a-.,3" << "3";
  QTest::newRow("empty + 0") << "edFREEsize" << "" << "00" << "0";
  QTest::newRow("speed , -> .") << "edFreeSimpleSetSpeed" << "0" << "," << "0.";
  QTest::newRow("speed 0 + 0") << "edFreeSimpleSetSpeed" << "0" << "0" << "0";
  QTest::newRow("speed 0.5 + 0") << "edFreeSimpleSetSpeed" << "0.5" << "0" << "0.50";
  QTest::newRow("speed letters") << "edFreeSimpleSetSpeed" << "1" << "x e" << "1";
}

void TestProgramsWindow::keyFilters() {
  QFETCH(QString, edit);
  QFETCH(QString, before);
  QFETCH(QString, typed);
  QFETCH(QString, after);
  auto c = startConsole();
  c->form->controlTick();  // the load-to panel is set up for typing
  auto* e = c->form->findChild<TEdit*>(edit);
  QVERIFY(e);
  e->setEnabled(true);
  e->setText(before);
  e->end(false);
  QTest::keyClicks(e, typed);
  QCOMPARE(e->text(), after);
  QTest::keyClick(e, Qt::Key_Backspace);  // backspace passes every filter
  QCOMPARE(e->text(), after.left(after.size() - 1));
}

void TestProgramsWindow::keyboardHookConditions() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  TEdit* probe = f->edFREEmarka;
  auto leftReachesEdit = [probe] {
    probe->setEnabled(true);
    probe->setText(QStringLiteral("123"));
    probe->end(false);
    sendKey(probe, Qt::Key_Left);
    return probe->cursorPosition() == 2;
  };
  // Manual chosen, nothing accepted: the arrows belong to the focused control.
  f->btFREEhand->click();
  f->controlTick();
  QVERIFY(leftReachesEdit());
  // Accepted, but the press at its initial position (btBack down): still the control's.
  f->btFREEnew->click();
  f->controlTick();
  QVERIFY(f->btBack->down());
  QVERIFY(leftReachesEdit());
  const QString speed = f->stHandSpeed->text();
  sendKey(probe, Qt::Key_Right);
  QCOMPARE(f->stHandSpeed->text(), speed);
  // Running: the hook takes the arrows.
  start(f);
  QVERIFY(!leftReachesEdit());
  sendKey(probe, Qt::Key_Right);
  QCOMPARE(f->handSpeedSteps, int16_t(10));
}

void TestProgramsWindow::manualSpeedKeys() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  acceptManual(f);
  start(f);
  QWidget* w = f;
  QVERIFY(f->btDown->down());
  QCOMPARE(f->handSpeedMaxSteps, int16_t(250));
  QCOMPARE(f->speedStep, int16_t(10));
  sendKey(w, Qt::Key_Left);  // minus at 0 stays at 0
  QCOMPARE(f->handSpeedSteps, int16_t(0));
  for (int i = 0; i < 30; ++i) sendKey(w, Qt::Key_Right);
  QCOMPARE(f->stHandSpeed->text(), QStringLiteral("-25.00"));  // the bound, moving down
  sendKey(w, Qt::Key_Up);
  QVERIFY(f->btUp->down());
  QVERIFY(f->directionUp);
  QCOMPARE(f->stHandSpeed->text(), QStringLiteral("25.00"));
  for (int i = 0; i < 20; ++i) sendKey(w, Qt::Key_Left);
  QCOMPARE(f->stHandSpeed->text(), QStringLiteral(" 5.00"));
  f->record.forceMax = 40;
  sendKey(w, Qt::Key_Down);
  QCOMPARE(f->stHandSpeed->text(), QStringLiteral("-5.00"));
  QCOMPARE(f->record.forceMax, 0.0);
  f->record.forceMax = 40;
  sendKey(w, Qt::Key_Down);  // again: nothing changes
  QCOMPARE(f->stHandSpeed->text(), QStringLiteral("-5.00"));
  QCOMPARE(f->record.forceMax, 40.0);

  // Page Down: 1x -> 0,1x -> 10x -> 1x.
  QList<int> steps;
  for (int i = 0; i < 3; ++i) {
    sendKey(w, Qt::Key_PageDown);
    steps << f->speedStep;
  }
  QCOMPARE(steps, (QList<int>{1, 100, 10}));
  QVERIFY(f->bt1X->down());
  sendKey(w, Qt::Key_PageDown);
  QVERIFY(f->bt01X->down());

  // A change of the feedback channel (at the initial position, where the mode page is
  // usable): speed "0.0", multiplier 1x.
  f->btBack->click();
  f->controlTick();
  QVERIFY(f->pcMode->isEnabled());
  f->btLoopL->click();
  QCOMPARE(f->stHandSpeed->text(), QStringLiteral("0.0"));
  QVERIFY(f->bt1X->down());
  QCOMPARE(f->speedStep, int16_t(10));
  QCOMPARE(f->handSpeedSteps, int16_t(0));
  start(f);
  QVERIFY(!f->pcMode->isEnabled());
  for (int i = 0; i < 10; ++i) sendKey(w, Qt::Key_Right);
  QCOMPARE(f->stHandSpeed->text(), QStringLiteral("-5.00"));  // 5 mm/s bound
  sendKey(w, Qt::Key_PageDown);
  f->btBack->click();
  f->controlTick();
  f->btLoopF->click();
  QCOMPARE(f->stHandSpeed->text(), QStringLiteral("0.0"));
  QVERIFY(f->bt1X->down());
  QCOMPARE(f->handSpeedMaxSteps, int16_t(250));
}

void TestProgramsWindow::spaceStartsAndStops() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  acceptManual(f);
  start(f);
  f->sendControl = false;
  sendKey(f, Qt::Key_Space);  // running: Space stops
  QVERIFY(f->btStop->down());
  QVERIFY(f->sendControl);
  f->controlTick();
  sendKey(f, Qt::Key_Space, true);  // held key: ignored
  QVERIFY(f->btStop->down());
  f->sendControl = false;
  f->testSeconds = 9;
  sendKey(f, Qt::Key_Space);  // stopped: Space puts btPlay down and starts
  QVERIFY(f->btPlay->down());
  QVERIFY(f->sendControl);
  QCOMPARE(f->testSeconds, 0);
  f->controlTick();
  sendKey(f, Qt::Key_Space, true);
  QVERIFY(f->btPlay->down());
}

void TestProgramsWindow::manualSetupClearsDirection() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  acceptLoadKn(f, "100", "5", "0");
  QVERIFY(f->directionUp);
  f->controlTick();
  f->btFREEclear->click();
  acceptManual(f);
  QVERIFY(f->btDown->down());
  QVERIFY(!f->directionUp);
  QVERIFY(f->btLoopF->isEnabled());
  QCOMPARE(f->lbHandSpeedUnit->text(), QStringLiteral("V, кН/с"));
  start(f);
  for (int i = 0; i < 3; ++i) sendKey(f, Qt::Key_Right);
  QCOMPARE(f->stHandSpeed->text(), QStringLiteral("-3.00"));
  sendKey(f, Qt::Key_Up);  // the first up acts: direction and sign agree
  QVERIFY(f->btUp->down());
  QCOMPARE(f->stHandSpeed->text(), QStringLiteral(" 3.00"));
}

// ---------------------------------------------------------------- journal

void TestProgramsWindow::journalLines() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  TnoteForm* j = f->noteForm;
  f->meas.forceMean5 = 12.3456;
  f->meas.positionMean20 = 0.5;
  f->meas.deformationMean5 = 0.0123;
  acceptManual(f);
  j->btLock->click();  // btBack down: nothing
  sendKey(f, Qt::Key_Insert);
  QCOMPARE(j->lines(), QStringList());
  start(f);
  j->btLock->click();
  sendKey(f, Qt::Key_Insert);  // the main window forwards Insert
  sendKey(j, Qt::Key_Insert);  // and the journal takes it itself
  sendKey(j->noteMemo, Qt::Key_Insert);  // also with the focus in its lines, once
  const QString line = QStringLiteral("  F= 12.346 кН    L=  0.500 мм    D=  0.012 мм ");
  QCOMPARE(j->lines(), (QStringList{" [001]" + line, " [002]" + line, " [003]" + line, " [004]" + line}));
  j->BitBtn2->click();
  QCOMPARE(j->lines(), QStringList());
  j->btLock->click();
  QCOMPARE(j->lines(), QStringList{" [001]" + line});
  j->lineCounter = 1000;
  j->btLock->click();
  QVERIFY(j->lines().last().startsWith(QStringLiteral(" [1000]  F=")));
}

void TestProgramsWindow::journalSave() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  TnoteForm* j = f->noteForm;
  f->meas.forceMean5 = 1.5;
  acceptManual(f);
  start(f);
  j->btLock->click();
  j->btLock->click();
  // Another program chosen: the fixing does nothing.
  f->btFREEsimple->setDownState(true);
  j->btLock->click();
  QCOMPARE(j->lines().size(), 2);

  const QString path = c->home.file(QStringLiteral("journal.txt"));
  c->boxes.saveAnswers << path;
  j->btSave->click();
  QCOMPARE(c->boxes.saveRequests, QStringList{QStringLiteral("Данные блокнота...")});
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray line = "  F=  1.500 \xEA\xCD    L=  0.000 \xEC\xEC    D=  0.000 \xEC\xEC \r\n";
  QCOMPARE(file.readAll(), QByteArray(" [001]") + line + QByteArray(" [002]") + line);
  file.close();
  // A cancel writes nothing.
  QFile::remove(path);
  j->btSave->click();
  QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(TestProgramsWindow)
#include "tst_app_programs.moc"
