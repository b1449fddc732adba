#include "control/TestController.h"

#include <QtCore/qnamespace.h>

#include <algorithm>

#include "config/Settings.h"
#include "control/Entries.h"
#include "platform/Log.h"

namespace {

constexpr uint8_t kRunning = 0x01, kInitial = 0x02;
constexpr uint8_t kSpecimenBrokenBit = 0x01;

int16_t toInt16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

}  // namespace

TestController::TestController(TMeasurementState& live, const TPressSettings& settings)
    : live_(live), settings_(settings), record_(std::make_unique<TTestRecord>()) {}

TestController::~TestController() = default;

// ---------------------------------------------------------------------------
// The commanded speed

void TestController::showSpeed(double value, SpeedFormat format) {
  // The press is told the number the operator sees: the value as its text shows it.
  QString text;
  switch (format) {
    case SpeedFormat::Fixed1:
      text = formatC("%5.1f", value);
      break;
    case SpeedFormat::Fixed2:
      text = formatC("%5.2f", value);
      break;
    case SpeedFormat::Shortest:
      text = shortestReal(value);
      break;
    case SpeedFormat::Zero:
    case SpeedFormat::ZeroPoint:
    case SpeedFormat::StartText:
      break;
  }
  speed_ = text.isEmpty() ? 0.0 : cTextToNumber(text);
  speedFormat_ = format;
}

QString TestController::commandedSpeedText() const {
  switch (speedFormat_) {
    case SpeedFormat::StartText:
      return QStringLiteral("0,0");
    case SpeedFormat::Fixed1:
      return formatC("%5.1f", speed_);
    case SpeedFormat::Fixed2:
      return formatC("%5.2f", speed_);
    case SpeedFormat::Shortest:
      return shortestReal(speed_);
    case SpeedFormat::Zero:
      return QStringLiteral("0");
    case SpeedFormat::ZeroPoint:
      return QStringLiteral("0.0");
  }
  return QString();
}

// The commanded speed reversed: its value negated, shown "%5.2f".
void TestController::negateSpeed() { showSpeed(-speed_, SpeedFormat::Fixed2); }

void TestController::writeHandSpeed() {
  double v = handSpeedSteps_ * 0.1;
  if (direction_ == Direction::Down) v = -v;
  showSpeed(v, SpeedFormat::Fixed2);
  requestControl();
}

void TestController::releaseDirection(Direction d) {
  if (direction_ == d && directionAllowsNone_) direction_ = Direction::None;
}

// ---------------------------------------------------------------------------
// Start-up

void TestController::startUp() {
  returnHandler(RunButton::None);  // before the start no run button counts as down
  requestControl();
  forceStopLimit_ = settings_.ForceScale;
  deformStopLimit_ = int16_t(settings_.LengthScale / 10);
  listener_->limitTextsChanged(forceStopLimit_, deformStopLimit_);
  multiplierIndex_ = 1;
}

// ---------------------------------------------------------------------------
// Set-up: "Принять", "Сброс", the program buttons

