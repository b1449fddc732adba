// Controller frames: the 8-byte header, the payload and its CRC-16/KERMIT,
// and the receiver that cuts frames out of the byte stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrak {

constexpr uint8_t kFrameStart1 = 0x77;
constexpr uint8_t kFrameStart2 = 0x75;
constexpr uint8_t kFrameAddress = 0x63;
constexpr uint8_t kFrameHeaderEnd = 0x0A;
constexpr size_t kFrameHeaderSize = 8;
constexpr int kMaxPayload = 127;  // the sender's payload count is a signed byte
constexpr size_t kAssemblyBufferSize = 1024;

// Command codes of the requests; a reply carries the code of its request.
enum CommandCode : uint8_t {
  CmdPoll = 0x20,
  CmdWriteParams = 0x50,
  CmdReadParams = 0x60,
  CmdControl = 0x70,
};

// CRC-16/KERMIT (reflected 0x1021, init 0, no final XOR). "123456789" gives 0x2189.
uint16_t crc16Kermit(const uint8_t* data, size_t count);

// Builds a frame into out (at least kFrameHeaderSize + kMaxPayload + 2 bytes).
// Returns the total length N + 8. A count outside 0..127 is treated as 0.
size_t buildFrame(uint8_t* out, uint8_t code, uint8_t param, const uint8_t* payload, int count,
                  uint8_t address = kFrameAddress);

// The N of a complete frame (bytes 4 and 5).
inline uint16_t frameN(const uint8_t* frame) { return uint16_t(frame[4] | (frame[5] << 8)); }

// Receiver side: one byte at a time. Only the first start byte is looked at; a header
// whose 0x0A is missing keeps the N of the last good header. A header announcing more
// than the assembly buffer holds is dropped, and the receiver waits for the next 0x77.
class FrameAssembler {
 public:
  // Returns true when this byte completed a frame; frame()/frameLength() then hold it
  // until the next push.
  bool push(uint8_t byte);
  // The silence rule: a partial frame is dropped.
  void dropPartial() { count_ = 0; }
  const uint8_t* frame() const { return buf_; }
  size_t frameLength() const { return length_; }
  size_t pending() const { return count_; }

 private:
  uint8_t buf_[kAssemblyBufferSize] = {};
  size_t count_ = 0;
  size_t n_ = 0;
  size_t length_ = 0;
};

// What the receiver makes of a complete reply before decoding trusts it.
enum class ReplyCheck { Ok, BadCrc, BadLength };

// A reply is refused when N is 1, when its payload is not the length its kind needs
// (12 bytes for a measurement, 16 for a parameter block) or, with checkCrc, when the
// CRC does not match the payload.
ReplyCheck checkReply(const uint8_t* frame, size_t length, bool checkCrc);

}  // namespace ostrak
