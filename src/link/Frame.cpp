/*
 * Builds outgoing controller frames, cuts incoming ones out of the byte stream and checks them.
 * buildFrame writes the header, the payload and a trailing CRC. FrameAssembler::push collects
 * bytes until the header's end byte and its announced N say a frame is complete. checkReply then
 * tests the frame's length and CRC before it is decoded.
 */
#include "link/Frame.h"

#include <cstring>

namespace ostrak {

uint16_t crc16Kermit(const uint8_t* data, size_t count) {
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t byte = data[i];
    for (int bit = 0; bit < 8; ++bit) {
      if ((crc ^ byte) & 1)
        crc = uint16_t((crc >> 1) ^ 0x8408);
      else
        crc = uint16_t(crc >> 1);
      byte >>= 1;
    }
  }
  return crc;
}

size_t buildFrame(uint8_t* out, uint8_t code, uint8_t param, const uint8_t* payload, int count, uint8_t address) {
  // A null payload is treated like an empty one, so the frame goes out as a bare 8-byte header
  // with N 0 and no CRC.
  if (count < 0 || count > kMaxPayload || payload == nullptr) count = 0;
  out[0] = kFrameStart1;
  out[1] = kFrameStart2;
  out[2] = address;
  out[3] = code;
  out[4] = 0;
  out[5] = 0;
  out[6] = param;
  out[7] = kFrameHeaderEnd;
  size_t n = 0;
  if (count > 0) {
    std::memcpy(out + kFrameHeaderSize, payload, size_t(count));
    const uint16_t crc = crc16Kermit(payload, size_t(count));
    out[kFrameHeaderSize + count] = uint8_t(crc & 0xFF);
    out[kFrameHeaderSize + count + 1] = uint8_t(crc >> 8);
    // N counts the CRC too: a 12-byte payload gives N 14 and a 22-byte frame.
    n = size_t(count) + 2;
    out[4] = uint8_t(n & 0xFF);
    out[5] = uint8_t(n >> 8);
  }
  return n + kFrameHeaderSize;
}

bool FrameAssembler::push(uint8_t byte) {
  if (count_ >= kAssemblyBufferSize) count_ = 0;  // never write past the buffer
  buf_[count_] = byte;
  // Any byte at position 0 other than the start byte resets the count, so leading noise is thrown
  // away one byte at a time.
  if (buf_[0] == kFrameStart1)
    ++count_;
  else
    count_ = 0;
  if (count_ == kFrameHeaderSize && buf_[7] == kFrameHeaderEnd) {
    const size_t n = size_t(buf_[4]) | (size_t(buf_[5]) << 8);
    if (n + kFrameHeaderSize > kAssemblyBufferSize) {
      count_ = 0;  // cannot fit: drop the header, wait for the next start byte
      return false;
    }
    n_ = n;
  }
  // Tested after the header check, so a frame with N 0 completes on its eighth byte.
  if (count_ >= kFrameHeaderSize && count_ == n_ + kFrameHeaderSize) {
    length_ = count_;
    count_ = 0;
    return true;
  }
  return false;
}

ReplyCheck checkReply(const uint8_t* frame, size_t length, bool checkCrc) {
  if (length < kFrameHeaderSize) return ReplyCheck::BadLength;
  const size_t n = frameN(frame);
  // An N of 1 cannot hold a two-byte CRC; an N of 0 passes with an empty payload and no CRC check.
  if (n == 1 || n + kFrameHeaderSize != length) return ReplyCheck::BadLength;
  const size_t payload = n >= 2 ? n - 2 : 0;
  switch (frame[3]) {
    case CmdPoll:
      if (payload != 12) return ReplyCheck::BadLength;
      break;
    case CmdReadParams:
      if (payload != 16) return ReplyCheck::BadLength;
      break;
    default:
      break;
  }
  if (checkCrc && n >= 2) {
    const uint16_t crc = crc16Kermit(frame + kFrameHeaderSize, payload);
    const uint16_t got = uint16_t(frame[kFrameHeaderSize + payload] | (frame[kFrameHeaderSize + payload + 1] << 8));
    if (crc != got) return ReplyCheck::BadCrc;
  }
  return ReplyCheck::Ok;
}

}  // namespace ostrak