AcceptResult TestController::acceptSetup(const SetupEntries& e) {
  listener_->setupBegun();
  holdStarted_ = false;
  testAccepted_ = true;
  acceptedSinceStart_ = true;
  const int forceScale = settings_.ForceScale, lengthScale = settings_.LengthScale;

  if (chosen_ == Program::LoadTo) {
    // Load to a force or a displacement, hold, return.
    targetValue_ = toInt16(strToIntChecked(e.loadTarget));
    setSpeed_ = cTextToNumber(e.loadSpeed);
    holdRemaining_ = toInt16(int64_t(strToIntChecked(e.loadHoldMinutes)) * 60);
    if (holdRemaining_ == 0) holdRemaining_ = 2;
    loadQuantity_ = e.quantityIndex == 0 ? 1 : 2;
    if (loadQuantity_ == 1) {
      if (!(forceScale / 100 <= targetValue_ && targetValue_ <= forceScale && 1 <= setSpeed_ &&
            setSpeed_ <= forceScale / 10))
        return {Program::None, QStringLiteral("Проверь параметры нагружения ! ( нагрузка/скорость ) ")};
      if (holdRemaining_ / 60 < 0 || holdRemaining_ / 60 > 5)
        return {Program::None, QStringLiteral("Проверь параметры нагружения ! ( время выдержки 1...5 мин )")};
      showSpeed(setSpeed_, SpeedFormat::Fixed1);
    } else {
      if (!(1 <= targetValue_ && targetValue_ <= lengthScale / 2 && 0.01 <= setSpeed_ && setSpeed_ <= 2.0))
        return {Program::None, QStringLiteral("Проверь параметры нагружения ! ( перемещение/скорость ) ")};
      if (holdRemaining_ / 60 < 0 || holdRemaining_ / 60 > 5)
        return {Program::None, QStringLiteral("Проверь параметры нагружения ! ( время выдержки 0...5 мин )")};
      showSpeed(setSpeed_, SpeedFormat::Fixed2);
    }
    program_ = Program::LoadTo;
    putDirection(Direction::Up);
    directionUp_ = true;
  } else if (chosen_ == Program::Cycle) {
    // Cycles between two forces.
    cycleMinForce_ = toInt16(strToIntChecked(e.cycleLower));
    targetValue_ = toInt16(strToIntChecked(e.cycleUpper));
    setSpeed_ = strToIntChecked(e.cycleSpeed);
    cycleCount_ = toInt16(strToIntChecked(e.cycleCount));
    if (!(forceScale / 100 <= cycleMinForce_ && targetValue_ <= forceScale && 1 <= setSpeed_ &&
          setSpeed_ <= forceScale / 10))
      return {Program::None, QStringLiteral("Проверь параметры нагружения !")};
    if (cycleCount_ < 1 || cycleCount_ > 5)
      return {Program::None, QStringLiteral("Ошибка: количество циклов ! ( 1...5 ) ")};
    showSpeed(setSpeed_, SpeedFormat::Shortest);
    cyclesDone_ = 0;
    putDirection(Direction::Up);
    directionUp_ = true;
    program_ = Program::Cycle;
  } else if (chosen_ == Program::Manual) {
    // Manual control: no parameter to check.
    program_ = Program::Manual;
  }

  testRunning_ = true;
  recording_ = true;
  requestControl();
  record_->resetCommitPacing();
  listener_->setupLocked();
  specimenArea_ = strToIntChecked(e.specimenArea);
  if (specimenArea_ < 1) specimenArea_ = 0;
  // Only the texts: "Старт" takes the limits from them.
  listener_->limitTextsChanged(forceScale, lengthScale / 2);
  programText_ = acceptedText(e);
  platform::logLine(QStringLiteral("Программа принята: ") + programText_);
  return {program_, QString()};
}

void TestController::resetSetup() {
  testRunning_ = false;
  recording_ = false;
  recordingLive_ = false;
  listener_->setupUnlocked();
  // In the manual program the group keeps its down button: it does not allow all up then.
  releaseDirection(Direction::Up);
  releaseDirection(Direction::Down);
  showSpeed(0, SpeedFormat::Zero);
  handSpeedSteps_ = 0;
  listener_->plotReset(PlotReset::ForClear);
  record_->sampleCount = 0;
  multiplierHandler(Multiplier::X1);
  specimenBroken_ = false;
  testFinished_ = false;
}

void TestController::clickProgram(Program program) {
  chosen_ = program;
  // "Ручное управление" presses "ОС-F" programmatically: its handler runs, the feedback
  // button that is down stays down.
  if (program == Program::Manual) selectFeedback(settings_.ForceScale);
}

// ---------------------------------------------------------------------------
// The run panel

void TestController::clickStart(const LimitEntries& limits) {
  const RunButton before = run_;
  run_ = RunButton::Start;
  startHandler(before, limits);
}

