// What the window shows of the test programs: readouts, stress, lamps and captions, the
// blinking warning lamp, the status bar, the hold countdown, the plot while recording and
// its views, the limit edits, the set-up panels and their message boxes, the keys, the
// manual control's texts, the cycle counter and the journal. The rules themselves are the
// test controller's and are tested there; here the console runs them through its window.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <clocale>

#include "TMainForm.h"
#include "TestConsole.h"
#include "app/TnoteForm.h"
#include "chart/TChart.h"
#include "link/Frame.h"
#include "link/Measurement.h"
#include "link/PressConnection.h"

namespace {

QColor colourOf(TestConsole& c, const char* name) {
  if (auto* lamp = c->findChild<TShape*>(QLatin1String(name))) return lamp->brushColor();
  return c.ctl<TStaticText>(name)->background();
}

bool isDown(TestConsole& c, const char* name) { return c.ctl<TSpeedButton>(name)->down(); }

// Force counts of a force in kN on the 250 kN scale.
int kN(double force) { return qRound(force * kForceFullScaleCounts / 250.0); }

// One measurement reply as the press controller sends it.
struct Reply {
  int force = 0;           // counts
  uint8_t status1 = 0x01;  // running
  uint8_t status2 = 0;
  uint8_t status4 = 0;
};

// Replies through the whole receive path: the checks, decoding, recording, supervision
// and the indication, as a real reply goes. Five make the fast force mean their force.
void receive(TestConsole& c, const Reply& r, int times = 1) {
  uint8_t payload[12] = {};
  payload[0] = uint8_t(r.force & 0xFF);
  payload[1] = uint8_t((r.force >> 8) & 0xFF);
  payload[8] = r.status1;
  payload[9] = r.status2;
  payload[11] = r.status4;
  uint8_t frame[ostrak::kFrameHeaderSize + ostrak::kMaxPayload + 2];
  const size_t n = ostrak::buildFrame(frame, ostrak::CmdPoll, 0, payload, 12);
  for (int i = 0; i < times; ++i) c.connection().decodeReceived(frame, n);
}

void ticks(TestConsole& c, int n) {
  for (int i = 0; i < n; ++i) c->controlTick();
}

// Ticks until the next full second has been ticked (the tick number wraps to 0).
void tickToFullSecond(TestConsole& c) {
  for (int i = 0; i < 10; ++i) {
    c->controlTick();
    if (c.controller().tickCount() == 0) return;
  }
}

// The manual program chosen at the initial position and accepted.
void acceptManual(TestConsole& c) {
  c.button("btFREEhand")->click();
  c->controlTick();  // the interlocks set the manual panel up
  c.button("btFREEnew")->click();
  c->controlTick();
}

// "Старт" by the operator; the tick then remembers the run buttons.
void start(TestConsole& c) {
  c.button("btPlay")->click();
  c->controlTick();
}

// Two test seconds counted (the force above 2 kN while running, with a link: one reply
// arms the watchdog, which nothing runs down without a port): supervision begins.
void runTwoSeconds(TestConsole& c) {
  receive(c, {.force = kN(3)});
  c.meas().forceMean20 = 3;
  for (int i = 0; i < 40 && c.controller().testSeconds() < 2; ++i) c->controlTick();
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

}  // namespace

class TestProgramsWindow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }

  void readoutsByScale_data();
  void readoutsByScale();
  void stress_data();
  void stress();
  void lampsFollowStatus_data();
  void lampsFollowStatus();
  void verdictCaptions();
  void warningLampBlinks();
  void statusBarLinkAndTestTime();
  void holdLabel();
  void plotWhileRecording();
  void rangingWhileRecording();
  void autoScaleOfViews_data();
  void autoScaleOfViews();
  void limitEditsShowStops_data();
  void limitEditsShowStops();
  void panelsFollowTheChosenProgram_data();
  void panelsFollowTheChosenProgram();
  void acceptShown_data();
  void acceptShown();
  void conversionErrorShownOnce();
  void enterAccepts();
  void keyFilters_data();
  void keyFilters();
  void hookTakesArrowsOnlyInManualRun();
  void spaceStartsAndStops();
  void keysInDialogsStayThere();
  void enterPressesTheFocusedButton();
  void staleWithoutLink();
  void manualControlShown();
  void cycleCounter();
  void journalLines();
  void journalSave();
};

// ---------------------------------------------------------------- indication

void TestProgramsWindow::readoutsByScale_data() {
  QTest::addColumn<int>("scale");
  QTest::addColumn<QString>("force");
  QTest::newRow("100 kN: thousandths") << 100 << QStringLiteral("  12.346");
  QTest::newRow("250 kN: hundredths") << 250 << QStringLiteral("   12.35");
  QTest::newRow("2500 kN: tenths") << 2500 << QStringLiteral("    12.3");
  QTest::newRow("2501 kN: whole") << 2501 << QStringLiteral("      12");
}

// The force readout follows the scale of the settings file, and so does status panel 1.
void TestProgramsWindow::readoutsByScale() {
  QFETCH(int, scale);
  QFETCH(QString, force);
  // The machine's name as the settings file holds it, in Windows-1251: "ПГ-7".
  TestConsole c(QString(), "[USER]\r\nMACHINE=\xCF\xC3-7\r\nFORCE_SCALE=" + QByteArray::number(scale) + "\r\n");
  c.meas().forceMean20 = 12.3456;
  c.meas().positionMean20 = 1.5;
  c.meas().deformationMean20 = -0.25;
  c.meas().forceRate = -0.1234;
  c.meas().positionSpeed = 2.5;
  c->controlTick();
  QCOMPARE(c.ctl<TStaticText>("stFORCE")->text(), force);
  QCOMPARE(c.ctl<TStaticText>("stLEN")->text(), QStringLiteral("   1.500"));
  QCOMPARE(c.ctl<TStaticText>("stDIS")->text(), QStringLiteral("  -0.250"));
  QCOMPARE(c.ctl<TStaticText>("stSPEEDf")->text(), QStringLiteral("   -0.12"));
  QCOMPARE(c.ctl<TStaticText>("stSPEEDl")->text(), QStringLiteral("    2.50"));
  QCOMPARE(c->statusText(1), QStringLiteral("Машина: ПГ-7 / Шкала= %1 кН").arg(scale, 4));
}

