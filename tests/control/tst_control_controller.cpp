// The test controller's rules with plain values: acceptance and its messages, the run
// buttons' transitions, the automatic stops and the emergency, the load-to target with and
// without hold, the cycle reversals and counting, the collapse rules, manual control and
// its keys, the start and end of recording, and what a control frame carries. A tick is
// 100 ms of the console's time; measurements are set into the live state directly.
#include <QTest>
#include <clocale>

#include "config/Settings.h"
#include "control/Entries.h"
#include "control/TestController.h"

namespace {

// The controller with the start-up done and one tick run, as the console stands at rest
// after start; the listener notes what the window would be told.
struct Rig : TestListener {
  TMeasurementState live;
  TPressSettings settings;
  std::unique_ptr<TestController> c;
  int controlRequests = 0;
  QStringList events;
  LimitEntries limits;  // the automatic-stop edits, as the window would show them

  explicit Rig(int16_t forceScale = 250, int16_t lengthScale = 100) {
    settings.ForceScale = forceScale;
    settings.LengthScale = lengthScale;
    c = std::make_unique<TestController>(live, settings);
    c->setListener(this);
    c->startUp();
    c->tick();
    events.clear();
    controlRequests = 0;
  }
  TestController* operator->() const { return c.get(); }

  void controlRequested() override { ++controlRequests; }
  void setupBegun() override { events << "setupBegun"; }
  void setupLocked() override { events << "locked"; }
  void setupUnlocked() override { events << "unlocked"; }
  void panelsSetUp(Program p) override { events << QStringLiteral("panels %1").arg(int(p)); }
  void plotReset(PlotReset kind) override { events << (kind == PlotReset::ForStart ? "plotStart" : "plotClear"); }
  void recordingStarted() override { events << "recording"; }
  void sampleCommitted(double d, double f, double s) override {
    events << QStringLiteral("sample %1 %2 %3").arg(d).arg(f).arg(s);
  }
  void limitTextsChanged(std::optional<int> force, std::optional<int> deform) override {
    if (force) limits.force = QString::number(*force);
    if (deform) limits.deform = QString::number(*deform);
  }
  void holdShown(std::optional<int> s) override { events << (s ? QStringLiteral("hold %1").arg(*s) : "hold off"); }

  void ticks(int n) {
    for (int i = 0; i < n; ++i) c->tick();
  }
  AcceptResult acceptLoad(int quantity, const QString& target, const QString& speed, const QString& minutes) {
    SetupEntries e;
    e.quantityIndex = quantity;
    e.loadTarget = target;
    e.loadSpeed = speed;
    e.loadHoldMinutes = minutes;
    e.specimenArea = QStringLiteral("10");
    c->clickProgram(Program::LoadTo);
    return c->acceptSetup(e);
  }
  AcceptResult acceptCycle(const QString& lower, const QString& upper, const QString& speed, const QString& count) {
    SetupEntries e;
    e.cycleLower = lower;
    e.cycleUpper = upper;
    e.cycleSpeed = speed;
    e.cycleCount = count;
    e.specimenArea = QStringLiteral("10");
    c->clickProgram(Program::Cycle);
    return c->acceptSetup(e);
  }
  // The manual program chosen at the initial position and accepted.
  void acceptManual() {
    c->clickProgram(Program::Manual);
    c->tick();  // the interlocks set the manual panel up
    SetupEntries e;
    e.specimenArea = QStringLiteral("10");
    c->acceptSetup(e);
    c->tick();
  }
  // "Старт" by the operator; the tick then remembers the run buttons.
  void start() {
    c->clickStart(limits);
    c->tick();
  }
  // A measurement reply as decoding leaves it in the live state: force and position
  // counts, the run status; 50 ms after the last.
  void frame(int forceCounts, int position, uint8_t status1 = 0x01) {
    uint8_t payload[12] = {};
    payload[0] = uint8_t(forceCounts & 0xFF);
    payload[1] = uint8_t(forceCounts >> 8);
    payload[4] = uint8_t(position & 0xFF);
    payload[5] = uint8_t((position >> 8) & 0xFF);
    payload[8] = status1;
    applyFrameGap(live, 50);
    applyMeasurement(live, payload, 250, 100, nullptr);
    c->measurement();
  }
  // A supervised measurement (the test has run for two seconds).
  void measure(double f5, int counts = 10000, double rate = 1.0) {
    live.forceMean5 = f5;
    live.forceCounts = int16_t(counts);
    live.forceRate = rate;
    c->measurement();
  }
};

}  // namespace

class TestController_ : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }
  void startUpState();
  void acceptChecks_data();
  void acceptChecks();
  void acceptConversionErrorAbandons();
  void startBoundsLimits_data();
  void startBoundsLimits();
  void startWithLimitNotANumber();
  void runTransitions();
  void emergencyNeedsReset();
  void autoStops_data();
  void autoStops();
  void testSecondsAndHoldCountdown();
  void interlocksSetUpPanels();
  void loadToTargetHoldAndReturn();
  void quickLoadToStopsAtTarget_data();
  void quickLoadToStopsAtTarget();
  void stopResumesTheTest();
  void clicksWithinOneTick();
  void loadToTargetWithHoldMinutes();
  void supervisionReturns_data();
  void supervisionReturns();
  void cycleReversalsAndCount();
  void manualSpeedAndKeys();
  void keysOnlyInTheManualProgram();
  void manualSetupClearsDirection();
  void spaceStartsAndStops();
  void recordingFollowsRunBit();
  void returnKeepsTheRecordsClock();
  void loadedRecordTakesNoLiveFrames();
  void controlInputs();
};