void TestController::startHandler(RunButton before, const LimitEntries& limits) {
  if (before == RunButton::Start) return;  // already running
  // A press stopped in the middle of a test (not at its initial position, and no new
  // program accepted since) goes on with the same test: its record, clock, contact and
  // deformation zero, cycles and hold stay.
  const bool resume = before == RunButton::Stop && !(live_.status1 & kInitial) && !acceptedSinceStart_;
  forceLimitEditable_ = false;
  deformLimitEditable_ = false;
  if (testAccepted_) {
    if (!resume) cycleCounterShown_ = false;
    if (!testRunning_) {  // the program was dropped: no start without a new acceptance
      run_ = RunButton::Return;
      return;
    }
  }
  const int forceScale = settings_.ForceScale, lengthScale = settings_.LengthScale;
  int16_t forceLimit = 0, deformLimit = 0;
  try {
    forceLimit = toInt16(strToIntChecked(limits.force));
    deformLimit = toInt16(strToIntChecked(limits.deform));
  } catch (const EConvertError&) {
    // A limit that is not a number: the press does not start. The run buttons go back
    // to where they were and the limits can be corrected, instead of a "Старт" shown
    // pressed for a press that was never told to run.
    if (before != RunButton::None) run_ = before;
    forceLimitEditable_ = true;
    deformLimitEditable_ = true;
    throw;
  }
  forceStopLimit_ = forceLimit;
  deformStopLimit_ = deformLimit;
  std::optional<int> forceText, deformText;
  if (forceStopLimit_ > 1.2 * forceScale) {
    forceStopLimit_ = toInt16(int(1.1 * forceScale));
    forceText = forceStopLimit_;
  }
  if (forceStopLimit_ <= 0.1 * forceScale) {
    forceStopLimit_ = toInt16(int(0.1 * forceScale));
    forceText = forceStopLimit_;
  }
  // The 110 % emergency must be able to act: the force counts end at 32767, so the limit
  // is at most what they can show divided by 1.1.
  const int16_t showableForceLimit = toInt16(int64_t(forceScale * (32767.0 / kForceFullScaleCounts) / 1.1));
  if (forceStopLimit_ > showableForceLimit) {
    forceStopLimit_ = showableForceLimit;
    forceText = forceStopLimit_;
  }
  if (deformStopLimit_ > lengthScale) {
    deformStopLimit_ = toInt16(lengthScale);
    deformText = deformStopLimit_;
  }
  // A deformation limit of 0 would trip the emergency at the first tick.
  if (deformStopLimit_ < 1) {
    deformStopLimit_ = 1;
    deformText = deformStopLimit_;
  }
  if (forceText || deformText) listener_->limitTextsChanged(forceText, deformText);
  if (!resume) {
    listener_->plotReset(PlotReset::ForStart);
    record_->sampleCount = 0;
    testSeconds_ = 0;
    record_->forceMax = 0;
    peak_ = 0;
    testFinished_ = false;
    live_.contactLatched = false;
    specimenBroken_ = false;
    // A fresh start of an accepted cycle test counts its cycles again.
    if (testRunning_ && program_ == Program::Cycle) cyclesDone_ = 0;
    acceptedSinceStart_ = false;
  }
  platform::logLine(QStringLiteral("%1 (АвтоСтоп %2 кН, %3 мм)")
                        .arg(resume ? QStringLiteral("Старт: испытание продолжено") : QStringLiteral("Старт"))
                        .arg(forceStopLimit_)
                        .arg(deformStopLimit_));
  requestControl();
}

void TestController::clickStop() {
  const RunButton before = run_;
  run_ = RunButton::Stop;
  stopHandler(before);
}

void TestController::stopHandler(RunButton before) {
  if (testAccepted_) {
    if (before == RunButton::Stop) return;
    run_ = RunButton::Stop;
    platform::logLine(QStringLiteral("Стоп"));
    requestControl();
    return;
  }
  // Nothing accepted yet: the stop is refused and the button that was down stays down.
  if (before == RunButton::Start || before == RunButton::Return) run_ = before;
}

void TestController::clickReturn() {
  const RunButton before = run_;
  run_ = RunButton::Return;
  returnHandler(before);
}