void TestProgramsWindow::stress_data() {
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("area");
  QTest::addColumn<QString>("stress");
  QTest::newRow("no test") << false << "100" << QStringLiteral("0");
  QTest::newRow("area 0") << true << "0" << QStringLiteral("0");
  QTest::newRow("area 100") << true << "100" << QStringLiteral("   123.5");
}

void TestProgramsWindow::stress() {
  QFETCH(bool, accepted);
  QFETCH(QString, area);
  QFETCH(QString, stress);
  TestConsole c;
  c.ctl<TEdit>("edFREEsize")->setText(area);
  if (accepted) c.acceptLoadKn();
  QCOMPARE(c.controller().testRunning(), accepted);
  c.meas().forceMean20 = 12.3456;
  c->controlTick();
  QCOMPARE(c.ctl<TStaticText>("stCurrR")->text(), stress);
}

void TestProgramsWindow::lampsFollowStatus_data() {
  QTest::addColumn<int>("status1");
  QTest::addColumn<int>("status2");
  QTest::addColumn<int>("status4");
  QTest::addColumn<QStringList>("lit");
  QTest::newRow("nothing") << 0 << 0 << 0 << QStringList{};
  QTest::newRow("running") << 0x01 << 0 << 0 << QStringList{"ledRun"};
  QTest::newRow("initial position") << 0x02 << 0 << 0 << QStringList{"ledBack", "stZeroState"};
  QTest::newRow("stopped") << 0x04 << 0 << 0 << QStringList{"ledStop"};
  QTest::newRow("regulator limit") << 0x10 << 0 << 0 << QStringList{"stLimit"};
  QTest::newRow("specimen broken") << 0 << 0x01 << 0 << QStringList{"stBreak"};
  QTest::newRow("at the bottom") << 0 << 0 << 0x01 << QStringList{"stDone"};
  QTest::newRow("all at once") << 0xFF << 0xFF << 0xFF << QStringList{"ledRun",  "ledBack", "stZeroState", "ledStop",
                                                                      "stLimit", "stBreak", "stDone"};
}

// The controller's status bytes light the lamps and captions as soon as a reply arrives.
void TestProgramsWindow::lampsFollowStatus() {
  QFETCH(int, status1);
  QFETCH(int, status2);
  QFETCH(int, status4);
  QFETCH(QStringList, lit);
  TestConsole c;
  receive(c, {.force = 0, .status1 = uint8_t(status1), .status2 = uint8_t(status2), .status4 = uint8_t(status4)});
  for (const char* name : {"ledRun", "ledStop", "ledBack", "stZeroState", "stLimit", "stBreak", "stDone", "stEndTest"})
    QVERIFY2(colourOf(c, name) == (lit.contains(QLatin1String(name)) ? colors::lime : colors::silver), name);
}

// The test's own verdicts light "Образец разрушен" and "Испытание завершено" and keep
// them lit until the next start.
void TestProgramsWindow::verdictCaptions() {
  TestConsole c;
  acceptManual(c);
  start(c);
  runTwoSeconds(c);
  QCOMPARE(colourOf(c, "stBreak"), colors::silver);
  QCOMPARE(colourOf(c, "stEndTest"), colors::silver);

  receive(c, {.force = kN(20), .status2 = 0x01});  // the controller reports a break
  QVERIFY(isDown(c, "btBack"));
  QCOMPARE(colourOf(c, "stBreak"), colors::lime);
  QCOMPARE(colourOf(c, "stEndTest"), colors::silver);
  receive(c, {.force = kN(20)});  // the bit is gone; the verdict stays
  c->controlTick();
  QCOMPARE(colourOf(c, "stBreak"), colors::lime);

  start(c);
  QCOMPARE(colourOf(c, "stBreak"), colors::silver);
  runTwoSeconds(c);
  receive(c, {.force = 50});  // unloaded while going down: the manual test is over
  QVERIFY(isDown(c, "btBack"));
  QCOMPARE(colourOf(c, "stEndTest"), colors::lime);
  QCOMPARE(colourOf(c, "stBreak"), colors::silver);
}

// ---------------------------------------------------------------- control tick

void TestProgramsWindow::warningLampBlinks() {
  TestConsole c;
  while (c.controller().tickCount() != 0) c->controlTick();
  c.meas().forceMean20 = 210;  // above 80 % of the 250 kN limit, below its stop
  QList<QColor> seen;
  for (int i = 1; i <= 20; ++i) {
    c->controlTick();
    if (i == 4 || i == 5 || i == 9 || i == 10 || i == 15) seen << colourOf(c, "ForceWrn");
  }
  // Changes only at ticks 5 and 10: red, silver, red.
  QCOMPARE(seen.at(1), colors::red);
  QCOMPARE(seen.at(2), colors::red);
  QCOMPARE(seen.at(3), colors::silver);
  QCOMPARE(seen.at(4), colors::red);
  QVERIFY(isDown(c, "btBack"));  // a warning, not a stop
  c.meas().forceMean20 = 10;
  ticks(c, 5);
  QCOMPARE(colourOf(c, "ForceWrn"), colors::lime);
}

void TestProgramsWindow::statusBarLinkAndTestTime() {
  TestConsole c;
  while (c.controller().tickCount() != 0) c->controlTick();
  QCOMPARE(c.connection().watchdog(), 0);
  QStringList link;
  for (int i = 1; i <= 20; ++i) {
    c->controlTick();
    link << c->statusText(2);
  }
  // No link: the warning blinks on ticks 5 to 8 of every second.
  const QString warning = QStringLiteral("       НЕТ СВЯЗИ !!!    ");
  for (int i = 5; i <= 20; ++i) {
    const int t = (i - 1) % 10 + 1;
    QCOMPARE(link.at(i - 1), (t >= 5 && t <= 8) ? warning : QString());
  }
  QCOMPARE(c->statusText(3), QStringLiteral(" Время исп.  00 сек."));
  QCOMPARE(c->statusText(1), QStringLiteral("Машина: -пресс- / Шкала=  250 кН"));  // no settings file

  // A reply arrived: the link is shown with its I/O count.
  receive(c, {.status1 = 0x02});
  c->controlTick();
  QCOMPARE(c->statusText(2), QStringLiteral("СВЯЗЬ-ОК  ( I/O count: 000001 )"));

  // The test time while a test runs.
  c.acceptLoadKn();
  start(c);
  c.meas().forceMean20 = 2.5;
  for (int i = 0; i < 60 && c.controller().testSeconds() < 3; ++i) c->controlTick();
  QCOMPARE(c->statusText(3), QStringLiteral(" Время исп.  03 сек."));
}