// Start-up: "в Исходное" down, a control frame asked for, the limits from the scales.
void TestController_::startUpState() {
  TMeasurementState live;
  TPressSettings settings;
  settings.ForceScale = 250;
  settings.LengthScale = 105;
  TestController c(live, settings);
  struct L : TestListener {
    int requests = 0;
    std::optional<int> force, deform;
    void controlRequested() override { ++requests; }
    void limitTextsChanged(std::optional<int> f, std::optional<int> d) override {
      force = f;
      deform = d;
    }
  } l;
  c.setListener(&l);
  c.startUp();
  QCOMPARE(c.runButton(), RunButton::Return);
  QVERIFY(l.requests >= 1);
  QCOMPARE(c.forceStopLimit(), int16_t(250));
  QCOMPARE(c.deformStopLimit(), int16_t(10));
  QCOMPARE(l.force, std::optional<int>(250));
  QCOMPARE(l.deform, std::optional<int>(10));
  QCOMPARE(c.multiplierIndex(), 1);
  QVERIFY(!c.testAccepted() && !c.testRunning());
  QVERIFY(!c.cycleCounterShown() && !c.cyclesLeftLabelShown());
  QCOMPARE(c.chosenProgram(), Program::LoadTo);
  QCOMPARE(c.program(), Program::None);
  c.tick();
  QCOMPARE(c.program(), Program::LoadTo);      // remembered at the initial position
  QCOMPARE(c.speedUnit(), SpeedUnit::KnPerS);  // no quantity accepted yet: the unit the layout shows

  // Once a displacement has been accepted, the load-to panels come back in mm/s.
  Rig r;
  QVERIFY(r.acceptLoad(1, QStringLiteral("20"), QStringLiteral("0.5"), QStringLiteral("0")).warning.isEmpty());
  r->resetSetup();
  for (Program p : {Program::Cycle, Program::LoadTo}) {
    r->clickProgram(p);
    r->tick();
    QCOMPARE(r->speedUnit(), p == Program::Cycle ? SpeedUnit::KnPerS : SpeedUnit::MmPerS);
  }
}

void TestController_::acceptChecks_data() {
  QTest::addColumn<QString>("program");     // load, cycle, manual
  QTest::addColumn<int>("quantity");        // cbSelPar index; -1 nothing selected
  QTest::addColumn<QStringList>("fields");  // load: target, speed, minutes; cycle: lower, upper, speed, count
  QTest::addColumn<QString>("message");     // empty: accepted
  QTest::addColumn<int>("hold");            // holdRemaining after acceptance, -1 not checked
  QTest::addColumn<QString>("speed");       // the commanded speed shown, empty not checked
  const QString loadSpeed = QStringLiteral("Проверь параметры нагружения ! ( нагрузка/скорость ) ");
  const QString count = QStringLiteral("Ошибка: количество циклов ! ( 1...5 ) ");
  const QString mm = QStringLiteral("Проверь параметры нагружения ! ( перемещение/скорость ) ");
  QTest::newRow("defaults, nothing selected") << "load" << -1 << QStringList{"100", "5", "0"} << mm << -1 << "";
  QTest::newRow("kN 2 at 1, hold 0") << "load" << 0 << QStringList{"2", "1", "0"} << QString() << 2 << "  1.0";
  QTest::newRow("kN 250 at 25, hold 5") << "load" << 0 << QStringList{"250", "25", "5"} << QString() << 300 << " 25.0";
  QTest::newRow("kN 1") << "load" << 0 << QStringList{"1", "5", "0"} << loadSpeed << -1 << "";
  QTest::newRow("kN 251") << "load" << 0 << QStringList{"251", "5", "0"} << loadSpeed << -1 << "";
  QTest::newRow("kN speed 26") << "load" << 0 << QStringList{"100", "26", "0"} << loadSpeed << -1 << "";
  QTest::newRow("kN speed 0.5") << "load" << 0 << QStringList{"100", "0.5", "0"} << loadSpeed << -1 << "";
  QTest::newRow("kN speed 5.55 shown and sent as 5.5")
      << "load" << 0 << QStringList{"100", "5.55", "0"} << QString() << 2 << "  5.5";
  QTest::newRow("kN hold 6") << "load" << 0 << QStringList{"100", "5", "6"}
                             << QStringLiteral("Проверь параметры нагружения ! ( время выдержки 1...5 мин )") << -1
                             << "";
  QTest::newRow("mm 20 at 0.5") << "load" << 1 << QStringList{"20", "0.5", "1"} << QString() << 60 << " 0.50";
  QTest::newRow("mm 51") << "load" << 1 << QStringList{"51", "0.5", "0"} << mm << -1 << "";
  QTest::newRow("mm hold 6") << "load" << 1 << QStringList{"20", "0.5", "6"}
                             << QStringLiteral("Проверь параметры нагружения ! ( время выдержки 0...5 мин )") << -1
                             << "";
  QTest::newRow("cycle lower 100 upper 10")
      << "cycle" << 0 << QStringList{"100", "10", "5", "3"} << QString() << -1 << "5";
  QTest::newRow("cycle lower 1") << "cycle" << 0 << QStringList{"1", "100", "5", "3"}
                                 << QStringLiteral("Проверь параметры нагружения !") << -1 << "";
  QTest::newRow("cycle speed 26") << "cycle" << 0 << QStringList{"10", "100", "26", "3"}
                                  << QStringLiteral("Проверь параметры нагружения !") << -1 << "";
  QTest::newRow("cycle count 0") << "cycle" << 0 << QStringList{"10", "100", "5", "0"} << count << -1 << "";
  QTest::newRow("cycle count 6") << "cycle" << 0 << QStringList{"10", "100", "5", "6"} << count << -1 << "";
  QTest::newRow("cycle count 5") << "cycle" << 0 << QStringList{"10", "100", "5", "5"} << QString() << -1 << "5";
  QTest::newRow("manual") << "manual" << 0 << QStringList{} << QString() << -1 << "0.0";
}

void TestController_::acceptChecks() {
  QFETCH(QString, program);
  QFETCH(int, quantity);
  QFETCH(QStringList, fields);
  QFETCH(QString, message);
  QFETCH(int, hold);
  QFETCH(QString, speed);
  Rig r;
  r.limits = {QStringLiteral("17"), QStringLiteral("3")};
  AcceptResult result;
  if (program == "load") {
    result = r.acceptLoad(quantity, fields[0], fields[1], fields[2]);
  } else if (program == "cycle") {
    result = r.acceptCycle(fields[0], fields[1], fields[2], fields[3]);
  } else {
    r->clickProgram(Program::Manual);
    SetupEntries e;
    e.specimenArea = QStringLiteral("10");
    result = r->acceptSetup(e);
  }
  QVERIFY(r->testAccepted());  // set before the checks
  const bool accepted = message.isEmpty();
  QCOMPARE(result.warning, message);
  QCOMPARE(r->testRunning(), accepted);
  QCOMPARE(r.events.contains("locked"), accepted);
  QCOMPARE(r.events.first(), QStringLiteral("setupBegun"));
  if (hold >= 0) QCOMPARE(int(r->holdRemaining()), hold);
  if (!speed.isEmpty()) {
    QCOMPARE(r->commandedSpeedText(), speed);
    QCOMPARE(r->commandedSpeed(), cTextToNumber(speed));  // the press is told what is shown
  }
  if (accepted) {
    const Program expected = program == "load"    ? Program::LoadTo
                             : program == "cycle" ? Program::Cycle
                                                  : Program::Manual;
    QCOMPARE(result.program, expected);
    QCOMPARE(r->program(), expected);
    QCOMPARE(r.limits.force, QStringLiteral("250"));  // the texts only: "Старт" takes them
    QCOMPARE(r.limits.deform, QStringLiteral("50"));
    QVERIFY(r.controlRequests > 0);
    QVERIFY(r->recording());
    if (program != "manual") {
      QCOMPARE(r->direction(), Direction::Up);
      QVERIFY(r->directionUp());
    }
  } else {
    QCOMPARE(result.program, Program::None);
    QCOMPARE(r.controlRequests, 0);
    QCOMPARE(r.limits.force, QStringLiteral("17"));
    // Refused: "Старт" is refused too, until a program has been accepted.
    r.start();
    QCOMPARE(r->runButton(), RunButton::Return);
  }
}

