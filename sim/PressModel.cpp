#include "PressModel.h"

#include <algorithm>
#include <cmath>

namespace ostrak::sim {

namespace {
constexpr double kStepSeconds = 0.001;

int16_t clampCounts(double value) { return int16_t(std::clamp(std::lround(value), -32768L, 32767L)); }
}  // namespace

void Measurement::toPayload(uint8_t* out) const {
  std::fill(out, out + kMeasurementSize, uint8_t(0));
  out[0] = uint8_t(uint16_t(force) & 0xFF);
  out[1] = uint8_t(uint16_t(force) >> 8);
  out[4] = uint8_t(uint16_t(position) & 0xFF);
  out[5] = uint8_t(uint16_t(position) >> 8);
  std::copy(status, status + 4, out + 8);
}

PressConfig PressConfig::forScales(double forceScaleKN, double lengthScaleMM) {
  PressConfig cfg;
  cfg.forceScaleKN = forceScaleKN;
  cfg.lengthScaleMM = lengthScaleMM;
  cfg.stiffnessKNperMM = forceScaleKN * 0.4;
  cfg.peakKN = forceScaleKN * 0.72;
  return cfg;
}

PressModel::PressModel(const PressConfig& config) : cfg_(config), position_(config.initialPosition) {}

void PressModel::setNoise(int counts, uint32_t start) {
  noise_ = std::max(0, counts);
  rng_ = std::mt19937(start);
}

double PressModel::capacityCounts() const {
  const double kN = cfg_.capacityKN > 0 ? cfg_.capacityKN : cfg_.forceScaleKN * 1.1;
  // The force word is 16 bits signed: the press never reports more than it can carry.
  return std::min(kN * forceCountsPerKN(), 32767.0);
}

double PressModel::elasticForce(double pos) const {
  if (!cfg_.specimen) return 0;
  const double contact = cfg_.initialPosition + cfg_.contactMM * positionCountsPerMM();
  if (pos <= contact) return 0;
  const double perCount = cfg_.stiffnessKNperMM * forceCountsPerKN() / positionCountsPerMM();
  return (pos - contact) * perCount;
}

double PressModel::force() const {
  const double elastic = elasticForce(position_);
  if (!broken_) return elastic;
  const double fall = cfg_.breakFallMs > 0 ? double(brokenAgeMs_) / cfg_.breakFallMs : 1.0;
  const double residual = brokenForce_ * std::max(0.0, 1.0 - fall);
  return std::min(elastic, residual);
}

bool PressModel::atInitial() const { return std::abs(position_ - cfg_.initialPosition) <= cfg_.initialTolerance; }

bool PressModel::running() const {
  return control_.mode == ModeRun && (control_.flags & FlagPump) &&
         (control_.channel == ChannelForce || control_.channel == ChannelPosition);
}

uint8_t PressModel::status1() const {
  uint8_t s = 0;
  if (running()) s |= kStatus1Running;
  if (atInitial()) s |= kStatus1Initial;
  if (control_.mode == ModeStop) s |= kStatus1Stopped;
  if (limit_) s |= kStatus1Limit;
  return s;
}

uint8_t PressModel::status4() const { return position_ < cfg_.bottomSensorBelow ? kStatus4Bottom : 0; }

void PressModel::applyControl(const ControlBlock& block) {
  const bool wasForceControl = running() && control_.channel == ChannelForce;
  control_ = block;
  if (running() && control_.channel == ChannelForce && !wasForceControl) forceTarget_ = force();
}

void PressModel::breakSpecimen() {
  if (broken_) return;
  brokenForce_ = force();  // before the flag: force() of a broken specimen decays from this
  broken_ = true;
  brokenAgeMs_ = 0;
}

// Moves the piston, stopping at the ends of its travel and where the specimen's force
// would pass the press's capacity; either stop is the regulator at its limit.
void PressModel::moveBy(double delta) {
  double next = position_ + delta;
  if (next > cfg_.topPosition) {
    next = cfg_.topPosition;
    limit_ = true;
  } else if (next < cfg_.initialPosition) {
    next = cfg_.initialPosition;
    limit_ = true;
  }
  if (delta > 0 && !broken_ && elasticForce(next) > capacityCounts()) {
    const double perCount = elasticForce(next) - elasticForce(next - 1);
    const double over = (elasticForce(next) - capacityCounts()) / std::max(perCount, 1e-9);
    next = std::max(position_, next - over);
    limit_ = true;
  }
  position_ = next;
}

void PressModel::moveToward(double target, double maxStep) {
  const double diff = target - position_;
  moveBy(std::clamp(diff, -maxStep, maxStep));
}

void PressModel::stepPositionControl() {
  const double vmax = cfg_.maxSpeedMMs * positionCountsPerMM();
  double v = control_.setpoint;
  if (std::abs(v) > vmax) {
    v = std::copysign(vmax, v);
    limit_ = true;
  }
  moveBy(v * kStepSeconds);
}

// The force target ramps at the setpoint; the piston follows the position where the
// specimen carries that force, no faster than the hydraulics allow.
void PressModel::stepForceControl() {
  const double rate = control_.setpoint;
  const double maxStep = cfg_.maxSpeedMMs * positionCountsPerMM() * kStepSeconds;
  const double downStep = cfg_.unloadDownMMs * positionCountsPerMM() * kStepSeconds;

  if (!cfg_.specimen || broken_) {
    // Nothing to push against: the regulator drives the piston the way the rate asks.
    if (rate > 0)
      moveBy(maxStep);
    else if (rate < 0)
      moveToward(cfg_.initialPosition, downStep);
    return;
  }

  const double contact = cfg_.initialPosition + cfg_.contactMM * positionCountsPerMM();
  if (position_ < contact && forceTarget_ <= 0) {
    // Not yet touching: approach at full speed; the ramp starts at contact.
    if (rate > 0)
      moveToward(contact, maxStep);
    else if (rate < 0)
      moveToward(cfg_.initialPosition, downStep);
    return;
  }

  forceTarget_ += rate * kStepSeconds;
  if (forceTarget_ > capacityCounts()) {
    forceTarget_ = capacityCounts();
    limit_ = true;
  }
  if (forceTarget_ <= 0) {
    forceTarget_ = 0;
    if (rate < 0 && force() <= 0) {
      moveToward(cfg_.initialPosition, downStep);
      return;
    }
  }
  const double perCount = cfg_.stiffnessKNperMM * forceCountsPerKN() / positionCountsPerMM();
  const double wanted = contact + forceTarget_ / std::max(perCount, 1e-9);
  if (std::abs(wanted - position_) > maxStep) limit_ = true;
  moveToward(wanted, maxStep);
}

void PressModel::updateSpecimen() {
  if (!broken_) {
    if (cfg_.specimen && elasticForce(position_) >= cfg_.peakKN * forceCountsPerKN()) breakSpecimen();
    return;
  }
  ++brokenAgeMs_;
  // Back at the initial position after a return, the operator puts in a fresh specimen.
  if (control_.mode == ModeReturn && atInitial()) {
    broken_ = false;
    forceTarget_ = 0;
  }
}

void PressModel::step() {
  ++timeMs_;
  limit_ = false;
  switch (control_.mode) {
    case ModeReturn: {
      // The oil drains without the pump too; the fast speed only with the console's leave.
      const double mms = (control_.flags & FlagReturnEnable) ? cfg_.fastReturnMMs : cfg_.slowReturnMMs;
      moveToward(cfg_.initialPosition, mms * positionCountsPerMM() * kStepSeconds);
      break;
    }
    case ModeRun:
      if (!(control_.flags & FlagPump)) break;  // loading needs the pump
      if (control_.channel == ChannelForce)
        stepForceControl();
      else if (control_.channel == ChannelPosition)
        stepPositionControl();
      break;
    default:
      break;  // stop, and any mode we do not know: hold where we are
  }
  updateSpecimen();
}

void PressModel::advance(int64_t ms) {
  for (int64_t i = 0; i < ms; ++i) step();
}

Measurement PressModel::measure() {
  auto jitter = [this]() {
    if (noise_ == 0) return 0;
    return std::uniform_int_distribution<int>(-noise_, noise_)(rng_);
  };
  Measurement m;
  if (forceOverrideKN_)
    m.force = clampCounts(*forceOverrideKN_ * forceCountsPerKN());
  else
    m.force = clampCounts(force() + jitter());
  m.position = clampCounts(position_ + jitter());
  m.status[0] = status1();
  m.status[1] = status2();
  m.status[2] = 0;
  m.status[3] = status4();
  return m;
}

}  // namespace ostrak::sim
