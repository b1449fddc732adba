// The test controller: the state of a test and every rule that drives the press, as
// plain values. It holds the chosen and the accepted test program with its set-up, the
// run button that is down (the mode the press is told), the direction, the commanded
// speed as a number, the hold, the cycles, the automatic-stop limits, the test seconds,
// the finished and broken flags, and the test record. Its operations are the operator's
// actions and the console's events (a measurement, a tick); each changes this state and
// tells its listener what the window must show once (a reset plot, a new recording, a
// committed sample). The window maps the state onto buttons, lamps and texts.
//
// Buttons as actors: an operator's click puts the clicked button down first, as the
// window's speed buttons do, then runs the rule of its handler; the rules themselves
// press buttons "programmatically": only the handler runs. The handlers judge by the run
// mode in force just before the press, so two clicks in quick succession both count.
//
// Threads: user-interface thread only (the press connection's hand-overs and the tick
// timer's run there). No widgets.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "link/ControlBlock.h"
#include "link/Measurement.h"
#include "results/TTestRecord.h"

struct TPressSettings;

// A test program: "Нагрузить" (load to a target), "Цикл", "Ручное управление".
enum class Program : uint8_t { None, LoadTo, Cycle, Manual };
// The run button that is down: "Старт", "Стоп", "в Исходное" (exclusive, never all up
// once one has been down).
enum class RunButton : uint8_t { None, Start, Stop, Return };
// The direction button that is down.
enum class Direction : uint8_t { None, Up, Down };
// The feedback button of the manual program: "ОС-F" or "ОС-L".
enum class Feedback : uint8_t { Force, Displacement };
// The step multiplier of the manual program, in the order of multiplierIndex.
enum class Multiplier : uint8_t { X10 = 0, X1 = 1, X01 = 2 };
// What a limit has done: nothing (white), stopped the press (yellow), tripped the
// emergency stop (red for force; the deformation limit shows yellow then too).
enum class LimitMark : uint8_t { Normal, Stopped, Tripped };
// The unit of the commanded speed.
enum class SpeedUnit : uint8_t { None, KnPerS, MmPerS };
// How the commanded speed is shown: the window's start text, "%5.1f", "%5.2f", the
// shortest real, "0", "0.0". The number is always the one the text shows.
enum class SpeedFormat : uint8_t { StartText, Fixed1, Fixed2, Shortest, Zero, ZeroPoint };
// Which reset of the plot an action asks for.
enum class PlotReset : uint8_t { ForStart, ForClear };

// The set-up page as the operator typed it.
struct SetupEntries {
  int quantityIndex = -1;  // " кН" 0, " мм" 1, nothing selected -1
  QString loadTarget, loadSpeed, loadHoldMinutes;
  QString cycleLower, cycleUpper, cycleSpeed, cycleCount;
  QString specimenArea;
};

// The automatic-stop edits as the operator typed them.
struct LimitEntries {
  QString force, deform;
};

struct AcceptResult {
  Program program = Program::None;  // the accepted program (None when refused)
  QString warning;                  // the exact text to show after the error sound; empty when accepted
};

// What the window must show once. Every call comes from inside an operation, in the
// order of its rules.
class TestListener {
 public:
  virtual ~TestListener() = default;
  // A control frame is wanted with the next link pass.
  virtual void controlRequested() {}
  // "Принять" began: the force-deformation series cleared and shown, the others
  // cleared and hidden.
  virtual void setupBegun() {}
  // A program was accepted: "Принять", the program buttons and panels and printing
  // lock; "Сброс" unlocks.
  virtual void setupLocked() {}
  // "Сброс": the set-up unlocks; both program panels are enabled.
  virtual void setupUnlocked() {}
  // The chosen program's panels are set up (at the initial position, once per change).
  virtual void panelsSetUp(Program chosen) {}
  // The plot is made ready for a new test ("Старт") or emptied ("Сброс").
  virtual void plotReset(PlotReset kind) {}
  // The controller reported the press running: a new recording with its origin sample.
  virtual void recordingStarted() {}
  // The test stopped: the run button went back to "в Исходное" while recording (a limit,
  // a collapse, the program's end or the operator); the press may still be returning.
  virtual void testEnded() {}
  // The recording ended: the press is back at its initial position.
  virtual void recordingEnded() {}
  // A measurement became a committed sample of the record (means in mm and kN, time in s).
  virtual void sampleCommitted(double deformation, double force, double seconds) {}
  // The automatic-stop edits are to show these limits.
  virtual void limitTextsChanged(std::optional<int> force, std::optional<int> deform) {}
  // A full second of the hold: the seconds still to hold, or none (the label hides).
  virtual void holdShown(std::optional<int> secondsLeft) {}
};

class TestController {
 public:
  // live: the measurement state the press connection decodes into; the controller reads
  // it and clears its contact latch and test clock where the rules say so.
  // settings: the scales, read whenever a rule needs them.
  TestController(TMeasurementState& live, const TPressSettings& settings);
  ~TestController();
  TestController(const TestController&) = delete;
  TestController& operator=(const TestController&) = delete;