// An integer field that is not a number: the conversion error, and the rest undone.
void TestController_::acceptConversionErrorAbandons() {
  Rig r;
  QVERIFY_THROWS_EXCEPTION(EConvertError,
                           r.acceptLoad(0, QStringLiteral("abc"), QStringLiteral("5"), QStringLiteral("0")));
  try {
    r.acceptLoad(0, QStringLiteral("abc"), QStringLiteral("5"), QStringLiteral("0"));
  } catch (const EConvertError& e) {
    QCOMPARE(e.message(), QStringLiteral("'abc' is not a valid integer value"));
  }
  QVERIFY(r->testAccepted());
  QVERIFY(!r->testRunning());
  QVERIFY(!r.events.contains("locked"));
  QCOMPARE(r.controlRequests, 0);

  // The empty specimen area fails after the program was set: accepted, not yet limited.
  SetupEntries e;
  e.quantityIndex = 0;
  e.loadTarget = QStringLiteral("100");
  e.loadSpeed = QStringLiteral("5");
  e.loadHoldMinutes = QStringLiteral("0");
  r.limits.force = QStringLiteral("17");
  try {
    r->acceptSetup(e);
    QFAIL("no conversion error");
  } catch (const EConvertError& err) {
    QCOMPARE(err.message(), QStringLiteral("'' is not a valid integer value"));
  }
  QVERIFY(r->testRunning());
  QVERIFY(r.events.contains("locked"));
  QCOMPARE(r.limits.force, QStringLiteral("17"));
}

void TestController_::startBoundsLimits_data() {
  QTest::addColumn<QString>("force");
  QTest::addColumn<QString>("deform");
  QTest::addColumn<int>("forceLimit");
  QTest::addColumn<int>("deformLimit");
  QTest::addColumn<bool>("rewritten");  // the edits get the bounded values
  auto row = [](const char* name, const char* force, const char* deform, int forceLimit, int deformLimit,
                bool rewritten) {
    QTest::newRow(name) << QString::fromLatin1(force) << QString::fromLatin1(deform) << forceLimit << deformLimit
                        << rewritten;
  };
  row("1000 -> 275", "1000", "50", 275, 50, true);
  row("301 -> 275", "301", "100", 275, 100, true);
  // Above 284 kN on a 250 kN scale the force counts (at most 32767, 312.5 kN) could never
  // reach the 110 % emergency: the limit is bounded there.
  row("300 -> 284", "300", "50", 284, 50, true);
  row("285 -> 284", "285", "50", 284, 50, true);
  row("284 stays", "284", "50", 284, 50, false);
  row("20 -> 25", "20", "150", 25, 100, true);
  row("25 -> 25", "25", "1", 25, 1, true);
  row("26 stays", "26", "10", 26, 10, false);
  // A deformation limit of 0 would trip the emergency at once: at least 1 mm.
  row("deformation 0 -> 1", "100", "0", 100, 1, true);
}

void TestController_::startBoundsLimits() {
  QFETCH(QString, force);
  QFETCH(QString, deform);
  QFETCH(int, forceLimit);
  QFETCH(int, deformLimit);
  QFETCH(bool, rewritten);
  Rig r;
  r.acceptLoad(0, "100", "5", "0");
  r->tick();
  r.limits = {force, deform};
  r->record().forceMax = 50;
  r->record().deformAtMax = 1.5;
  r.live.contactLatched = true;
  r.events.clear();
  r.controlRequests = 0;
  r->clickStart(r.limits);
  QCOMPARE(r->runButton(), RunButton::Start);
  QCOMPARE(int(r->forceStopLimit()), forceLimit);
  QCOMPARE(int(r->deformStopLimit()), deformLimit);
  if (rewritten) {
    QCOMPARE(r.limits.force, QString::number(forceLimit));
    QCOMPARE(r.limits.deform, QString::number(deformLimit));
  } else {
    QCOMPARE(r.limits.force, force);
  }
  QVERIFY(!r->forceLimitEditable() && !r->deformLimitEditable());
  QCOMPARE(r->record().forceMax, 0.0);
  QCOMPARE(r->record().deformAtMax, 1.5);
  QVERIFY(!r.live.contactLatched);
  QVERIFY(r.events.contains("plotStart"));
  QCOMPARE(r.controlRequests, 1);
}

// A limit that is not a number: the press is not started and the run buttons are as
// before the click, so "Старт" works again once the limit is corrected.
void TestController_::startWithLimitNotANumber() {
  Rig r;
  r.acceptLoad(0, "100", "5", "0");
  r->tick();
  r.controlRequests = 0;
  r.limits.force = QString();
  QVERIFY_THROWS_EXCEPTION(EConvertError, r->clickStart(r.limits));
  QCOMPARE(r->runButton(), RunButton::Return);
  QCOMPARE(r.controlRequests, 0);
  QVERIFY(r->forceLimitEditable() && r->deformLimitEditable());

  r.limits.force = QStringLiteral("200");
  r->tick();
  r->clickStart(r.limits);
  QCOMPARE(r->runButton(), RunButton::Start);
  QCOMPARE(r.controlRequests, 1);
  QCOMPARE(int(r->forceStopLimit()), 200);
}

