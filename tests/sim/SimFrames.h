// Building requests and checking replies in the simulator's tests.
#pragma once

#include <cstdint>
#include <vector>

#include "link/Frame.h"

// A request frame as the console sends it.
inline std::vector<uint8_t> request(uint8_t code, const std::vector<uint8_t>& payload = {}) {
  std::vector<uint8_t> frame(ostrak::kFrameHeaderSize + ostrak::kMaxPayload + 2);
  frame.resize(ostrak::buildFrame(frame.data(), code, 0, payload.data(), int(payload.size())));
  return frame;
}

// Whether a frame's CRC matches its payload (a frame without payload has none).
inline bool crcOk(const std::vector<uint8_t>& f) {
  const size_t n = ostrak::frameN(f.data());
  if (n < 2) return true;
  const uint16_t got = uint16_t(f[6 + n] | (f[7 + n] << 8));
  return ostrak::crc16Kermit(f.data() + ostrak::kFrameHeaderSize, n - 2) == got;
}
