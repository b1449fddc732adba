/*
 * Packs and unpacks the 12-byte control block and works out each of its fields from the
 * controller's inputs. fillControlBlock calls modeFor, takes the channel it is given, then calls
 * speedSetpoint and controlFlags in turn, so the channel it has just stored picks the setpoint's
 * scale.
 */
#include "link/ControlBlock.h"

#include <cmath>

void TControlBlock::toBytes(uint8_t out[kControlBlockSize]) const {
  // A negative setpoint keeps its two's-complement bit pattern, so -1 goes out as FF FF and
  // fromBytes reads it back as -1.
  const uint16_t sp = uint16_t(setpoint);
  out[0] = mode;
  out[1] = channel;
  out[2] = 0;
  out[3] = flags;
  out[4] = out[5] = out[6] = out[7] = 0;
  out[8] = uint8_t(sp & 0xFF);
  out[9] = uint8_t(sp >> 8);
  out[10] = out[11] = 0;
}

TControlBlock TControlBlock::fromBytes(const uint8_t in[kControlBlockSize]) {
  TControlBlock b;
  b.mode = in[0];
  b.channel = in[1];
  b.flags = in[3];
  b.setpoint = int16_t(uint16_t(in[8] | (in[9] << 8)));
  return b;
}

uint8_t modeFor(RunCommand run, uint8_t previous) {
  switch (run) {
    case RunCommand::Run:
      return kModeRun;
    case RunCommand::Stop:
      return kModeStop;
    case RunCommand::Return:
      return kModeReturn;
    case RunCommand::Keep:
      break;
  }
  return previous;
}

std::optional<uint8_t> channelFor(bool testAccepted, bool progManual, bool loopLDown, bool loopFDown, bool progLoad,
                                  int loadQuantity, bool progCycle) {
  // Each later if overwrites the earlier result, which is how the last rule that applies wins.
  if (!testAccepted) return std::nullopt;
  std::optional<uint8_t> channel;
  if (progManual && loopLDown) channel = kChannelLength;
  if (progManual && loopFDown) channel = kChannelForce;
  if (progLoad) channel = uint8_t(loadQuantity);
  if (progCycle) channel = kChannelForce;
  return channel;
}

int16_t speedSetpoint(double value, int channel, int16_t forceScale, int16_t lengthScale, int16_t previous) {
  double countsPerUnit;
  if (channel == kChannelLength) {
    if (lengthScale <= 0) return 0;
    countsPerUnit = 65535.0 / lengthScale;
  } else if (channel == kChannelForce) {
    if (forceScale <= 0) return 0;
    countsPerUnit = 26214.0 / forceScale;
  } else {
    return previous;
  }
  // Example: 2.0 mm/s with lengthScale 100 gives 655.35 counts per mm, so 1310.7, truncated to
  // 1310; -0.5 kN/s with forceScale 50 gives -262.14, truncated to -262.
  const double counts = std::trunc(value * countsPerUnit);
  // Compared before converting: an out-of-range double-to-integer conversion is undefined,
  // and wrapping would reverse the direction of travel. A NaN sends 0.
  if (std::isnan(counts)) return 0;
  if (counts >= 32767.0) return 32767;
  if (counts <= -32767.0) return -32767;
  return int16_t(counts);
}

uint8_t controlFlags(bool pumpDown, bool returnEnable) {
  return uint8_t((pumpDown ? kFlagPump : 0) | (returnEnable ? kFlagReturnEnable : 0));
}

void fillControlBlock(TControlBlock& block, const ControlInputs& in) {
  block.mode = modeFor(in.run, block.mode);
  block.channel = in.channel.value_or(block.channel);
  // Reads block.channel after the line above, so a newly accepted channel already sets the scale,
  // and a carried-over channel of 0 keeps the old setpoint.
  block.setpoint = speedSetpoint(in.speed, block.channel, in.forceScale, in.lengthScale, block.setpoint);
  block.flags = controlFlags(in.pump, in.returnEnable);
  block.reserved2 = 0;
  block.reserved4 = block.reserved6 = block.reserved10 = 0;
}