// Stop before any acceptance is refused; start runs the press; a click on a button that
// the tick already saw down does nothing more.
void TestController_::runTransitions() {
  Rig r;
  QCOMPARE(r->runButton(), RunButton::Return);
  r->clickStop();
  QCOMPARE(r->runButton(), RunButton::Return);
  QCOMPARE(r.controlRequests, 0);

  r->clickStart(r.limits);  // before any acceptance: runs the press
  QCOMPARE(r->runButton(), RunButton::Start);
  QCOMPARE(r.controlRequests, 1);
  r->tick();
  r->clickStop();  // still nothing accepted: the run stays
  QCOMPARE(r->runButton(), RunButton::Start);
  r->clickStart(r.limits);  // already running: nothing
  QCOMPARE(r.controlRequests, 1);

  // Accepted: stop, start again, return; the return enables saving.
  r->clickReturn();
  r->tick();
  r.acceptLoad(0, "100", "5", "0");
  r->tick();
  r.start();
  r.controlRequests = 0;
  r->clickStop();
  QCOMPARE(r->runButton(), RunButton::Stop);
  QCOMPARE(r.controlRequests, 1);
  r->tick();
  r->clickStop();  // already stopped
  QCOMPARE(r.controlRequests, 1);
  QVERIFY(!r->saveEnabled());
  r->clickReturn();
  QCOMPARE(r->runButton(), RunButton::Return);
  QVERIFY(r->saveEnabled());
  QVERIFY(r->forceLimitEditable() && r->deformLimitEditable());
  QCOMPARE(r.controlRequests, 2);
}

void TestController_::emergencyNeedsReset() {
  Rig r;
  r.acceptLoad(0, "100", "5", "0");
  r->clickPump();
  QVERIFY(r->pumpOn());
  r.start();
  r->clickEmergency();
  QCOMPARE(r->runButton(), RunButton::Return);
  QVERIFY(!r->pumpOn());
  QVERIFY(!r->testRunning());
  r->tick();
  r->clickStart(r.limits);  // refused: back to the initial position
  QCOMPARE(r->runButton(), RunButton::Return);
  r->tick();
  r->resetSetup();
  QCOMPARE(r->commandedSpeedText(), QStringLiteral("0"));
  QVERIFY(r.events.contains("unlocked"));
  r.acceptLoad(0, "100", "5", "0");
  QVERIFY(r->testRunning());
  r->tick();
  r->clickStart(r.limits);
  QCOMPARE(r->runButton(), RunButton::Start);
}

void TestController_::autoStops_data() {
  QTest::addColumn<QString>("run");   // the run button down: play, back
  QTest::addColumn<bool>("downDir");  // direction down
  QTest::addColumn<QString>("by");    // force, deform (switched on), deformOff (switched off)
  QTest::addColumn<double>("value");
  QTest::addColumn<bool>("warning");
  QTest::addColumn<bool>("stopped");
  QTest::addColumn<bool>("emergency");
  QTest::addColumn<int>("mark");  // LimitMark
  const int normal = int(LimitMark::Normal), stopped = int(LimitMark::Stopped), tripped = int(LimitMark::Tripped);
  // force limit 100 kN
  QTest::newRow("F 79.9") << "play" << false << "force" << 79.9 << false << false << false << normal;
  QTest::newRow("F 80 warns") << "play" << false << "force" << 80.0 << true << false << false << normal;
  QTest::newRow("F 95 stops") << "play" << false << "force" << 95.0 << true << true << false << stopped;
  QTest::newRow("F 95 going down") << "play" << true << "force" << 95.0 << true << false << false << normal;
  QTest::newRow("F 95 returning") << "back" << false << "force" << 95.0 << true << false << false << normal;
  QTest::newRow("F 110 emergency") << "play" << false << "force" << 110.5 << true << true << true << tripped;
  QTest::newRow("F 110 returning") << "back" << false << "force" << 110.5 << true << false << true << tripped;
  QTest::newRow("F exactly 110 does not trip")
      << "play" << false << "force" << 110.0 << true << true << false << stopped;
  // deformation limit 10 mm
  QTest::newRow("dL 9.4") << "play" << false << "deform" << 9.4 << false << false << false << normal;
  QTest::newRow("dL 9.5 stops") << "play" << false << "deform" << 9.5 << false << true << false << stopped;
  QTest::newRow("dL 9.5 returning") << "back" << false << "deform" << 9.5 << false << false << false << normal;
  QTest::newRow("dL 11 emergency") << "play" << false << "deform" << 11.1 << false << true << true << stopped;
  QTest::newRow("dL 50 switched off") << "play" << false << "deformOff" << 50.0 << false << false << false << normal;
}

void TestController_::autoStops() {
  QFETCH(QString, run);
  QFETCH(bool, downDir);
  QFETCH(QString, by);
  QFETCH(double, value);
  QFETCH(bool, warning);
  QFETCH(bool, stopped);
  QFETCH(bool, emergency);
  QFETCH(int, mark);
  Rig r;
  r.acceptManual();  // the direction group then holds a button down
  r->clickPump();
  r.limits = {QStringLiteral("100"), QStringLiteral("10")};
  r.start();
  QCOMPARE(int(r->forceStopLimit()), 100);
  r->setDeformStopEnabled(by == "deform");
  if (run == "back") {
    r->clickReturn();
    r->tick();
  }
  if (!downDir) r->clickUp();
  QCOMPARE(r->direction(), downDir ? Direction::Down : Direction::Up);
  (by == "force" ? r.live.forceMean20 : r.live.deformationMean20) = value;
  r.controlRequests = 0;

  r->tick();
  QCOMPARE(r->forceWarning(), warning);
  QCOMPARE(r->runButton(), emergency || run == "back" ? RunButton::Return
                           : stopped                  ? RunButton::Stop
                                                      : RunButton::Start);
  QCOMPARE(r.controlRequests > 0, stopped || emergency);
  QCOMPARE(r->testRunning(), !emergency);
  QCOMPARE(r->pumpOn(), !emergency);
  QCOMPARE(int(by == "force" ? r->forceLimitMark() : r->deformLimitMark()), mark);
  // A return (from anything but the initial position) makes both marks normal again.
  if (r->runButton() != RunButton::Return) {
    r->clickReturn();
    QCOMPARE(r->forceLimitMark(), LimitMark::Normal);
    QCOMPARE(r->deformLimitMark(), LimitMark::Normal);
  }
}