// The hold at the load-to target counts down under "Нагрузить" once a second.
void TestProgramsWindow::holdLabel() {
  TestConsole c;
  auto* label = c.ctl<QLabel>("lbSimpleTime");
  c.acceptLoadKn(QStringLiteral("100"), QStringLiteral("5"), QStringLiteral("0"));  // a hold of 2 s
  start(c);
  runTwoSeconds(c);
  QVERIFY(label->isHidden());
  receive(c, {.force = kN(95)}, 5);  // the target is reached: stop and hold
  QVERIFY(isDown(c, "btStop"));
  tickToFullSecond(c);
  QVERIFY(!label->isHidden());
  QCOMPARE(label->text(), QStringLiteral("01 сек осталось"));
  tickToFullSecond(c);
  QVERIFY(!label->isHidden());
  QCOMPARE(label->text(), QStringLiteral("00 сек осталось"));
  tickToFullSecond(c);
  QVERIFY(label->isHidden());
}

// ---------------------------------------------------------------- plot

// "Старт" and a new recording show the force-deformation view, the latter from its origin
// point; every committed sample is a point of each series and moves the maximum readouts;
// the initial position ends the recording; "Сброс" empties the plot.
void TestProgramsWindow::plotWhileRecording() {
  TestConsole c;
  auto* chart = c.ctl<TChart>("chrtSignTraces");
  TPointSeries* series[3] = {c.ctl<TPointSeries>("srsRed"), c.ctl<TPointSeries>("srsFT"), c.ctl<TPointSeries>("srsLT")};
  auto onlyForceDeformShown = [&] {
    return isDown(c, "btFE") && series[0]->isVisible() && !series[1]->isVisible() && !series[2]->isVisible();
  };
  c.acceptLoadKn();
  c->controlTick();
  c.button("btFT")->click();
  c.button("btPlay")->click();
  QVERIFY(onlyForceDeformShown());
  QCOMPARE(chart->maximum(TChart::Left), 25.0);
  QCOMPARE(chart->maximum(TChart::Bottom), 1.0);
  c->controlTick();

  c.button("btFT")->click();
  receive(c, {.status1 = 0x03});  // running and at the initial position: a new recording
  for (TPointSeries* s : series) QCOMPARE(s->count(), 1);
  QVERIFY(onlyForceDeformShown());
  QCOMPARE(chart->maximum(TChart::Left), 25.0);
  QCOMPARE(chart->increment(TChart::Left), 2.0);
  QCOMPARE(colourOf(c, "ledRun"), colors::lime);

  receive(c, {.force = kN(10.5)}, 5);  // contact: each reply a sample
  for (TPointSeries* s : series) QCOMPARE(s->count(), 6);
  QCOMPARE(series[1]->maxY(), c.controller().record().forceMax);
  QCOMPARE(c.ctl<TStaticText>("stFMAX")->text(), QStringLiteral(" 10.500"));
  QCOMPARE(c.ctl<TStaticText>("stDMAX")->text(), QStringLiteral("  0.00"));

  receive(c, {.force = kN(10.5), .status1 = 0x02});  // the initial position ends the recording
  const int points = series[1]->count();
  receive(c, {.force = kN(10.5), .status1 = 0x02}, 3);
  for (TPointSeries* s : series) QCOMPARE(s->count(), points);
  QCOMPARE(colourOf(c, "ledBack"), colors::lime);

  c.button("btBack")->click();
  c->controlTick();  // the set-up page opens at the initial position
  c.button("btFREEclear")->click();
  for (TPointSeries* s : series) QCOMPARE(s->count(), 0);
  QVERIFY(onlyForceDeformShown());
  QCOMPARE(chart->maximum(TChart::Bottom), 0.5);
}

void TestProgramsWindow::rangingWhileRecording() {
  TestConsole c;
  auto* ch = c.ctl<TChart>("chrtSignTraces");
  c.acceptLoadKn();
  QVERIFY(c.controller().recording());
  c.meas().status1 = 0x01;

  // F(t): the time axis grows at its maximum, the force axis to 1.25 x the slow force.
  c.button("btFT")->click();
  ch->setMinMax(TChart::Bottom, 0, 40);
  ch->setIncrement(TChart::Bottom, 5);
  ch->setMinMax(TChart::Left, 0, 25);
  c.meas().elapsedMs = 39990;
  c->controlTick();
  QCOMPARE(ch->maximum(TChart::Bottom), 40.0);
  c.meas().elapsedMs = 40000;
  c.meas().forceMean20 = 30;
  c->controlTick();
  QCOMPARE(ch->maximum(TChart::Bottom), 60.0);
  QCOMPARE(ch->increment(TChart::Bottom), 10.0);
  QCOMPARE(ch->maximum(TChart::Left), 37.0);
  QCOMPARE(ch->increment(TChart::Left), 5.0);

  // F(L): the deformation axis grows by 2.5 mm and falls back to 2 mm; the time does not
  // range it.
  c.button("btFE")->click();
  ch->setMinMax(TChart::Bottom, 0, 2);
  c.meas().forceMean20 = c.meas().forceMean5 = 0;
  c.meas().elapsedMs = 90000;
  c.meas().deformationMean5 = 2.1;
  c->controlTick();
  QCOMPARE(ch->maximum(TChart::Bottom), 4.5);
  QCOMPARE(ch->increment(TChart::Bottom), 0.5);
  c.meas().deformationMean5 = 1.0;
  c->controlTick();
  QCOMPARE(ch->maximum(TChart::Bottom), 2.0);
  QCOMPARE(ch->increment(TChart::Bottom), 0.2);

  // At the initial position nothing is ranged.
  c.meas().status1 = 0x02;
  c.meas().deformationMean5 = 3.0;
  c->controlTick();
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
}

