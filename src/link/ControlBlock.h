// The control block: the 12-byte payload of the control frame (mode, feedback channel,
// flags, speed setpoint), and the pure rules that fill it from what the test controller
// asks for. Composition runs on the user-interface thread; nothing here keeps state.
#pragma once

#include <cstdint>
#include <optional>

// Modes the controller understands.
constexpr uint8_t kModeStop = 0x00;
constexpr uint8_t kModeRun = 0x11;
constexpr uint8_t kModeReturn = 0x22;

// Feedback channels (0 until a program has first been accepted).
constexpr uint8_t kChannelNone = 0;
constexpr uint8_t kChannelForce = 1;
constexpr uint8_t kChannelLength = 2;

// Flag bits.
constexpr uint8_t kFlagPump = 0x01;
constexpr uint8_t kFlagReturnEnable = 0x02;

constexpr int kControlBlockSize = 12;

struct TControlBlock {
  uint8_t mode = 0, channel = 0, reserved2 = 0, flags = 0;
  uint16_t reserved4 = 0, reserved6 = 0;  // always sent as 0
  int16_t setpoint = 0;                   // counts per second of the feedback channel
  uint16_t reserved10 = 0;                // always sent as 0

  // Little-endian image: mode, channel, 0, flags, 0 0 0 0, setpoint, 0 0.
  // The reserved bytes are written as 0 whatever the fields hold.
  void toBytes(uint8_t out[kControlBlockSize]) const;
  // The controller's reading of the same image (the reserved bytes are not looked at).
  static TControlBlock fromBytes(const uint8_t in[kControlBlockSize]);
};

// The mode the run buttons ask for: the one that is down; none down keeps the previous mode.
enum class RunCommand : uint8_t { Keep, Run, Stop, Return };
uint8_t modeFor(RunCommand run, uint8_t previous);

// Feedback channel of the accepted program, tested in this order, the last that applies
// wins: manual with displacement feedback (2), manual with force feedback (1), load-to
// (its loadQuantity: 1 force, 2 displacement), cycle (1). Without an accepted program, or
// when none applies, nothing: the previous channel stays.
std::optional<uint8_t> channelFor(bool testAccepted, bool progManual, bool loopLDown, bool loopFDown, bool progLoad,
                                  int loadQuantity, bool progCycle);

// Speed setpoint in counts per second from the commanded speed (kN/s or mm/s):
// channel 2: value x (65535 / lengthScale), channel 1: value x (26214 / forceScale), the
// quotient formed first, the product truncated toward zero; any other channel keeps the
// previous setpoint. The result saturates at -32767..32767 rather than wrapping in 16 bits,
// and a scale of 0 or below (a hand-edited settings file) sends 0.
int16_t speedSetpoint(double value, int channel, int16_t forceScale, int16_t lengthScale, int16_t previous);

// Flags: bit 0 pump on, bit 1 return enabled, the other bits 0.
uint8_t controlFlags(bool pumpDown, bool returnEnable);

// What a control frame tells the press, as the test controller holds it when the frame
// is composed.
struct ControlInputs {
  RunCommand run = RunCommand::Keep;
  std::optional<uint8_t> channel;  // the feedback channel; none keeps the previous one
  double speed = 0;                // the commanded speed as shown (kN/s or mm/s, signed)
  int16_t forceScale = 0, lengthScale = 0;
  bool pump = false, returnEnable = false;
};

// Fills block from the inputs in the composition order: mode, channel, setpoint (with the
// channel just chosen), flags. Mode, channel and setpoint carry over when nothing overrides.
void fillControlBlock(TControlBlock& block, const ControlInputs& in);