// Test seconds count only while running an accepted test with a force above 2 kN; the
// hold counts down on the tick's full seconds.
void TestController_::testSecondsAndHoldCountdown() {
  Rig r;
  r.acceptLoad(0, "100", "5", "0");
  r.start();
  while (r->tickCount() != 0) r->tick();  // a full second begins
  r.live.forceMean20 = 2.0;
  r.ticks(10);
  QCOMPARE(r->testSeconds(), 0);
  r.live.forceMean20 = 2.5;
  r.ticks(30);
  QCOMPARE(r->testSeconds(), 3);
  r->clickStop();
  r.ticks(10);
  QCOMPARE(r->testSeconds(), 3);

  // A 2 s hold: 01 after its first second, 00 after its second, then hidden.
  Rig h;
  h.acceptLoad(0, "100", "5", "0");
  h.start();
  while (h->tickCount() != 0) h->tick();
  h.live.forceMean20 = 95;  // the force limit is the scale: no stop
  h.live.forceMean5 = 95;
  for (int i = 0; i < 20; ++i) h->tick();  // two test seconds
  h.events.clear();
  h->measurement();
  QVERIFY(h->holdStarted());
  QCOMPARE(h->runButton(), RunButton::Stop);
  h.ticks(9);
  QCOMPARE(h->holdRemaining(), int16_t(2));
  h->tick();
  h.ticks(10);
  h.ticks(10);
  QCOMPARE(h.events, (QStringList{"hold 1", "hold 0", "hold off"}));
}

// At the initial position a changed program choice sets its panels up once.
void TestController_::interlocksSetUpPanels() {
  Rig r;
  r->clickProgram(Program::Cycle);
  r->tick();
  r->tick();
  QCOMPARE(r.events, (QStringList{"panels 2"}));
  QCOMPARE(r->program(), Program::Cycle);
  QCOMPARE(r->speedUnit(), SpeedUnit::KnPerS);
  QVERIFY(r->directionAllowsNone());

  // Manual: the direction group holds "down" and the direction is down.
  r->clickProgram(Program::Manual);
  QCOMPARE(r->commandedSpeedText(), QStringLiteral("0.0"));  // force feedback's range selected
  r->tick();
  QVERIFY(!r->directionAllowsNone());
  QCOMPARE(r->direction(), Direction::Down);
  QVERIFY(!r->directionUp());
  QCOMPARE(r->speedUnit(), SpeedUnit::KnPerS);  // follows the feedback button
  r->clickFeedback(Feedback::Displacement);
  r->tick();
  QCOMPARE(r->speedUnit(), SpeedUnit::MmPerS);

  // Away from the initial position nothing changes and the mode pages are locked.
  r.acceptManual();
  r.start();
  QVERIFY(!r->modePagesEnabled());
  r.events.clear();
  r->clickProgram(Program::LoadTo);  // (the window does not let this happen)
  r->tick();
  QVERIFY(r.events.isEmpty());
  QCOMPARE(r->program(), Program::Manual);
  r->clickReturn();
  r->tick();
  QVERIFY(r->modePagesEnabled());
}

void TestController_::loadToTargetHoldAndReturn() {
  Rig r;
  r.acceptLoad(0, "100", "5", "0");
  QCOMPARE(r->holdRemaining(), int16_t(2));
  QCOMPARE(r->commandedSpeedText(), QStringLiteral("  5.0"));
  r.start();
  r.measure(90.9);
  QCOMPARE(r->runButton(), RunButton::Start);
  r.measure(90.91);  // the target acts from the first measurement: no two-second wait
  QCOMPARE(r->testSeconds(), 0);
  QCOMPARE(r->runButton(), RunButton::Stop);
  QVERIFY(r->holdStarted());

  // The hold runs out; the specimen has crept below the target, yet the press returns.
  r.ticks(30);
  QCOMPARE(r->holdRemaining(), int16_t(0));
  r.measure(60);
  QCOMPARE(r->runButton(), RunButton::Return);
  QVERIFY(r->testFinished());
  QVERIFY(!r->specimenBroken());
  QVERIFY(!r->holdStarted());

  // A second start without a new acceptance returns at the target, without a hold.
  r->tick();
  r.start();
  r.measure(91);
  QCOMPARE(r->runButton(), RunButton::Return);
  QVERIFY(!r->holdStarted());
}

// A quick load-to test stops within one frame's travel of 91 % of its target (the target
// rule does not wait for two test seconds): frames 50 ms apart, the fast means following.
void TestController_::quickLoadToStopsAtTarget_data() {
  QTest::addColumn<int>("quantity");  // cbSelPar index
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("speed");
  QTest::addColumn<double>("stepPerFrame");  // force in kN or deformation in mm
  QTest::newRow("20 kN at 25 kN/s") << 0 << "20"
                                    << "25" << 1.25;
  QTest::newRow("10 kN at 5 kN/s") << 0 << "10"
                                   << "5" << 0.25;
  QTest::newRow("5 mm at 0.5 mm/s") << 1 << "5"
                                    << "0.5" << 0.025;
}

void TestController_::quickLoadToStopsAtTarget() {
  QFETCH(int, quantity);
  QFETCH(QString, target);
  QFETCH(QString, speed);
  QFETCH(double, stepPerFrame);
  Rig r;
  QVERIFY(r.acceptLoad(quantity, target, speed, "0").warning.isEmpty());
  r.start();
  const double reachedAt = quantity == 0 ? target.toDouble() / 1.1 : target.toDouble();
  double value = 0;
  int frames = 0;
  while (r->runButton() == RunButton::Start && frames < 1000) {
    value += stepPerFrame;
    (quantity == 0 ? r.live.forceMean5 : r.live.deformationMean5) = value;
    r.live.forceMean20 = quantity == 0 ? value : 1.0;
    r->measurement();
    if (++frames % 2 == 0) r->tick();  // a tick every 100 ms
  }
  QVERIFY2(value >= reachedAt && value < reachedAt + stepPerFrame + 1e-9,
           qPrintable(QStringLiteral("stopped at %1 for %2").arg(value).arg(reachedAt)));
  QVERIFY(r->runButton() != RunButton::Start);
}