// A view button shows its series alone, unzoomed, scaled to its points.
void TestProgramsWindow::autoScaleOfViews() {
  QFETCH(QString, view);
  QFETCH(double, x);
  QFETCH(double, y);
  QFETCH(double, leftMax);
  QFETCH(double, leftInc);
  QFETCH(double, bottomMax);
  QFETCH(double, bottomInc);
  TestConsole c;
  auto* ch = c.ctl<TChart>("chrtSignTraces");
  const char* seriesName = view == "FT" ? "srsFT" : view == "ET" ? "srsLT" : "srsRed";
  auto* s = c.ctl<TPointSeries>(seriesName);
  s->add(x / 2, y / 3, QString(), colors::blue);
  s->add(x, y, QString(), colors::blue);
  ch->zoomPercent(101);
  c.button(view == "FT" ? "btFT" : view == "ET" ? "btET" : "btFE")->click();
  for (const char* name : {"srsFT", "srsLT", "srsRed"})
    QCOMPARE(c.ctl<TPointSeries>(name)->isVisible(), qstrcmp(name, seriesName) == 0);
  QVERIFY(!ch->isZoomed());
  QCOMPARE(ch->minimum(TChart::Left), 0.0);
  QVERIFY(qAbs(ch->maximum(TChart::Left) - leftMax) < 1e-9);
  QCOMPARE(ch->increment(TChart::Left), leftInc);
  QVERIFY(qAbs(ch->maximum(TChart::Bottom) - bottomMax) < 1e-9);
  QCOMPARE(ch->increment(TChart::Bottom), bottomInc);
}

// ---------------------------------------------------------------- limits

void TestProgramsWindow::limitEditsShowStops_data() {
  QTest::addColumn<QString>("by");  // force, deform (switched on), deformOff
  QTest::addColumn<double>("value");
  QTest::addColumn<QColor>("colour");  // of the limit's edit
  QTest::addColumn<QString>("runButton");
  QTest::newRow("force 95 % stops") << "force" << 95.0 << colors::yellow << "btStop";
  QTest::newRow("force 110 % trips") << "force" << 110.5 << colors::red << "btBack";
  QTest::newRow("deformation 95 % stops") << "deform" << 9.5 << colors::yellow << "btStop";
  QTest::newRow("deformation 110 % trips") << "deform" << 11.1 << colors::yellow << "btBack";
  QTest::newRow("deformation, switch off") << "deformOff" << 50.0 << colors::white << "btPlay";
}

// The limit edits are locked while the press runs, coloured by what their limit did, and
// white and editable again once the press is sent back.
void TestProgramsWindow::limitEditsShowStops() {
  QFETCH(QString, by);
  QFETCH(double, value);
  QFETCH(QColor, colour);
  QFETCH(QString, runButton);
  TestConsole c;
  auto* force = c.ctl<TEdit>("edAUTOSTOP");
  auto* deform = c.ctl<TEdit>("edAUTOSTOPLen");
  c.acceptLoadKn();
  force->setText(QStringLiteral("100"));
  deform->setText(QStringLiteral("10"));
  if (by == "deform") c.button("cbAutoStopLenEn")->click();
  c.button("btPUMP")->click();
  start(c);
  QVERIFY(!force->isEnabled() && !deform->isEnabled());

  (by == "force" ? c.meas().forceMean20 : c.meas().deformationMean20) = value;
  c->controlTick();
  QCOMPARE((by == "force" ? force : deform)->color(), colour);
  QCOMPARE((by == "force" ? deform : force)->color(), colors::white);
  QVERIFY(isDown(c, runButton.toLatin1().constData()));
  QCOMPARE(isDown(c, "btPUMP"), runButton != "btBack");  // a trip switches the pump off

  c.meas().forceMean20 = c.meas().deformationMean20 = 0;
  c.button("btBack")->click();
  c->controlTick();
  if (runButton == "btBack") {
    // A trip has sent the press back already: "в Исходное" does nothing more; the tick
    // finds the force under its limits (white) and at the initial position frees the
    // force limit.
    QCOMPARE(force->color(), colors::white);
    QCOMPARE(deform->color(), colors::white);
    QVERIFY(force->isEnabled());
  } else {
    QCOMPARE(force->color(), colors::white);
    QCOMPARE(deform->color(), colors::white);
    QVERIFY(force->isEnabled() && deform->isEnabled());
  }
}

// ---------------------------------------------------------------- set-up

void TestProgramsWindow::panelsFollowTheChosenProgram_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<QString>("unit");
  // No quantity accepted yet: the load-to program's speed is in kN/s, as the layout has it.
  QTest::newRow("load-to") << QStringLiteral("btFREEcycle") << QStringLiteral("btFREEsimple")
                           << QStringLiteral("V, кН/с");
  QTest::newRow("cycle") << QStringLiteral("btFREEhand") << QStringLiteral("btFREEcycle") << QStringLiteral("V, кН/с");
  QTest::newRow("manual") << QStringLiteral("btFREEcycle") << QStringLiteral("btFREEhand") << QStringLiteral("V, кН/с");
}

