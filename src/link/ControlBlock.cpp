#include "ControlBlock.h"

#include <cmath>

void TControlBlock::toBytes(uint8_t out[kControlBlockSize]) const {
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

uint8_t modeFromButtons(uint8_t previous, bool playDown, bool stopDown, bool backDown) {
  uint8_t mode = previous;
  if (playDown) mode = kModeRun;
  if (stopDown) mode = kModeStop;
  if (backDown) mode = kModeReturn;
  return mode;
}

uint8_t channelFor(uint8_t previous, bool testAccepted, bool progManual, bool loopLDown,
                   bool loopFDown, bool progLoad, int loadQuantity, bool progCycle) {
  if (!testAccepted) return previous;
  uint8_t channel = previous;
  if (progManual && loopLDown) channel = kChannelLength;
  if (progManual && loopFDown) channel = kChannelForce;
  if (progLoad) channel = uint8_t(loadQuantity);
  if (progCycle) channel = kChannelForce;
  return channel;
}

int16_t speedSetpoint(double value, int channel, int16_t forceScale, int16_t lengthScale,
                      int16_t previous) {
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
  block.mode = modeFromButtons(block.mode, in.playDown, in.stopDown, in.backDown);
  block.channel = channelFor(block.channel, in.testAccepted, in.progManual, in.loopLDown,
                             in.loopFDown, in.progLoad, in.loadQuantity, in.progCycle);
  block.setpoint = speedSetpoint(in.handSpeed, block.channel, in.forceScale, in.lengthScale,
                                 block.setpoint);
  block.flags = controlFlags(in.pumpDown, in.returnEnable);
  block.reserved2 = 0;
  block.reserved4 = block.reserved6 = block.reserved10 = 0;
}