// "Старт" after "Стоп" in the middle of a test goes on with the same test: the record,
// the test seconds, the contact and the deformation zero, the cycles stay; a start from the
// initial position begins a new one.
void TestController_::stopResumesTheTest() {
  Rig r;
  r.acceptCycle("10", "100", "5", "3");
  r.start();
  for (int i = 0; i < 30; ++i) {
    r.frame(2000 + 200 * i, -20000 + 10 * i);
    if (i % 2) r->tick();
  }
  r->clickStop();
  r->tick();
  r.frame(7800, -19710, 0x04);  // stopped
  const int samples = r->record().sampleCount;
  const double fmax = r->record().forceMax;
  const int32_t seconds = r->testSeconds();
  QVERIFY(samples > 20 && fmax > 20 && seconds > 0);
  r.events.clear();
  r->clickStart(r.limits);
  QCOMPARE(r->runButton(), RunButton::Start);
  QVERIFY(!r.events.contains("plotStart"));
  QVERIFY(r.live.contactLatched);
  QCOMPARE(r->testSeconds(), seconds);
  QCOMPARE(r->record().forceMax, fmax);
  r.frame(8000, -19700);
  QVERIFY(r->record().sampleCount > samples);
  QCOMPARE(r.live.positionZero, -20000);  // the same deformation zero
  QVERIFY(r.live.deformationCounts > 0);

  // Space twice in the manual program: stop, then go on.
  Rig m;
  m.acceptManual();
  m.start();
  m.live.contactLatched = true;
  m.live.status1 = 0x01;
  m->key(Qt::Key_Space, false, m.limits);
  QCOMPARE(m->runButton(), RunButton::Stop);
  m.live.status1 = 0x04;
  m->key(Qt::Key_Space, false, m.limits);
  QCOMPARE(m->runButton(), RunButton::Start);
  QVERIFY(m.live.contactLatched);

  // From the initial position a start is a new test.
  Rig n;
  n.acceptLoad(0, "100", "5", "0");
  n.start();
  n.live.contactLatched = true;
  n->clickStop();
  n.live.status1 = 0x02;  // the press stands at its initial position
  n.events.clear();
  n->clickStart(n.limits);
  QVERIFY(n.events.contains("plotStart"));
  QVERIFY(!n.live.contactLatched);
}

// Two clicks on the run buttons within one tick both count: each handler judges by the
// run mode in force, not by what the last tick saw.
void TestController_::clicksWithinOneTick() {
  Rig r;
  r.acceptLoad(0, "100", "5", "0");
  r.start();
  r.controlRequests = 0;
  r->clickStop();
  r->clickStart(r.limits);  // no tick between
  QCOMPARE(r->runButton(), RunButton::Start);
  QCOMPARE(r.controlRequests, 2);
  QCOMPARE(r->controlInputs().run, RunCommand::Run);
  r->clickReturn();  // within the same tick again
  QCOMPARE(r->runButton(), RunButton::Return);
  QCOMPARE(r.controlRequests, 3);
  QVERIFY(r->forceLimitEditable());
  // While it returns the automatic stop does not act; at the start it did.
  r->clickStart(r.limits);
  QCOMPARE(r->runButton(), RunButton::Start);
  r.live.forceMean20 = 240;  // 96 % of the 250 kN limit
  r->tick();
  QCOMPARE(r->runButton(), RunButton::Stop);
}

// A hold of minutes: stopped at the target until the countdown ends, then returned.
void TestController_::loadToTargetWithHoldMinutes() {
  Rig r;
  r.acceptLoad(1, "20", "0.5", "1");
  QCOMPARE(r->holdRemaining(), int16_t(60));
  r.start();
  r.live.forceMean20 = 30;
  while (r->testSeconds() < 2) r->tick();
  r.live.deformationMean5 = 19.9;
  r.measure(30);
  QCOMPARE(r->runButton(), RunButton::Start);
  r.live.deformationMean5 = 20.0;
  r.measure(30);
  QCOMPARE(r->runButton(), RunButton::Stop);
  r.ticks(590);
  r.measure(30);
  QCOMPARE(r->runButton(), RunButton::Stop);
  QVERIFY(r->holdRemaining() > 0);
  r.ticks(20);
  QCOMPARE(r->holdRemaining(), int16_t(0));
  r.measure(30);
  QCOMPARE(r->runButton(), RunButton::Return);
  QVERIFY(r->testFinished());
}