// At the initial position the chosen program's panel is enabled with white edits, the
// others disabled with grey ones; manual control only for the manual program.
void TestProgramsWindow::panelsFollowTheChosenProgram() {
  QFETCH(QString, before);
  QFETCH(QString, chosen);
  QFETCH(QString, unit);
  TestConsole c;
  c.button(before.toLatin1().constData())->click();
  c->controlTick();
  c.button(chosen.toLatin1().constData())->click();
  c->controlTick();
  const bool load = chosen == "btFREEsimple", cycle = chosen == "btFREEcycle", manual = chosen == "btFREEhand";
  auto panel = [&](const char* name, std::initializer_list<const char*> edits, bool on) {
    QVERIFY2(c.ctl(name)->isEnabled() == on, name);
    for (const char* e : edits) {
      QVERIFY2(c.ctl<TEdit>(e)->isEnabled() == on, e);
      QVERIFY2(c.ctl<TEdit>(e)->color() == (on ? colors::white : colors::grey), e);
    }
  };
  panel("panelFreeSimple", {"edFreeSimpleSetForce", "edFreeSimpleSetSpeed", "edFreeSimpleTime"}, load);
  panel("panelFreeCycle",
        {"edFreeCycleSetForceMin", "edFreeCycleSetForceMax", "edFreeCycleSetSpeed", "edFreeCycleCount",
         "edFreeCyclePauseTime"},
        cycle);
  for (const char* name : {"panelHandControl", "btLoopF", "btLoopL"})
    QVERIFY2(c.ctl(name)->isEnabled() == manual, name);
  QCOMPARE(c.ctl<QLabel>("lbHandSpeedUnit")->text(), unit);
  // Manual control holds a direction: down.
  QCOMPARE(isDown(c, "btDown"), manual);
  QVERIFY(!isDown(c, "btUp"));
}

void TestProgramsWindow::acceptShown_data() {
  QTest::addColumn<QString>("program");     // btFREEsimple, btFREEcycle, btFREEhand
  QTest::addColumn<QStringList>("fields");  // load: target, speed, minutes; cycle: lower, upper, speed, count
  QTest::addColumn<QString>("message");     // empty: accepted
  QTest::addColumn<QString>("speed");       // stHandSpeed once accepted
  QTest::newRow("load-to accepted") << "btFREEsimple" << QStringList{"100", "5", "0"} << QString() << "  5.0";
  QTest::newRow("load-to 251 kN refused")
      << "btFREEsimple" << QStringList{"251", "5", "0"}
      << QStringLiteral("Проверь параметры нагружения ! ( нагрузка/скорость ) ") << QString();
  QTest::newRow("cycle accepted") << "btFREEcycle" << QStringList{"10", "100", "5", "3"} << QString() << "5";
  QTest::newRow("cycle count 6 refused") << "btFREEcycle" << QStringList{"10", "100", "5", "6"}
                                         << QStringLiteral("Ошибка: количество циклов ! ( 1...5 ) ") << QString();
  QTest::newRow("manual accepted") << "btFREEhand" << QStringList{} << QString() << "0.0";
}

// "Принять": accepted, the set-up locks and the limits show the scales; refused, the error
// sound and the warning, and the set-up stays open.
void TestProgramsWindow::acceptShown() {
  QFETCH(QString, program);
  QFETCH(QStringList, fields);
  QFETCH(QString, message);
  QFETCH(QString, speed);
  TestConsole c;
  c.button(program.toLatin1().constData())->click();
  c->controlTick();
  if (program == "btFREEsimple") {
    c.ctl<QComboBox>("cbSelPar")->setCurrentIndex(0);
    const char* edits[] = {"edFreeSimpleSetForce", "edFreeSimpleSetSpeed", "edFreeSimpleTime"};
    for (int i = 0; i < 3; ++i) c.ctl<TEdit>(edits[i])->setText(fields[i]);
  } else if (program == "btFREEcycle") {
    const char* edits[] = {"edFreeCycleSetForceMin", "edFreeCycleSetForceMax", "edFreeCycleSetSpeed",
                           "edFreeCycleCount"};
    for (int i = 0; i < 4; ++i) c.ctl<TEdit>(edits[i])->setText(fields[i]);
  }
  c.ctl<TEdit>("edAUTOSTOP")->setText(QStringLiteral("17"));
  c.ctl<TEdit>("edAUTOSTOPLen")->setText(QStringLiteral("3"));
  c.button("btFREEnew")->click();

  const bool accepted = message.isEmpty();
  QCOMPARE(c.boxes.messages, accepted ? QStringList() : QStringList{message});
  QCOMPARE(c.boxes.errorBeeps, accepted ? 0 : 1);
  QCOMPARE(c.ctl("btFREEnew")->isEnabled(), !accepted);
  QCOMPARE(c.ctl("btFREEclear")->isEnabled(), accepted);
  for (const char* name : {"btFREEsimple", "btFREEcycle", "btFREEhand"})
    QVERIFY2(c.ctl(name)->isEnabled() == !accepted, name);
  if (accepted)
    for (const char* name : {"panelFreeSimple", "panelFreeCycle"}) QVERIFY2(!c.ctl(name)->isEnabled(), name);
  QCOMPARE(c.ctl<TEdit>("edAUTOSTOP")->text(), accepted ? QStringLiteral("250") : QStringLiteral("17"));
  QCOMPARE(c.ctl<TEdit>("edAUTOSTOPLen")->text(), accepted ? QStringLiteral("50") : QStringLiteral("3"));
  if (accepted) QCOMPARE(c.ctl<TStaticText>("stHandSpeed")->text(), speed);
  if (accepted && program != "btFREEhand") QVERIFY(isDown(c, "btUp"));
}

// A field that is not a number: its conversion error in one box, without the error
// sound, and what the handler had not done yet stays undone.
void TestProgramsWindow::conversionErrorShownOnce() {
  TestConsole c;
  c.ctl<QComboBox>("cbSelPar")->setCurrentIndex(0);
  c.ctl<TEdit>("edFreeSimpleSetForce")->setText(QStringLiteral("abc"));
  c.button("btFREEnew")->click();
  QCOMPARE(c.boxes.messages, QStringList{QStringLiteral("'abc' is not a valid integer value")});
  QCOMPARE(c.boxes.errorBeeps, 0);
  QVERIFY(c.ctl("btFREEnew")->isEnabled());
  QVERIFY(!c.ctl("btFREEclear")->isEnabled());

  // "Старт" with a limit that is not a number: the run buttons stay as they were.
  c.boxes.clear();
  c.ctl<TEdit>("edFreeSimpleSetForce")->setText(QStringLiteral("100"));
  c.button("btFREEnew")->click();
  c->controlTick();
  c.ctl<TEdit>("edAUTOSTOP")->setText(QString());
  c.button("btPlay")->click();
  QCOMPARE(c.boxes.messages, QStringList{QStringLiteral("'' is not a valid integer value")});
  QVERIFY(isDown(c, "btBack"));
  QVERIFY(!isDown(c, "btPlay"));
  QVERIFY(c.ctl("edAUTOSTOP")->isEnabled() && c.ctl("edAUTOSTOPLen")->isEnabled());
}