void TestController::returnHandler(RunButton before) {
  if (before == RunButton::Return) return;
  run_ = RunButton::Return;
  platform::logLine(QStringLiteral("Возврат в исходное"));
  testFinished_ = false;
  specimenBroken_ = false;
  requestControl();
  // The contact stays latched while the press goes back: the unloading is still recorded
  // (until the initial position ends the recording) and a fresh latch here would restart
  // the test time and the deformation zero in the middle of the record. The initial
  // position and "Старт" clear it for the next test.
  cycleCounterShown_ = false;
  cyclesLeftLabelShown_ = false;
  testSeconds_ = 0;
  forceLimitEditable_ = true;
  deformLimitEditable_ = true;
  if (testAccepted_) saveEnabled_ = true;
  forceLimitMark_ = LimitMark::Normal;
  deformLimitMark_ = LimitMark::Normal;
  holdStarted_ = false;
  if (recordingLive_) listener_->testEnded();
}

void TestController::clickEmergency() {
  platform::logLine(QStringLiteral("Аварийная остановка: кнопка «АВАРИЯ»"));
  emergencyHandler();
}

void TestController::emergencyHandler() {
  pump_ = false;
  run_ = RunButton::Return;
  requestControl();
  testRunning_ = false;
}

void TestController::clickPump() {
  pump_ = !pump_;
  requestControl();
}

bool TestController::stopForClose() {
  // A press left running would keep loading with nothing watching its limits.
  if (run_ != RunButton::Start) return false;
  run_ = RunButton::Stop;
  requestControl();
  return true;
}

// ---------------------------------------------------------------------------
// Manual control

void TestController::clickUp() {
  // The operator's click toggles the button where the group allows all up.
  if (direction_ == Direction::Up)
    releaseDirection(Direction::Up);
  else
    putDirection(Direction::Up);
  upHandler();
}

void TestController::clickDown() {
  if (direction_ == Direction::Down)
    releaseDirection(Direction::Down);
  else
    putDirection(Direction::Down);
  downHandler();
}

void TestController::upHandler() {
  if (directionUp_) return;
  directionUp_ = true;
  negateSpeed();
  putDirection(Direction::Up);
  peak_ = 0;  // the collapse rule measures this direction's peak; the test's Fmax stays
  requestControl();
}

void TestController::downHandler() {
  if (!directionUp_) return;
  directionUp_ = false;
  negateSpeed();
  putDirection(Direction::Down);
  peak_ = 0;
  requestControl();
}

void TestController::clickPlus() { plusHandler(); }
void TestController::clickMinus() { minusHandler(); }

void TestController::plusHandler() {
  if (program_ != Program::Manual) return;
  handSpeedSteps_ = int16_t(std::min<int>(handSpeedSteps_ + speedStep_, handSpeedMaxSteps_));
  writeHandSpeed();
}

void TestController::minusHandler() {
  if (program_ != Program::Manual) return;
  handSpeedSteps_ = int16_t(std::max<int>(handSpeedSteps_ - speedStep_, 0));
  writeHandSpeed();
}

void TestController::clickMultiplier(Multiplier m) { multiplierHandler(m); }

void TestController::multiplierHandler(Multiplier m) {
  static constexpr int16_t kSteps[3] = {100, 10, 1};
  multiplier_ = m;
  multiplierIndex_ = int8_t(m);
  speedStep_ = kSteps[int(m)];
}

void TestController::clickFeedback(Feedback f) {
  feedback_ = f;
  selectFeedback(f == Feedback::Force ? settings_.ForceScale : int16_t(50));
}

void TestController::resetHandSpeed() {
  handSpeedSteps_ = 0;
  handSpeedMaxSteps_ = feedback_ == Feedback::Force ? settings_.ForceScale : int16_t(50);
  showSpeed(0, SpeedFormat::Zero);
}

void TestController::selectFeedback(int16_t maxSteps) {
  handSpeedSteps_ = 0;
  handSpeedMaxSteps_ = maxSteps;
  multiplierIndex_ = 0;
  multiplierHandler(Multiplier::X1);
  showSpeed(0, SpeedFormat::ZeroPoint);
  requestControl();
}

