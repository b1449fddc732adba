// The simulated press: a piston under force or displacement regulation, a specimen
// that loads elastically and breaks at its peak, and the controller's status bits.
// Everything is kept in channel counts (force 26214 = force scale, position
// 65535 = length scale); time advances in fixed steps of one millisecond.
#pragma once

#include <cstdint>
#include <optional>
#include <random>

#include "link/ControlBlock.h"

namespace ostrak::sim {

constexpr double kForceFullScaleCounts = 26214.0;
constexpr double kLengthFullScaleCounts = 65535.0;

// The control block and its values are the console's own: one description of the wire.
using ControlBlock = TControlBlock;
enum : uint8_t { ModeStop = kModeStop, ModeRun = kModeRun, ModeReturn = kModeReturn };
enum : uint8_t { ChannelNone = kChannelNone, ChannelForce = kChannelForce, ChannelPosition = kChannelLength };
enum : uint8_t { FlagPump = kFlagPump, FlagReturnEnable = kFlagReturnEnable };

constexpr uint8_t kStatus1Running = 0x01;
constexpr uint8_t kStatus1Initial = 0x02;
constexpr uint8_t kStatus1Stopped = 0x04;
constexpr uint8_t kStatus1Limit = 0x10;
constexpr uint8_t kStatus2Broken = 0x01;
constexpr uint8_t kStatus4Bottom = 0x01;

constexpr int kMeasurementSize = 12;

// One measurement reply: force and position counts and the four status bytes.
struct Measurement {
  int16_t force = 0;
  int16_t position = 0;
  uint8_t status[4] = {};

  void toPayload(uint8_t* out) const;  // 12 bytes: force, 0, position, 0, status 1..4
};

struct PressConfig {
  double forceScaleKN = 250;
  double lengthScaleMM = 100;

  bool specimen = true;
  double contactMM = 5;  // specimen top above the initial position
  double stiffnessKNperMM = 100;
  double peakKN = 180;    // the specimen breaks when its force reaches this
  int breakFallMs = 400;  // the force of a broken specimen falls to 0 in this time

  double maxSpeedMMs = 15;    // the most the hydraulics can move the piston
  double fastReturnMMs = 12;  // return with the return-enable flag
  double slowReturnMMs = 2;   // return without it: loaded or near the bottom
  double unloadDownMMs = 3;   // negative force rate with nothing to unload
  double capacityKN = 0;      // the most the press can push; 0 = 1.1 x force scale

  int initialPosition = -32000;    // counts; the lowest the piston goes
  int topPosition = 32000;         // counts; the highest
  int initialTolerance = 50;       // counts either side that still count as "initial"
  int bottomSensorBelow = -30000;  // the bottom sensor is on below this position

  // Sensible specimen defaults for a press of this force scale: 100 kN/mm and a
  // peak of 180 kN on a 250 kN press, in proportion on other presses.
  static PressConfig forScales(double forceScaleKN, double lengthScaleMM);
};

class PressModel {
 public:
  explicit PressModel(const PressConfig& config = {});

  const PressConfig& config() const { return cfg_; }
  double forceCountsPerKN() const { return kForceFullScaleCounts / cfg_.forceScaleKN; }
  double positionCountsPerMM() const { return kLengthFullScaleCounts / cfg_.lengthScaleMM; }

  // A control frame arrived. A run in force control starts its force ramp from the
  // specimen's present force unless force regulation was already running.
  void applyControl(const ControlBlock& block);
  const ControlBlock& control() const { return control_; }

  void step();               // one millisecond
  void advance(int64_t ms);  // ms steps
  int64_t timeMs() const { return timeMs_; }

  // Breaks the specimen now (its force falls away, the broken bit comes on).
  void breakSpecimen();
  // While set, the measured force is this value in kN instead of the specimen's.
  void setForceOverride(std::optional<double> kN) { forceOverrideKN_ = kN; }
  void setNoise(int counts, uint32_t start = 1);

  double position() const { return position_; }  // counts
  double force() const;                          // counts, the specimen's true force
  bool broken() const { return broken_; }
  bool atLimit() const { return limit_; }
  bool atInitial() const;
  bool running() const;
  uint8_t status1() const;
  uint8_t status2() const { return broken_ ? kStatus2Broken : 0; }
  uint8_t status4() const;

  // Puts the piston somewhere (tests only start from the initial position otherwise).
  void setPosition(double counts) { position_ = counts; }

  // What a poll reads now: the counts with noise, rounded and clamped to 16 bits.
  Measurement measure();

 private:
  double elasticForce(double pos) const;
  double capacityCounts() const;
  void moveBy(double delta);
  void moveToward(double target, double maxStep);
  void stepForceControl();
  void stepPositionControl();
  void updateSpecimen();

  PressConfig cfg_;
  ControlBlock control_{ModeReturn};  // at power-up the press stands at its initial position
  double position_;
  double forceTarget_ = 0;  // counts, the ramp of force control
  bool broken_ = false;
  double brokenForce_ = 0;  // the force at the moment of the break
  int brokenAgeMs_ = 0;
  bool limit_ = false;
  int64_t timeMs_ = 0;
  std::optional<double> forceOverrideKN_;
  int noise_ = 0;
  std::mt19937 rng_{1};
};

}  // namespace ostrak::sim