void TestController_::supervisionReturns_data() {
  QTest::addColumn<QString>("program");  // kN, mm, manual, cycle
  QTest::addColumn<bool>("downDir");     // direction down while running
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

void TestController_::supervisionReturns() {
  QFETCH(QString, program);
  QFETCH(bool, downDir);
  QFETCH(double, fmax);
  QFETCH(double, f5);
  QFETCH(int, counts);
  QFETCH(double, rate);
  QFETCH(int, status2);
  QFETCH(int, seconds);
  QFETCH(QString, expect);
  Rig r;
  if (program == "kN")
    r.acceptLoad(0, "100", "5", "0");
  else if (program == "mm")
    r.acceptLoad(1, "20", "0.5", "0");
  else if (program == "cycle")
    r.acceptCycle("10", "100", "5", "5");
  else
    r.acceptManual();
  QVERIFY(r->testRunning());
  r.start();
  if (program == "manual") {
    if (!downDir) r->clickUp();
  }
  QCOMPARE(r->direction(), downDir ? Direction::Down : Direction::Up);
  r.live.forceMean20 = 3;
  while (r->testSeconds() < seconds) r->tick();
  r.live.forceMean20 = 0;
  r.measure(fmax, 20000, 1.0);  // the peak of this loading
  r.live.status2 = uint8_t(status2);
  r.measure(f5, counts, rate);
  QCOMPARE(r->runButton() == RunButton::Return, !expect.isEmpty());
  QCOMPARE(r->specimenBroken(), expect == "broken");
  QCOMPARE(r->testFinished(), expect == "finished");
  if (!expect.isEmpty()) {
    QVERIFY(r->testRunning());  // the program stays accepted
    QVERIFY(!r->cycleCounterShown());
  }
}

void TestController_::cycleReversalsAndCount() {
  Rig r;
  r.acceptCycle("10", "100", "5", "3");
  QCOMPARE(r->commandedSpeedText(), QStringLiteral("5"));
  r.start();
  r.live.forceMean20 = 3;
  while (r->testSeconds() < 2) r->tick();
  auto frame = [&](double force) { r.measure(force); };
  QList<int> shown;
  for (int cycle = 1; cycle <= 3; ++cycle) {
    frame(50);
    shown << r->cyclesLeft();
    QVERIFY(r->cycleCounterShown() && r->cyclesLeftLabelShown());
    QVERIFY(r->directionUp());
    frame(98.74);
    QVERIFY(r->directionUp());
    r.controlRequests = 0;
    frame(98.75);  // upper reversal at 100 - 0.25 x 5
    QVERIFY(!r->directionUp());
    QCOMPARE(r->direction(), Direction::Down);
    QCOMPARE(r->commandedSpeedText(), QStringLiteral("-5.00"));
    QCOMPARE(r->commandedSpeed(), -5.0);
    QCOMPARE(r.controlRequests, 1);
    frame(11.67);
    QVERIFY(!r->directionUp());
    frame(11.66);  // lower reversal at 10 + 5 / 3
    if (cycle < 3) {
      QVERIFY(r->directionUp());
      QCOMPARE(r->direction(), Direction::Up);
      QCOMPARE(r->commandedSpeedText(), QStringLiteral(" 5.00"));
      QCOMPARE(r->phasePeak(), 0.0);  // the collapse rule's peak begins again
    }
  }
  QCOMPARE(shown, (QList<int>{3, 2, 1}));
  QCOMPARE(r->cyclesDone(), int16_t(3));
  QCOMPARE(r->record().forceMax, 98.75);  // the test's Fmax, not the last cycle's
  QCOMPARE(r->runButton(), RunButton::Return);
  QVERIFY(r->testFinished());
  QVERIFY(!r->cycleCounterShown());

  // A repeated start of the accepted cycle test counts its cycles again.
  r->tick();
  r.start();
  QCOMPARE(r->cyclesDone(), int16_t(0));
  while (r->testSeconds() < 2) r->tick();
  frame(50);
  QCOMPARE(r->cyclesLeft(), 3);
}

// Plus and minus within 0 and the channel's bound, the direction flipping the sign, the
// multipliers and Page Down, a change of the feedback channel.
void TestController_::manualSpeedAndKeys() {
  Rig r;
  r.acceptManual();
  r.start();
  const LimitEntries& l = r.limits;
  QCOMPARE(r->direction(), Direction::Down);
  QCOMPARE(r->handSpeedMaxSteps(), int16_t(250));
  QCOMPARE(r->speedStep(), int16_t(10));
  QVERIFY(r->key(Qt::Key_Left, false, l));  // minus at 0 stays at 0
  QCOMPARE(r->handSpeedSteps(), int16_t(0));
  for (int i = 0; i < 30; ++i) r->key(Qt::Key_Right, false, l);
  QCOMPARE(r->commandedSpeedText(), QStringLiteral("-25.00"));  // the bound, moving down
  r->key(Qt::Key_Up, false, l);
  QCOMPARE(r->direction(), Direction::Up);
  QVERIFY(r->directionUp());
  QCOMPARE(r->commandedSpeedText(), QStringLiteral("25.00"));
  for (int i = 0; i < 20; ++i) r->key(Qt::Key_Left, false, l);
  QCOMPARE(r->commandedSpeedText(), QStringLiteral(" 5.00"));
  r.measure(40);
  r->key(Qt::Key_Down, false, l);
  QCOMPARE(r->commandedSpeedText(), QStringLiteral("-5.00"));
  QCOMPARE(r->phasePeak(), 0.0);
  QCOMPARE(r->record().forceMax, 40.0);  // the test's Fmax stays
  r.measure(30);
  r->key(Qt::Key_Down, false, l);  // again: nothing changes
  QCOMPARE(r->commandedSpeedText(), QStringLiteral("-5.00"));
  QCOMPARE(r->phasePeak(), 30.0);

  // Page Down: 1x -> 0,1x -> 10x -> 1x.
  QList<int> steps;
  for (int i = 0; i < 3; ++i) {
    r->key(Qt::Key_PageDown, false, l);
    steps << r->speedStep();
  }
  QCOMPARE(steps, (QList<int>{1, 100, 10}));
  QCOMPARE(r->multiplier(), Multiplier::X1);

  // A change of the feedback channel (at the initial position): speed "0.0", 1x.
  r->clickReturn();
  r->tick();
  r->clickFeedback(Feedback::Displacement);
  QCOMPARE(r->commandedSpeedText(), QStringLiteral("0.0"));
  QCOMPARE(r->multiplier(), Multiplier::X1);
  QCOMPARE(r->speedStep(), int16_t(10));
  QCOMPARE(r->handSpeedSteps(), int16_t(0));
  r.start();
  for (int i = 0; i < 10; ++i) r->clickPlus();
  QCOMPARE(r->commandedSpeedText(), QStringLiteral("-5.00"));  // 5 mm/s bound
  QCOMPARE(r->controlInputs().channel, std::optional<uint8_t>(kChannelLength));
}

// The hook takes keys only with the manual program accepted and chosen and the press
// away from its initial position.
void TestController_::keysOnlyInTheManualProgram() {
  Rig r;
  QVERIFY(!r->key(Qt::Key_Right, false, r.limits));  // nothing accepted
  r->clickProgram(Program::Manual);
  r->tick();
  QVERIFY(!r->key(Qt::Key_Right, false, r.limits));  // chosen, not accepted
  r.acceptManual();
  QCOMPARE(r->runButton(), RunButton::Return);
  QVERIFY(!r->key(Qt::Key_Right, false, r.limits));  // at the initial position
  QVERIFY(!r->journalFixingAllowed());
  r.start();
  QVERIFY(r->journalFixingAllowed());
  QVERIFY(r->key(Qt::Key_Right, false, r.limits));
  QCOMPARE(r->handSpeedSteps(), int16_t(10));
  QVERIFY(!r->key(Qt::Key_A, false, r.limits));
  QVERIFY(!r->key(Qt::Key_Insert, false, r.limits));

  // Another program accepted: the arrows are not the hook's.
  Rig load;
  load.acceptLoad(0, "100", "5", "0");
  load.start();
  QVERIFY(!load->key(Qt::Key_Right, false, load.limits));
}

// A load-to test leaves the direction up; setting the manual program up afterwards puts
// "down" down and the direction with it, so the first "up" acts and the sign agrees.
void TestController_::manualSetupClearsDirection() {
  Rig r;
  r.acceptLoad(0, "100", "5", "0");
  QVERIFY(r->directionUp());
  r->tick();
  r->resetSetup();
  r.acceptManual();
  QCOMPARE(r->direction(), Direction::Down);
  QVERIFY(!r->directionUp());
  r.start();
  for (int i = 0; i < 3; ++i) r->clickPlus();
  QCOMPARE(r->commandedSpeedText(), QStringLiteral("-3.00"));
  r->clickUp();
  QCOMPARE(r->direction(), Direction::Up);
  QCOMPARE(r->commandedSpeedText(), QStringLiteral(" 3.00"));
}

void TestController_::spaceStartsAndStops() {
  Rig r;
  r.acceptManual();
  r.start();
  r.controlRequests = 0;
  QVERIFY(r->key(Qt::Key_Space, false, r.limits));  // running: Space stops
  QCOMPARE(r->runButton(), RunButton::Stop);
  QCOMPARE(r.controlRequests, 1);
  r->tick();
  QVERIFY(r->key(Qt::Key_Space, true, r.limits));  // held key: taken, ignored
  QCOMPARE(r->runButton(), RunButton::Stop);
  r.live.forceMean20 = 3;
  r.ticks(30);
  QVERIFY(r->testSeconds() == 0);  // not running
  r.controlRequests = 0;
  QVERIFY(r->key(Qt::Key_Space, false, r.limits));  // stopped: Space puts "Старт" down and starts
  QCOMPARE(r->runButton(), RunButton::Start);
  QCOMPARE(r.controlRequests, 1);
  QCOMPARE(r->controlInputs().run, RunCommand::Run);
  r->tick();
  QVERIFY(r->key(Qt::Key_Space, true, r.limits));
  QCOMPARE(r->runButton(), RunButton::Start);
}

void TestController_::recordingFollowsRunBit() {
  Rig r;
  // Running and initial position in one status: first disarmed, then a new recording.
  r.live.status1 = 0x03;
  r.live.elapsedMs = 500;
  r->measurement();
  QVERIFY(r->recording());
  QCOMPARE(r.events, QStringList{"recording"});
  QCOMPARE(r->record().sampleCount, 1);
  QCOMPARE(r.live.elapsedMs, 0u);

  // Running, contact taken: each frame is a sample.
  r.events.clear();
  r.live.status1 = 0x01;
  r.live.contactLatched = true;
  r.live.forceMean5 = 10.5;
  r.live.deformationMean5 = 0.25;
  r.live.elapsedMs = 100;
  r->measurement();
  QCOMPARE(r->record().sampleCount, 2);
  QCOMPARE(r->record().forceN[1], 10500);
  QCOMPARE(r->record().deformUm[1], 250);
  QCOMPARE(r.events, QStringList{"sample 0.25 10.5 0.1"});

  // The initial position ends the recording and the contact (its own frame is the last
  // sample): later frames add nothing.
  r.live.status1 = 0x02;
  r->measurement();
  QCOMPARE(r->record().sampleCount, 3);
  QVERIFY(!r->recording());
  QVERIFY(!r.live.contactLatched);
  r.live.contactLatched = true;
  r->measurement();
  QCOMPARE(r->record().sampleCount, 3);

  // The tick follows the run bit too: "Сброс" while the press runs, a new recording.
  r.acceptManual();
  r.live.status1 = 0x01;
  r->measurement();
  QVERIFY(r->recording());
  r.events.clear();
  r->resetSetup();
  QVERIFY(!r->recording());
  r->tick();
  QVERIFY(r->recording());
  QVERIFY(r.events.contains("recording"));
}

// "в Исходное" under load: the unloading is recorded on the same clock and deformation
// zero; the contact is not taken afresh in the middle of the record.
void TestController_::returnKeepsTheRecordsClock() {
  Rig r;
  r.acceptLoad(0, "100", "5", "0");
  r.start();
  for (int i = 0; i < 40; ++i) r.frame(1000 + 200 * i, -20000 + 10 * i);
  const int before = r->record().sampleCount;
  QVERIFY(before > 30);
  const uint32_t lastTime = r->record().timeMs[before - 1];
  r->clickReturn();
  r.frame(9000, -20400);
  QVERIFY(r->record().sampleCount > before);
  QVERIFY(r->record().timeMs[r->record().sampleCount - 1] > lastTime);
  QCOMPARE(r.live.positionZero, -20000);  // the deformation keeps its zero
}

// A result loaded while the press still comes back from an emergency (recording, contact
// latched) takes no live frame: the loaded record stays as it was read.
void TestController_::loadedRecordTakesNoLiveFrames() {
  Rig r;
  r.acceptLoad(0, "100", "5", "0");
  r.start();
  for (int i = 0; i < 10; ++i) r.frame(3000 + 100 * i, -20000 + 5 * i);
  r->clickEmergency();
  QVERIFY(r->recording());
  r->record().sampleCount = 200;  // what a loaded file brought
  r->resultLoaded();
  QVERIFY(!r->testRunning());
  r.frame(2000, -19990, 0x00);  // returning, neither running nor at the initial position
  QCOMPARE(r->record().sampleCount, 200);
}

// What a control frame tells the press, from the controller's state.
void TestController_::controlInputs() {
  Rig r;
  ControlInputs in = r->controlInputs();
  QCOMPARE(in.run, RunCommand::Return);
  QCOMPARE(in.channel, std::optional<uint8_t>());  // nothing accepted: the channel stays
  QCOMPARE(in.speed, 0.0);
  QCOMPARE(in.forceScale, int16_t(250));
  QCOMPARE(in.lengthScale, int16_t(100));
  QVERIFY(!in.pump);

  r.acceptLoad(1, "20", "0.5", "0");
  r->clickPump();
  r.start();
  in = r->controlInputs();
  QCOMPARE(in.run, RunCommand::Run);
  QCOMPARE(in.channel, std::optional<uint8_t>(kChannelLength));
  QCOMPARE(in.speed, 0.5);
  QVERIFY(in.pump);
  TControlBlock block;
  fillControlBlock(block, in);
  QCOMPARE(block.mode, kModeRun);
  QCOMPARE(block.setpoint, int16_t(327));  // 0.5 mm/s x 65535 / 100
  QCOMPARE(block.flags, kFlagPump);

  // The return permission follows the position and the force while returning.
  r->clickReturn();
  r.live.positionCounts = -29999;
  r.live.forceCounts = 1023;
  r->measurement();
  QVERIFY(r->controlInputs().returnEnable);
  r.live.forceCounts = 1024;
  r->measurement();
  QVERIFY(!r->controlInputs().returnEnable);

  // Load-to by force, then a cycle: the channel of the accepted program.
  Rig f;
  f.acceptLoad(0, "100", "5", "0");
  QCOMPARE(f->controlInputs().channel, std::optional<uint8_t>(kChannelForce));
  Rig c;
  c.acceptCycle("10", "100", "5", "3");
  QCOMPARE(c->controlInputs().channel, std::optional<uint8_t>(kChannelForce));
}

QTEST_GUILESS_MAIN(TestController_)
#include "tst_control_controller.moc"