  void setListener(TestListener* listener) { listener_ = listener ? listener : &silent_; }

  // ---- the console's start: "в Исходное" pressed, a control frame asked for, the
  // limits from the scales (force at full scale, deformation at a tenth), multiplier 1x.
  void startUp();

  // ---- the operator's set-up ----
  // "Принять". Throws EConvertError for an integer field that is not an integer (what
  // was done before it stays done).
  AcceptResult acceptSetup(const SetupEntries& entries);
  // "Сброс".
  void resetSetup();
  // The program buttons; "Ручное управление" also selects force feedback's speed range.
  void clickProgram(Program program);
  // The automatic stop by deformation is switched on or off.
  void setDeformStopEnabled(bool on) { deformStopEnabled_ = on; }

  // ---- the run panel ----
  // "Старт". Throws EConvertError for a limit that is not an integer: the run buttons
  // and the limit edits are then as before the click.
  void clickStart(const LimitEntries& limits);
  void clickStop();
  void clickReturn();
  void clickEmergency();
  void clickPump();

  // ---- manual control ----
  void clickUp();
  void clickDown();
  void clickPlus();
  void clickMinus();
  void clickMultiplier(Multiplier m);
  void clickFeedback(Feedback f);
  // After the configuration is accepted: the manual speed shows "0" and its steps start
  // again at the (possibly new) scale of the chosen feedback, as the feedback buttons do,
  // but no control frame is asked for.
  void resetHandSpeed();
  // The application-wide keyboard hook: arrows, Page Down and Space drive the manual
  // program while it is accepted, chosen and the press is not at its initial position.
  // Returns true when the key was taken. Space may start: limits are then read.
  bool key(int qtKey, bool autoRepeat, const LimitEntries& limits);
  // Insert may fix the readings in the journal.
  bool journalFixingAllowed() const { return chosen_ == Program::Manual && run_ != RunButton::Return; }

  // ---- the console's events ----
  // A measurement was decoded into the live state: recording, supervision, the return
  // permission, the start and end of recording.
  void measurement();
  // The control tick. linkAlive: the link watchdog is not 0 (test seconds count only
  // then). Returns the tick number 1..10 (10: a full second).
  int tick(bool linkAlive = true);
  // A result file was saved: "Сохранить" is not offered again until the next return.
  void resultSaved() { saveEnabled_ = false; }
  // A result file was loaded into the record: the program in force is dropped (as by
  // "Сброс", without touching the set-up page), so nothing supervises the loaded record,
  // and a recording still under way ends, so no live frame is added to it.
  void resultLoaded() {
    testRunning_ = false;
    recording_ = false;
    recordingLive_ = false;
  }
  // A test recovered after a crash was loaded: as a loaded result, but "Сохранить" is
  // offered, since the test was never saved.
  void resultRecovered() {
    resultLoaded();
    saveEnabled_ = true;
  }
  // Closing while the press runs: "Стоп" goes down and a control frame is asked for.
  // Returns false when the press was not running.
  bool stopForClose();

  // ---- what composition sends ----
  ControlInputs controlInputs() const;

  // ---- state ----
  Program chosenProgram() const { return chosen_; }
  Program program() const { return program_; }
  bool testAccepted() const { return testAccepted_; }
  bool testRunning() const { return testRunning_; }
  uint8_t loadQuantity() const { return loadQuantity_; }
  int16_t targetValue() const { return targetValue_; }
  int16_t cycleMinForce() const { return cycleMinForce_; }
  int16_t cycleCount() const { return cycleCount_; }
  int16_t cyclesDone() const { return cyclesDone_; }
  double setSpeed() const { return setSpeed_; }
  int32_t specimenArea() const { return specimenArea_; }
  // The last accepted program and its set-up in words ("нагружение до 100 кН со скоростью
  // 5 кН/с, выдержка 0 мин, площадь 22500 мм²").
  const QString& programText() const { return programText_; }
  RunButton runButton() const { return run_; }
  Direction direction() const { return direction_; }
  bool directionAllowsNone() const { return directionAllowsNone_; }
  bool directionUp() const { return directionUp_; }
  bool pumpOn() const { return pump_; }
  Feedback feedback() const { return feedback_; }
  Multiplier multiplier() const { return multiplier_; }
  int multiplierIndex() const { return multiplierIndex_; }
  int16_t handSpeedSteps() const { return handSpeedSteps_; }
  int16_t handSpeedMaxSteps() const { return handSpeedMaxSteps_; }
  int16_t speedStep() const { return speedStep_; }
  // The commanded speed (kN/s or mm/s, negative downwards) and how it is shown.
  double commandedSpeed() const { return speed_; }
  SpeedFormat speedFormat() const { return speedFormat_; }
  QString commandedSpeedText() const;
  SpeedUnit speedUnit() const { return speedUnit_; }
  bool holdStarted() const { return holdStarted_; }
  int16_t holdRemaining() const { return holdRemaining_; }
  int16_t forceStopLimit() const { return forceStopLimit_; }
  int16_t deformStopLimit() const { return deformStopLimit_; }
  bool deformStopEnabled() const { return deformStopEnabled_; }
  bool forceLimitEditable() const { return forceLimitEditable_; }
  bool deformLimitEditable() const { return deformLimitEditable_; }
  LimitMark forceLimitMark() const { return forceLimitMark_; }
  LimitMark deformLimitMark() const { return deformLimitMark_; }
  bool forceWarning() const { return forceWarning_; }
  bool modePagesEnabled() const { return modePagesEnabled_; }
  bool saveEnabled() const { return saveEnabled_; }
  // The cycle counter and its "осталось", and the cycles it shows.
  bool cycleCounterShown() const { return cycleCounterShown_; }
  bool cyclesLeftLabelShown() const { return cyclesLeftLabelShown_; }
  int cyclesLeft() const { return cycleCount_ - cyclesDone_; }
  uint32_t tickCount() const { return tickCount_; }
  int32_t testSeconds() const { return testSeconds_; }
  bool recording() const { return recording_; }
  bool testFinished() const { return testFinished_; }
  bool specimenBroken() const { return specimenBroken_; }
  bool returnEnable() const { return returnEnable_; }
  // The peak force of the present loading phase (since the start, the last direction
  // change, the last lower reversal of a cycle): what the collapse rules compare against.
  double phasePeak() const { return peak_; }
  const TTestRecord& record() const { return *record_; }
  TTestRecord& record() { return *record_; }
  const TMeasurementState& live() const { return live_; }

