/*
 * Answers one assembled request frame: length and CRC are checked first, then the command code
 * decides what is read from or written into the model and the parameter block. Only after the
 * request has been acted on do the fault counters decide whether the reply is dropped or its CRC
 * spoiled.
 */
#include "SimController.h"

#include "link/Frame.h"

namespace ostrak::sim {

SimController::SimController(PressModel& model, FaultConfig faults) : model_(model), faults_(faults) {}

std::vector<uint8_t> SimController::answer(const uint8_t* frame, size_t length) {
  if (silent_ || length < kFrameHeaderSize) return {};
  const size_t n = frameN(frame);
  // N counts the payload plus its two CRC bytes, so N = 1 cannot be valid and N = 0 means no
  // payload; the frame must be exactly header plus N bytes long.
  if (n == 1 || n + kFrameHeaderSize != length) return {};
  const uint8_t* payload = frame + kFrameHeaderSize;
  const size_t payloadSize = n >= 2 ? n - 2 : 0;
  if (payloadSize > 0) {
    const uint16_t got = uint16_t(payload[payloadSize] | (payload[payloadSize + 1] << 8));
    if (crc16Kermit(payload, payloadSize) != got) return {};
  }

  const uint8_t code = frame[3];
  uint8_t param = 0;
  uint8_t body[kMaxPayload] = {};
  int bodySize = 0;
  switch (code) {
    case CmdPoll:
      model_.measure().toPayload(body);
      bodySize = kMeasurementSize;
      break;
    case CmdControl:
      if (payloadSize != size_t(kControlBlockSize)) return {};
      model_.applyControl(ControlBlock::fromBytes(payload));
      break;
    case CmdReadParams:
      std::copy(params_.begin(), params_.end(), body);
      bodySize = kParamBlockSize;
      break;
    case CmdWriteParams:
      // A block of the wrong size, or any block while the memory fails, is not stored;
      // the status byte says so.
      if (payloadSize == size_t(kParamBlockSize) && !memoryFailure_) {
        std::copy(payload, payload + kParamBlockSize, params_.begin());
        param = kWriteStored;
      } else {
        param = kWriteFailed;
      }
      break;
    default:
      return {};
  }

  ++requests_;
  if (faults_.dropEvery > 0 && requests_ % uint64_t(faults_.dropEvery) == 0) return {};

  std::vector<uint8_t> reply(kFrameHeaderSize + kMaxPayload + 2);
  reply.resize(buildFrame(reply.data(), code, param, body, bodySize));
  if (bodySize > 0) {
    // Only replies with a body carry a CRC, so this counter, unlike requests_, skips bare replies;
    // with badCrcEvery 3 the third, sixth, ... such reply has a CRC byte inverted.
    ++crcReplies_;
    if (faults_.badCrcEvery > 0 && crcReplies_ % uint64_t(faults_.badCrcEvery) == 0) reply[reply.size() - 2] ^= 0xFF;
  }
  return reply;
}

}  // namespace ostrak::sim
