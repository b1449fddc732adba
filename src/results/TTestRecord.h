// The samples of one compression test, with Fmax and Dmax, and the thinning rule
// that decides which measurement frames become committed samples.
#pragma once

#include <cstdint>

// One instance lives in the main window; every method runs on the user-interface thread.
// The arrays are fixed storage (about 384 KiB): no allocation happens per frame.
class TTestRecord {
 public:
  static constexpr int32_t kEntries = 32768;     // committed samples plus the working entry
  static constexpr int32_t kMaxSamples = 32767;  // sampleCount never exceeds this

  int32_t deformUm[kEntries] = {};  // micrometres
  int32_t forceN[kEntries] = {};    // newtons
  uint32_t timeMs[kEntries] = {};   // milliseconds since the contact moment
  int32_t sampleCount = 0;          // entries 0..sampleCount-1 are committed; sampleCount is the working entry
  double forceMax = 0.0;            // Fmax, kN
  double deformAtMax = 0.0;         // Dmax, mm: deformation reached at the force maximum
  int16_t commitStep = 0;           // least number of frames from one commit to the next
  int16_t framesSinceCommit = 0;

  // Takes one measurement frame (means in kN and mm, time since contact in ms): updates the
  // maxima, overwrites the working entry and, while recording with contact, commits it when
  // the thinning allows. Returns true when the frame was committed: the caller then adds its
  // plot points (with the unrounded values) and shows Fmax/Dmax.
  bool recordFrame(double forceMean5, double deformationMean5, uint32_t elapsedMs, bool recordingAndContact);

  // Start of recording: every entry 0, sampleCount 1 (entry 0 is the origin sample that
  // matches the origin point of each series), maxima 0. The pacing is left alone.
  void resetForRecording();

  // A test program accepted: the next recorded frame commits at once.
  void resetCommitPacing();
};