 private:
  // The handlers as the rules press them (the button is not put down first); before: the
  // run button that was down before the press.
  void startHandler(RunButton before, const LimitEntries& limits);
  void stopHandler(RunButton before);
  void returnHandler(RunButton before);
  void emergencyHandler();
  void upHandler();
  void downHandler();
  void plusHandler();
  void minusHandler();
  void multiplierHandler(Multiplier m);
  void selectFeedback(int16_t maxSteps);

  void requestControl() { listener_->controlRequested(); }
  void showSpeed(double value, SpeedFormat format);
  void negateSpeed();
  void writeHandSpeed();
  // The direction group: down, or released where the group allows all up.
  void putDirection(Direction d) { direction_ = d; }
  void releaseDirection(Direction d);
  void setUpPanels(Program chosen);
  // what: the quantity and its unit, for the log.
  void applyAutoStop(double value, int16_t limit, LimitMark& mark, LimitMark onTrip, const char* what);
  void supervise();
  // "в Исходное" pressed by a rule; afterwards marks the specimen broken or the test finished.
  // why: the test's end as the log says it.
  void returnPress(bool broken, bool finished, const QString& why);
  // The log's words for a collapse, and for a program just accepted.
  static QString collapse(double peak, double force);
  QString acceptedText(const SetupEntries& e) const;
  // The controller's run and initial-position bits start and end the recording.
  void followRunState();

  TMeasurementState& live_;
  const TPressSettings& settings_;
  TestListener silent_;
  TestListener* listener_ = &silent_;
  std::unique_ptr<TTestRecord> record_;

  Program chosen_ = Program::LoadTo;
  Program program_ = Program::None;
  bool testAccepted_ = false;
  bool testRunning_ = false;
  // A recording began with the press running and has not ended: its end is reported once.
  bool recordingLive_ = false;
  uint8_t loadQuantity_ = 0;
  int16_t targetValue_ = 0, cycleMinForce_ = 0, cycleCount_ = 0, cyclesDone_ = 0;
  double setSpeed_ = 0;
  int32_t specimenArea_ = 0;
  QString programText_;

  RunButton run_ = RunButton::Return;
  Direction direction_ = Direction::None;
  bool directionAllowsNone_ = true;
  bool directionUp_ = false;
  bool pump_ = false;
  Feedback feedback_ = Feedback::Force;
  Multiplier multiplier_ = Multiplier::X1;
  int8_t multiplierIndex_ = 0;
  int16_t handSpeedSteps_ = 0, handSpeedMaxSteps_ = 0, speedStep_ = 0;
  double speed_ = 0;
  SpeedFormat speedFormat_ = SpeedFormat::StartText;
  SpeedUnit speedUnit_ = SpeedUnit::None;

  bool holdStarted_ = false;
  int16_t holdRemaining_ = 0;
  int16_t forceStopLimit_ = 0, deformStopLimit_ = 0;
  bool deformStopEnabled_ = false;
  bool forceLimitEditable_ = true, deformLimitEditable_ = true;
  LimitMark forceLimitMark_ = LimitMark::Normal, deformLimitMark_ = LimitMark::Normal;
  bool forceWarning_ = false;
  bool modePagesEnabled_ = true;
  bool saveEnabled_ = false;
  bool cycleCounterShown_ = false, cyclesLeftLabelShown_ = true;

  uint32_t tickCount_ = 0;
  bool acceptedSinceStart_ = false;
  double peak_ = 0;
  int32_t testSeconds_ = 0;
  bool recording_ = false, testFinished_ = false, specimenBroken_ = false;
  bool returnEnable_ = false;
};