// "Принять" is the default button: Enter in a set-up edit accepts; with the program
// accepted (the button disabled) Enter does nothing.
void TestProgramsWindow::enterAccepts() {
  TestConsole c;
  c.ctl<QComboBox>("cbSelPar")->setCurrentIndex(0);
  sendKey(c.ctl("edFreeSimpleSetForce"), Qt::Key_Return);
  QVERIFY(c.controller().testRunning());
  QCOMPARE(c.controller().program(), Program::LoadTo);
  QVERIFY(!c.ctl("btFREEnew")->isEnabled());
  // A field that no acceptance would take: Enter must not accept again.
  c.ctl<TEdit>("edFreeSimpleSetForce")->setText(QStringLiteral("abc"));
  sendKey(c.ctl("edFREEsize"), Qt::Key_Enter);
  QCOMPARE(c.boxes.messages, QStringList());
  c.ctl<TEdit>("edFreeSimpleSetForce")->setText(QStringLiteral("100"));
  c.button("btFREEclear")->click();
  QVERIFY(!c.controller().testRunning());
  sendKey(c.ctl("edFREEsize"), Qt::Key_Enter);
  QVERIFY(c.controller().testRunning());
  QCOMPARE(c.boxes.messages, QStringList());
}

// ---------------------------------------------------------------- keys

void TestProgramsWindow::keyFilters_data() {
  QTest::addColumn<QString>("program");  // the program whose panel holds the edit
  QTest::addColumn<QString>("edit");
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("after");
  auto row = [](const char* tag, const char* program, const char* edit, const char* before, const char* typed,
                const char* after) {
    QTest::newRow(tag) << QString::fromLatin1(program) << QString::fromLatin1(edit) << QString::fromLatin1(before)
                       << QString::fromLatin1(typed) << QString::fromLatin1(after);
  };
  // The integer filter: digits only, no second leading zero.
  row("05 + 0", "btFREEsimple", "edAUTOSTOP", "05", "0", "05");
  row("05 + 7", "btFREEsimple", "edAUTOSTOP", "05", "7", "057");
  row("length limit", "btFREEsimple", "edAUTOSTOPLen", "", "a-.,35", "35");
  row("specimen area", "btFREEsimple", "edFREEsize", "", "00x7", "07");
  row("target", "btFREEsimple", "edFreeSimpleSetForce", "", "1.5e", "15");
  row("hold minutes", "btFREEsimple", "edFreeSimpleTime", "", "-3", "3");
  row("cycle lower", "btFREEcycle", "edFreeCycleSetForceMin", "", "1,5", "15");
  row("cycle upper", "btFREEcycle", "edFreeCycleSetForceMax", "", "x12", "12");
  row("cycle speed", "btFREEcycle", "edFreeCycleSetSpeed", "", "0.5", "05");
  row("cycle count", "btFREEcycle", "edFreeCycleCount", "", "+4", "4");
  row("cycle pause", "btFREEcycle", "edFreeCyclePauseTime", "", "a2", "2");
  // The speed filter: one decimal point, a comma typed as a point.
  row("speed , -> .", "btFREEsimple", "edFreeSimpleSetSpeed", "0", ",", "0.");
  row("speed 0 + 0", "btFREEsimple", "edFreeSimpleSetSpeed", "0", "0", "0");
  row("speed 0.5 + 0", "btFREEsimple", "edFreeSimpleSetSpeed", "0.5", "0", "0.50");
  row("speed letters", "btFREEsimple", "edFreeSimpleSetSpeed", "1", "x e", "1");
}

// Typed keys reach each numeric edit through its filter; backspace passes every filter.
void TestProgramsWindow::keyFilters() {
  QFETCH(QString, program);
  QFETCH(QString, edit);
  QFETCH(QString, before);
  QFETCH(QString, typed);
  QFETCH(QString, after);
  TestConsole c;
  c.button(program.toLatin1().constData())->click();
  c->controlTick();  // the program's panel is set up for typing
  auto* e = c.ctl<TEdit>(edit.toLatin1().constData());
  QVERIFY(e->isEnabled());
  e->setText(before);
  e->end(false);
  QTest::keyClicks(e, typed);
  QCOMPARE(e->text(), after);
  QTest::keyClick(e, Qt::Key_Backspace);
  QCOMPARE(e->text(), after.left(after.size() - 1));
}

// The keyboard hook takes the arrows only while the accepted manual program runs;
// otherwise they reach the focused edit.
void TestProgramsWindow::hookTakesArrowsOnlyInManualRun() {
  TestConsole c;
  auto* probe = c.ctl<TEdit>("edFREEmarka");
  auto* speed = c.ctl<TStaticText>("stHandSpeed");
  auto leftReachesEdit = [probe] {
    probe->setText(QStringLiteral("123"));
    probe->end(false);
    sendKey(probe, Qt::Key_Left);
    return probe->cursorPosition() == 2;
  };
  QVERIFY(probe->isEnabled());
  // Manual chosen, nothing accepted.
  c.button("btFREEhand")->click();
  c->controlTick();
  QVERIFY(leftReachesEdit());
  // Accepted, but the press at its initial position.
  c.button("btFREEnew")->click();
  c->controlTick();
  QVERIFY(isDown(c, "btBack"));
  QVERIFY(leftReachesEdit());
  sendKey(probe, Qt::Key_Right);
  QCOMPARE(speed->text(), QStringLiteral("0.0"));
  // Running: the hook takes them.
  start(c);
  QVERIFY(!leftReachesEdit());
  sendKey(probe, Qt::Key_Right);
  QCOMPARE(speed->text(), QStringLiteral("-1.00"));
}