bool TestController::key(int qtKey, bool autoRepeat, const LimitEntries& limits) {
  if (!(testAccepted_ && chosen_ == Program::Manual && run_ != RunButton::Return)) return false;
  switch (qtKey) {
    case Qt::Key_Up:
      upHandler();
      return true;
    case Qt::Key_Down:
      downHandler();
      return true;
    case Qt::Key_Left:
      minusHandler();
      return true;
    case Qt::Key_Right:
      plusHandler();
      return true;
    case Qt::Key_PageDown:
      multiplierIndex_ = int8_t((multiplierIndex_ + 1) % 3);
      multiplierHandler(Multiplier(multiplierIndex_));
      return true;
    case Qt::Key_Space:
      // A held Space key must not toggle the press twenty times a second.
      if (autoRepeat) return true;
      if (run_ != RunButton::Start) {
        const RunButton before = run_;
        run_ = RunButton::Start;  // as the operator's click, so the run mode is sent
        startHandler(before, limits);
      } else {
        stopHandler(run_);
      }
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// The control tick

void TestController::setUpPanels(Program chosen) {
  const bool manual = chosen == Program::Manual;
  directionAllowsNone_ = !manual;
  if (manual) {
    putDirection(Direction::Down);
    // The pressed direction button and the sign of the speed must agree: down.
    directionUp_ = false;
  } else {
    releaseDirection(Direction::Up);
    releaseDirection(Direction::Down);
  }
  if (chosen == Program::LoadTo)
    speedUnit_ = loadQuantity_ == 2 ? SpeedUnit::MmPerS : SpeedUnit::KnPerS;  // kN/s until a displacement is accepted
  else
    speedUnit_ = manual ? SpeedUnit::MmPerS : SpeedUnit::KnPerS;
  listener_->panelsSetUp(chosen);
}

void TestController::applyAutoStop(double value, int16_t limit, LimitMark& mark, LimitMark onTrip, const char* what) {
  // At 95 % of the limit the press is stopped, but not while it is sent back: that
  // would keep a loaded press from ever unloading. At 110 % the emergency button.
  const LimitMark before = mark;
  if (value >= 0.95 * limit && direction_ != Direction::Down && run_ != RunButton::Return) {
    run_ = RunButton::Stop;  // directly: the click handler does not run
    requestControl();
    mark = LimitMark::Stopped;
  } else {
    mark = LimitMark::Normal;
  }
  if (value >= 1.1 * limit) {
    // Once: afterwards the emergency has nothing left to change.
    if (pump_ || run_ != RunButton::Return || testRunning_)
      platform::logLine(QStringLiteral("Аварийная остановка: %1 %2, 110 % предела %3")
                            .arg(QString::fromUtf8(what), formatC("%.2f", value))
                            .arg(limit));
    emergencyHandler();
    mark = onTrip;
  } else if (mark == LimitMark::Stopped && before == LimitMark::Normal) {
    platform::logLine(QStringLiteral("Автоматический останов: %1 %2, 95 % предела %3")
                          .arg(QString::fromUtf8(what), formatC("%.2f", value))
                          .arg(limit));
  }
}

int TestController::tick(bool linkAlive) {
  ++tickCount_;
  const int number = int(tickCount_);

  // Interlocks: the test program can only be set up at the initial position.
  if (run_ == RunButton::Return) {
    modePagesEnabled_ = true;
    forceLimitEditable_ = true;
    if (chosen_ == Program::LoadTo && program_ != Program::LoadTo)
      setUpPanels(Program::LoadTo);
    else if (chosen_ == Program::Cycle && program_ != Program::Cycle)
      setUpPanels(Program::Cycle);
    else if (chosen_ == Program::Manual && program_ != Program::Manual)
      setUpPanels(Program::Manual);
    if (!testRunning_) program_ = chosen_;
    if (program_ == Program::Manual && !testRunning_)
      speedUnit_ = feedback_ == Feedback::Force ? SpeedUnit::KnPerS : SpeedUnit::MmPerS;
  } else {
    modePagesEnabled_ = false;
  }

  // The automatic stops by force (its warning from 80 %) and by deformation.
  const double force = live_.forceMean20;
  forceWarning_ = force >= 0.8 * forceStopLimit_;
  applyAutoStop(force, forceStopLimit_, forceLimitMark_, LimitMark::Tripped, "нагрузка, кН:");
  if (deformStopEnabled_)
    applyAutoStop(live_.deformationMean20, deformStopLimit_, deformLimitMark_, LimitMark::Stopped, "деформация, мм:");

  // Once a second: the test seconds and the hold countdown.
  if (tickCount_ == 10) {
    tickCount_ = 0;
    if (testRunning_ && run_ == RunButton::Start && force > 2 && linkAlive) ++testSeconds_;
    if (holdStarted_ && holdRemaining_ != 0) {
      --holdRemaining_;
      listener_->holdShown(holdRemaining_);
    } else {
      listener_->holdShown(std::nullopt);
    }
  }

  followRunState();
  return number;
}

// ---------------------------------------------------------------------------
// Measurements: recording, supervision, the return permission

void TestController::measurement() {
  const bool committed = record_->recordFrame(live_.forceMean5, live_.deformationMean5, live_.elapsedMs,
                                              recording_ && live_.contactLatched);
  if (committed) listener_->sampleCommitted(live_.deformationMean5, live_.forceMean5, live_.elapsedMs * 0.001);
  peak_ = std::max(peak_, live_.forceMean5);
  if (testAccepted_) supervise();
  if (run_ == RunButton::Return || specimenBroken_)
    returnEnable_ = returnEnableFor(live_.positionCounts, live_.forceCounts);
  followRunState();
}

void TestController::followRunState() {
  const bool initial = live_.status1 & kInitial;
  const bool running = live_.status1 & kRunning;
  // At the initial position every test ends, and the next one takes a fresh contact.
  if (initial) {
    recording_ = false;
    live_.contactLatched = false;
    if (recordingLive_) {
      recordingLive_ = false;
      listener_->recordingEnded();
    }
  }
  // The controller reports the press running: a new recording starts, on a clock of its own.
  if (running && !recording_) {
    live_.elapsedMs = 0;
    record_->resetForRecording();
    recording_ = true;
    recordingLive_ = true;
    testFinished_ = false;
    listener_->recordingStarted();
  }
}

QString TestController::collapse(double peak, double force) {
  return QStringLiteral("Образец разрушен: нагрузка упала с %1 до %2 кН")
      .arg(formatC("%.2f", peak), formatC("%.2f", force));
}

QString TestController::acceptedText(const SetupEntries& e) const {
  switch (program_) {
    case Program::LoadTo: {
      const bool force = loadQuantity_ == 1;
      return QStringLiteral("нагружение до %1 %2 со скоростью %3 %2/с, выдержка %4 мин, площадь %5 мм²")
          .arg(targetValue_)
          .arg(force ? QStringLiteral("кН") : QStringLiteral("мм"))
          .arg(commandedSpeedText().trimmed())
          .arg(e.loadHoldMinutes.trimmed())
          .arg(specimenArea_);
    }
    case Program::Cycle:
      return QStringLiteral("циклы от %1 до %2 кН со скоростью %3 кН/с, циклов %4, площадь %5 мм²")
          .arg(cycleMinForce_)
          .arg(targetValue_)
          .arg(commandedSpeedText().trimmed())
          .arg(cycleCount_)
          .arg(specimenArea_);
    case Program::Manual:
      return QStringLiteral("ручное управление, площадь %1 мм²").arg(specimenArea_);
    default:
      return QString();
  }
}

void TestController::returnPress(bool broken, bool finished, const QString& why) {
  platform::logLine(why);
  returnHandler(run_);  // clears both flags first
  if (broken) specimenBroken_ = true;
  if (finished) testFinished_ = true;
}

void TestController::supervise() {
  if (!testRunning_) return;
  // The collapse rules and the cycles need a test that has had a force above 2 kN for two
  // whole seconds (a peak to compare against); the load-to target acts from the start, or
  // a quick test would overshoot it.
  const bool settled = testSeconds_ >= 2;
  const double f5 = live_.forceMean5;
  const double peak = peak_;
  const bool up = direction_ == Direction::Up, down = direction_ == Direction::Down;

  // The controller says the specimen broke: the test is over, the press goes back.
  if (settled && (live_.status2 & kSpecimenBrokenBit) && run_ != RunButton::Return) {
    returnPress(true, false, QStringLiteral("Образец разрушен (сигнал ЗМТ), Fmax %1 кН").arg(peak, 0, 'f', 2));
    cycleCounterShown_ = false;
    return;
  }

  if (program_ == Program::LoadTo) {
    // The target is reached: hold (stop) or return; once the hold is over the press
    // returns whatever the force, so a specimen that creeps below the target during the
    // hold does not leave the press stopped under load for ever.
    auto targetSteps = [this](bool reached) {
      if (holdStarted_ && holdRemaining_ == 0) {
        if (run_ != RunButton::Return)
          returnPress(false, true, QStringLiteral("Испытание завершено: выдержка окончена"));
        return;
      }
      if (!reached) return;
      if (holdRemaining_ != 0 && !holdStarted_) {
        stopHandler(run_);
        holdStarted_ = true;
      }
      if (holdRemaining_ == 0 && run_ != RunButton::Return)
        returnPress(false, true, QStringLiteral("Испытание завершено: задание достигнуто"));
    };
    if (loadQuantity_ == 1) {
      if (settled && peak - f5 > 10 && live_.forceRate < 0 && up) returnPress(true, false, collapse(peak, f5));
      targetSteps(targetValue_ <= 1.1 * f5);
    } else {
      // By displacement the press runs with "up" down: a force fallen by more than
      // 70 % of its peak while loading is a collapse.
      if (settled && peak - f5 > 0.7 * peak && live_.forceRate < 0 && up) returnPress(true, false, collapse(peak, f5));
      targetSteps(targetValue_ <= live_.deformationMean5);
    }
    return;
  }
  if (!settled) return;

  if (program_ == Program::Manual) {
    if (down && live_.forceCounts < 64) {  // unloaded: the manual test is over
      returnPress(false, true, QStringLiteral("Испытание завершено: образец разгружен"));
      cycleCounterShown_ = false;
      return;
    }
    if (peak > 10 && up && peak - f5 > 10) {
      returnPress(true, false, collapse(peak, f5));
      cycleCounterShown_ = false;
      return;
    }
  }

  if (program_ == Program::Cycle) {
    const double s = setSpeed_;
    if (live_.forceCounts < 128 && live_.forceRate < 0 && up) {  // the load is lost
      returnPress(true, false, collapse(peak, f5));
      cycleCounterShown_ = false;
      return;
    }
    if (f5 >= targetValue_ - 0.25 * s && directionUp_) {  // upper force: unload
      putDirection(Direction::Down);
      directionUp_ = false;
      negateSpeed();
      requestControl();
    }
    if (f5 <= cycleMinForce_ + s / 3 && !directionUp_) {  // lower force: load again, one cycle done
      putDirection(Direction::Up);
      directionUp_ = true;
      peak_ = 0;  // the next cycle's peak; the test's Fmax stays
      negateSpeed();
      requestControl();
      ++cyclesDone_;
      if (cyclesDone_ == cycleCount_) {
        returnPress(false, true, QStringLiteral("Испытание завершено: циклов %1").arg(cyclesDone_));
        cycleCounterShown_ = false;
        return;
      }
    }
    cycleCounterShown_ = true;
    cyclesLeftLabelShown_ = true;
  }
}

// ---------------------------------------------------------------------------
// Composition

ControlInputs TestController::controlInputs() const {
  ControlInputs in;
  switch (run_) {
    case RunButton::Start:
      in.run = RunCommand::Run;
      break;
    case RunButton::Stop:
      in.run = RunCommand::Stop;
      break;
    case RunButton::Return:
      in.run = RunCommand::Return;
      break;
    case RunButton::None:
      in.run = RunCommand::Keep;
      break;
  }
  in.channel =
      channelFor(testAccepted_, program_ == Program::Manual, feedback_ == Feedback::Displacement,
                 feedback_ == Feedback::Force, program_ == Program::LoadTo, loadQuantity_, program_ == Program::Cycle);
  in.speed = speed_;
  in.forceScale = settings_.ForceScale;
  in.lengthScale = settings_.LengthScale;
  in.pump = pump_;
  in.returnEnable = returnEnable_;
  return in;
}
