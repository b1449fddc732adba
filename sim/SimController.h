// The controller's side of the line protocol: answers one request frame at a time
// from the press model, keeps the regulator's 16-byte parameter block, and injects
// the faults the console's tests ask for (dropped replies, corrupted CRCs, silence, a
// failing parameter memory).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "PressModel.h"

namespace ostrak::sim {

constexpr int kParamBlockSize = 16;
constexpr uint8_t kWriteStored = 0;
constexpr uint8_t kWriteFailed = 1;

struct FaultConfig {
  int dropEvery = 0;    // every Nth request is acted on but not answered
  int badCrcEvery = 0;  // every Nth reply that carries a CRC has it corrupted
};

class SimController {
 public:
  explicit SimController(PressModel& model, FaultConfig faults = {});

  // Takes one complete frame from the line and returns the reply bytes (empty: no
  // answer). A request whose CRC does not match its payload, or whose payload is not
  // the size its kind needs, is not acted on: a damaged control block must never
  // move the press.
  std::vector<uint8_t> answer(const uint8_t* frame, size_t length);

  // Silent: the controller neither acts nor answers, as if the line were dead.
  void setSilent(bool silent) { silent_ = silent; }
  bool silent() const { return silent_; }
  // Memory failure: every parameter write is answered with status 1 and not stored.
  void setMemoryFailure(bool failing) { memoryFailure_ = failing; }
  bool memoryFailure() const { return memoryFailure_; }

  const std::array<uint8_t, kParamBlockSize>& params() const { return params_; }

 private:
  PressModel& model_;
  FaultConfig faults_;
  bool silent_ = false;
  bool memoryFailure_ = false;
  uint64_t requests_ = 0;
  uint64_t crcReplies_ = 0;
  // Gains 30/30/20, no inversion, with the marker bytes the console writes.
  std::array<uint8_t, kParamBlockSize> params_{0x77, 0x01, 30, 30, 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0x0A};
};

}  // namespace ostrak::sim