void TestProgramsWindow::spaceStartsAndStops() {
  TestConsole c;
  acceptManual(c);
  start(c);
  sendKey(c.form.get(), Qt::Key_Space);  // running: Space stops
  QVERIFY(isDown(c, "btStop") && !isDown(c, "btPlay"));
  c->controlTick();
  sendKey(c.form.get(), Qt::Key_Space, true);  // a held key: ignored
  QVERIFY(isDown(c, "btStop"));
  sendKey(c.form.get(), Qt::Key_Space);  // stopped: Space starts
  QVERIFY(isDown(c, "btPlay") && !isDown(c, "btStop"));
  c->controlTick();
  sendKey(c.form.get(), Qt::Key_Space, true);
  QVERIFY(isDown(c, "btPlay"));
}

// Manual control as shown: the speed with its sign and unit, the direction and
// multiplier buttons, from clicks and keys.
void TestProgramsWindow::manualControlShown() {
  TestConsole c;
  auto* speed = c.ctl<TStaticText>("stHandSpeed");
  auto* unit = c.ctl<QLabel>("lbHandSpeedUnit");
  // A load-to test accepted and reset first: its upward direction must not carry over.
  c.acceptLoadKn();
  c->controlTick();
  c.button("btFREEclear")->click();
  c.button("btFREEhand")->click();
  c->controlTick();
  QCOMPARE(unit->text(), QStringLiteral("V, кН/с"));
  c.button("btLoopL")->click();
  c->controlTick();
  QCOMPARE(unit->text(), QStringLiteral("V, мм/с"));
  QVERIFY(isDown(c, "btLoopL") && !isDown(c, "btLoopF"));
  c.button("btLoopF")->click();
  c->controlTick();
  QCOMPARE(unit->text(), QStringLiteral("V, кН/с"));
  QCOMPARE(speed->text(), QStringLiteral("0.0"));
  QVERIFY(isDown(c, "bt1X"));

  c.button("btFREEnew")->click();
  c->controlTick();
  start(c);
  QVERIFY(isDown(c, "btDown"));
  for (int i = 0; i < 3; ++i) c.button("btPLUS")->click();
  QCOMPARE(speed->text(), QStringLiteral("-3.00"));
  sendKey(c.form.get(), Qt::Key_Up);  // the first Up acts: direction and sign agree
  QVERIFY(isDown(c, "btUp") && !isDown(c, "btDown"));
  QCOMPARE(speed->text(), QStringLiteral(" 3.00"));
  sendKey(c.form.get(), Qt::Key_PageDown);  // 1x -> 0,1x
  QVERIFY(isDown(c, "bt01X") && !isDown(c, "bt1X"));
  c.button("btMINUS")->click();
  QCOMPARE(speed->text(), QStringLiteral(" 2.90"));
  c.button("bt10X")->click();
  c.button("btPLUS")->click();
  QCOMPARE(speed->text(), QStringLiteral("12.90"));
  c.button("btDown")->click();
  QVERIFY(isDown(c, "btDown"));
  QCOMPARE(speed->text(), QStringLiteral("-12.90"));
}

// The cycle counter shows the cycles still to run while the cycle test runs.
void TestProgramsWindow::cycleCounter() {
  TestConsole c;
  auto* counter = c.ctl<QLabel>("lbCycle");
  auto* left = c.ctl<QLabel>("lbOff");
  c.button("btFREEcycle")->click();
  c->controlTick();
  c.ctl<TEdit>("edFreeCycleCount")->setText(QStringLiteral("3"));
  c.button("btFREEnew")->click();  // 10 to 100 kN at 5 kN/s
  start(c);
  QVERIFY(counter->isHidden() && left->isHidden());
  runTwoSeconds(c);
  receive(c, {.force = kN(50)}, 5);
  QVERIFY(!counter->isHidden() && !left->isHidden());
  QStringList shown;
  for (int cycle = 0; cycle < 3; ++cycle) {
    shown << counter->text();
    receive(c, {.force = kN(100)}, 5);  // the upper force: unloading
    QVERIFY(isDown(c, "btDown"));
    QCOMPARE(c.ctl<TStaticText>("stHandSpeed")->text(), QStringLiteral("-5.00"));
    receive(c, {.force = kN(10)}, 5);  // the lower force: a cycle done
  }
  QCOMPARE(shown, (QStringList{"3", "2", "1"}));
  QVERIFY(counter->isHidden() && left->isHidden());
  QVERIFY(isDown(c, "btBack"));
  QCOMPARE(colourOf(c, "stEndTest"), colors::lime);
}

// ---------------------------------------------------------------- journal

void TestProgramsWindow::journalLines() {
  TestConsole c;
  TnoteForm* j = c.journal();
  QVERIFY(j);
  c.meas().forceMean5 = 12.3456;
  c.meas().positionMean20 = 0.5;
  c.meas().deformationMean5 = 0.0123;
  acceptManual(c);
  j->btLock->click();  // at the initial position: nothing
  sendKey(c.form.get(), Qt::Key_Insert);
  QCOMPARE(j->lines(), QStringList());
  start(c);
  j->btLock->click();
  sendKey(c.form.get(), Qt::Key_Insert);  // the main window forwards Insert
  sendKey(j, Qt::Key_Insert);             // and the journal takes it itself
  sendKey(j->noteMemo, Qt::Key_Insert);   // also with the focus in its lines, once
  const QString line = QStringLiteral("  F= 12.346 кН    L=  0.500 мм    D=  0.012 мм ");
  QCOMPARE(j->lines(), (QStringList{" [001]" + line, " [002]" + line, " [003]" + line, " [004]" + line}));
  j->BitBtn2->click();
  QCOMPARE(j->lines(), QStringList());
  j->btLock->click();
  QCOMPARE(j->lines(), QStringList{" [001]" + line});
}

