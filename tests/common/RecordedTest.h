// A test recorded in a console under test from the press's replies, fed straight into the
// connection's receive path (decoding, recording, supervision, indication), without a
// simulator: the load-to program accepted and started, a loading curve, the return.
#pragma once

#include "TestConsole.h"
#include "link/Frame.h"
#include "link/Measurement.h"

// Force counts of a force in kN on the 250 kN scale.
inline int kN(double force) { return qRound(force * kForceFullScaleCounts / 250.0); }

// One measurement reply through the whole receive path.
inline void receive(TestConsole& c, int forceCounts, int positionCounts, uint8_t status1) {
  uint8_t payload[12] = {};
  payload[0] = uint8_t(forceCounts & 0xFF);
  payload[1] = uint8_t((forceCounts >> 8) & 0xFF);
  payload[4] = uint8_t(positionCounts & 0xFF);
  payload[5] = uint8_t((positionCounts >> 8) & 0xFF);
  payload[8] = status1;
  uint8_t frame[ostrak::kFrameHeaderSize + ostrak::kMaxPayload + 2];
  const size_t n = ostrak::buildFrame(frame, ostrak::CmdPoll, 0, payload, 12);
  c.connection().decodeReceived(frame, n);
}

inline void acceptAndStart(TestConsole& c) {
  c.acceptLoadKn();
  c.button("btPlay")->click();
}

// The recording begun: running at the initial position, then loading to just before
// samples - 1 committed samples (the origin and a curve towards 80 kN, the platen
// advancing).
inline void recordLoading(TestConsole& c, int samples) {
  acceptAndStart(c);
  receive(c, 0, 1000, 0x03);  // running at the initial position: the recording starts
  for (int i = 1; i < samples - 1; ++i) receive(c, kN(1 + 79.0 * i / samples), 1000 + 3 * i, 0x01);
}

// A whole recorded test of samples committed samples: the loading, then "в Исходное" and
// the frame that finds the press back at its initial position (recorded still, then the
// recording ends), which offers "Сохранить".
inline void recordTest(TestConsole& c, int samples) {
  recordLoading(c, samples);
  c.button("btBack")->click();
  receive(c, kN(0.5), 1000, 0x02);
}
