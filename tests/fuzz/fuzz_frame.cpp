// The receiver's frame assembler and the reply check, fed an arbitrary byte stream.
//
// Input: byte 0 holds options (bit 0: the reply check verifies the CRC; bits 1-3: k, the
// link falls silent — a partial frame is dropped — after every 16*k bytes, never for 0);
// the rest is the stream as it comes off the wire.
//
// Invariants:
// - a frame handed over starts with the start byte, is 8..1024 bytes long and is the
//   last bytes pushed, in order, none of them already part of an earlier frame;
// - a frame whose own header is whole (its end byte in place) has the length it announced;
// - a well-formed frame that starts where the assembler stands empty (at the start, after
//   a frame, after a silence) and arrives without a silence is handed over whole, at its
//   last byte, so one good frame never costs the next;
// - the reply check reads nothing outside the frame; a reply it accepts has the length
//   its header announced, the payload length its kind needs and, when asked, a matching
//   CRC; the CRC check only ever turns Ok into BadCrc.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "link/Frame.h"

using namespace ostrak;

namespace {

size_t announcedLength(const uint8_t* header) { return size_t(frameN(header)) + kFrameHeaderSize; }

// Whether a whole, well-formed frame (its header's start and end bytes in place, a length
// that fits the assembly buffer) starts at data[at] and ends before a silence at `silence`.
bool wellFormedFrameAt(const uint8_t* data, size_t size, size_t at, size_t silence, size_t* end) {
  if (at + kFrameHeaderSize > size) return false;
  const uint8_t* h = data + at;
  if (h[0] != kFrameStart1 || h[7] != kFrameHeaderEnd) return false;
  const size_t length = announcedLength(h);
  if (length > kAssemblyBufferSize || at + length > size || at + length > silence) return false;
  *end = at + length;  // one past the last byte
  return true;
}

void checkReplyOf(const uint8_t* bytes, size_t length) {
  const GuardedBytes f(bytes, length);
  const ReplyCheck withCrc = checkReply(f.data(), f.size(), true);
  const ReplyCheck withoutCrc = checkReply(f.data(), f.size(), false);
  FUZZ_CHECK(withoutCrc != ReplyCheck::BadCrc);
  FUZZ_CHECK((withoutCrc == ReplyCheck::Ok) == (withCrc != ReplyCheck::BadLength));
  if (withoutCrc != ReplyCheck::Ok) return;
  FUZZ_CHECK(length >= kFrameHeaderSize && length == announcedLength(f.data()));
  const size_t n = frameN(f.data());
  FUZZ_CHECK(n != 1);
  if (f.data()[3] == CmdPoll) FUZZ_CHECK(length == kFrameHeaderSize + 12 + 2);
  if (f.data()[3] == CmdReadParams) FUZZ_CHECK(length == kFrameHeaderSize + 16 + 2);
  if (withCrc == ReplyCheck::Ok && n >= 2) {
    const uint16_t crc = crc16Kermit(f.data() + kFrameHeaderSize, n - 2);
    FUZZ_CHECK(f.data()[length - 2] == (crc & 0xFF) && f.data()[length - 1] == (crc >> 8));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  const uint8_t options = input[0];
  const size_t silenceEvery = 16 * ((options >> 1) & 7);
  const GuardedBytes stream(input + 1, size - 1);
  const uint8_t* data = stream.data();
  const size_t count = stream.size();

  // The reply check alone, on the stream taken as one frame, whatever its length.
  checkReplyOf(data, count);

  FrameAssembler a;
  size_t emptyAt = 0;      // where the assembler last stood empty
  size_t expectedEnd = 0;  // one past the last byte of the well-formed frame starting there
  bool expectFrame = false;
  size_t nextSilence = silenceEvery ? silenceEvery : SIZE_MAX;
  const auto lookAhead = [&](size_t from) {
    emptyAt = from;
    expectFrame = wellFormedFrameAt(data, count, from, nextSilence, &expectedEnd);
  };
  lookAhead(0);
  for (size_t i = 0; i < count; ++i) {
    if (i == nextSilence) {
      a.dropPartial();
      nextSilence += silenceEvery;
      lookAhead(i);
    }
    const bool done = a.push(data[i]);
    FUZZ_CHECK(a.pending() < kAssemblyBufferSize);
    if (expectFrame && i + 1 == expectedEnd) FUZZ_CHECK(done);
    if (!done) continue;
    const size_t length = a.frameLength();
    FUZZ_CHECK(length >= kFrameHeaderSize && length <= kAssemblyBufferSize);
    FUZZ_CHECK(i + 1 >= emptyAt + length);  // nothing from before the last empty state
    FUZZ_CHECK(std::memcmp(a.frame(), data + i + 1 - length, length) == 0);
    FUZZ_CHECK(a.frame()[0] == kFrameStart1);
    if (a.frame()[7] == kFrameHeaderEnd) FUZZ_CHECK(length == announcedLength(a.frame()));
    if (expectFrame) FUZZ_CHECK(i + 1 == expectedEnd);
    checkReplyOf(a.frame(), length);
    lookAhead(i + 1);
  }
  return 0;
}