void TestProgramsWindow::journalSave() {
  TestConsole c;
  TnoteForm* j = c.journal();
  c.meas().forceMean5 = 1.5;
  acceptManual(c);
  start(c);
  j->btLock->click();
  j->btLock->click();
  // A character Windows-1251 lacks is written as '?', as in the settings file.
  j->noteMemo->appendPlainText(QStringLiteral("\u4e2d\u20ac"));

  const QString path = c.home.file(QStringLiteral("journal.txt"));
  c.boxes.saveAnswers << path;
  j->btSave->click();
  QCOMPARE(c.boxes.saveRequests, QStringList{QStringLiteral("Данные блокнота...")});
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray line = "  F=  1.500 \xEA\xCD    L=  0.000 \xEC\xEC    D=  0.000 \xEC\xEC \r\n";
  QCOMPARE(file.readAll(), QByteArray(" [001]") + line + QByteArray(" [002]") + line + "?\x88\r\n");
  file.close();
  // A cancel writes nothing.
  QFile::remove(path);
  j->btSave->click();
  QCOMPARE(c.boxes.saveRequests.size(), 2);
  QVERIFY(!QFile::exists(path));
  QCOMPARE(c.boxes.messages, QStringList());
}

// A dialog or a message box open over the running manual program gets its keys: Space and
// the arrows typed into it move no button and send nothing.
void TestProgramsWindow::keysInDialogsStayThere() {
  TestConsole c;
  acceptManual(c);
  start(c);
  c.button("btStop")->click();
  c->controlTick();
  receive(c, {.status1 = 0x04});  // stopped, away from the initial position
  const TestController& t = c.controller();
  auto speakTo = [&](QWidget* target) {
    const bool requestedBefore = c.connection().controlRequested();
    const QString speed = c.ctl<TStaticText>("stHandSpeed")->text();
    for (int key : {int(Qt::Key_Space), int(Qt::Key_Right), int(Qt::Key_Right), int(Qt::Key_Up), int(Qt::Key_PageDown)})
      sendKey(target, key);
    QCOMPARE(t.runButton(), RunButton::Stop);
    QVERIFY(isDown(c, "btStop") && !isDown(c, "btPlay"));
    QCOMPARE(c.ctl<TStaticText>("stHandSpeed")->text(), speed);
    QCOMPARE(t.handSpeedSteps(), int16_t(0));
    QCOMPARE(t.multiplier(), Multiplier::X1);
    QCOMPARE(c.connection().controlRequested(), requestedBefore);
  };
  // Qt's own file dialog, as the journal's save uses it where no native one exists.
  QFileDialog files(c.journal(), QStringLiteral("Данные блокнота..."));
  files.setOption(QFileDialog::DontUseNativeDialog);
  files.setWindowModality(Qt::ApplicationModal);
  files.show();
  QVERIFY(QApplication::activeModalWidget() == &files);
  QWidget* name = files.findChild<QLineEdit*>();
  QVERIFY(name);
  speakTo(name);
  files.close();

  QMessageBox box(QMessageBox::Warning, QString(), QStringLiteral("Проверь параметры нагружения !"), QMessageBox::Ok,
                  c.form.get());
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  speakTo(&box);
  box.close();

  // With the dialogs gone the keys drive the press again.
  sendKey(c.form.get(), Qt::Key_Right);
  QCOMPARE(t.handSpeedSteps(), int16_t(10));
}

// Enter presses the focused button; "Принять" only when no button has the focus.
void TestProgramsWindow::enterPressesTheFocusedButton() {
  TestConsole c;
  QVERIFY(QTest::qWaitForWindowExposed(c.form.get()));
  auto* autoXY = c.ctl<QPushButton>("Button3");
  bool autoScaled = false;
  QObject::connect(autoXY, &QPushButton::clicked, [&] { autoScaled = true; });
  autoXY->setFocus();
  QCOMPARE(c->focusWidget(), autoXY);
  sendKey(autoXY, Qt::Key_Return);
  QVERIFY(autoScaled);
  QVERIFY(!c.controller().testAccepted());
  // From an edit, Enter accepts the program.
  c.ctl<QComboBox>("cbSelPar")->setCurrentIndex(0);
  auto* target = c.ctl<TEdit>("edFreeSimpleSetForce");
  target->setFocus();
  sendKey(target, Qt::Key_Enter);
  QVERIFY(c.controller().testRunning());
}

// Without a link the readouts turn grey, the controller's lamps go out and the test
// seconds stop; the first good reply brings everything back. The press is a
// pseudo-terminal that the test answers for a while and then leaves silent.
void TestProgramsWindow::staleWithoutLink() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
  const QString slave = QString::fromLocal8Bit(::ptsname(master));
  TestConsole c(slave);
  auto* force = c.ctl<TStaticText>("stFORCE");
  auto colour = [&] { return force->palette().color(QPalette::WindowText); };
  QVERIFY(waitFor([&] { return colour() == colors::grey; }, 3000));  // nothing heard yet

  // Answer every request with a running press at 10 kN.
  uint8_t payload[12] = {};
  payload[0] = uint8_t(kN(10) & 0xFF);
  payload[1] = uint8_t(kN(10) >> 8);
  payload[8] = 0x01;
  uint8_t reply[ostrak::kFrameHeaderSize + ostrak::kMaxPayload + 2];
  const size_t n = ostrak::buildFrame(reply, ostrak::CmdPoll, 0, payload, 12);
  bool answering = true;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    char request[256];
    while (::read(master, request, sizeof request) > 0) {
    }
    if (answering) [[maybe_unused]]
      const ssize_t w = ::write(master, reply, n);
  });
  answer.start(40);
  c.acceptLoadKn();
  c.button("btPlay")->click();
  QVERIFY(waitFor([&] { return colour() == colors::yellow && colourOf(c, "ledRun") == colors::lime; }, 5000));
  QVERIFY(waitFor([&] { return c.controller().testSeconds() >= 2; }, 5000));

  answering = false;  // the controller falls silent
  QVERIFY(waitFor([&] { return c.connection().watchdog() == 0; }, 5000));
  c->controlTick();
  QCOMPARE(colour(), colors::grey);
  QCOMPARE(colourOf(c, "ledRun"), colors::silver);
  const int32_t seconds = c.controller().testSeconds();
  QTest::qWait(1500);
  QCOMPARE(c.controller().testSeconds(), seconds);

  answering = true;  // back
  QVERIFY(waitFor([&] { return colour() == colors::yellow && colourOf(c, "ledRun") == colors::lime; }, 5000));
  answer.stop();
  c.form.reset();
  ::close(master);
}

QTEST_MAIN(TestProgramsWindow)
#include "tst_app_programs.moc"
