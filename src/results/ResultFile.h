// The result file of a test: a 120-byte header that describes the specimen, then 12 bytes
// per committed sample of the record (deformation µm, force N, time ms; 32-bit,
// little-endian). Texts are Windows-1251.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

// The header as its 120 bytes; the window keeps one image of it (all zero at start-up),
// written by saving and loading and read by the printed protocol.
struct TResultHeader {
  static constexpr int kSize = 120;
  std::array<uint8_t, kSize> bytes{};

  // The fields, each text up to its terminating zero or the end of its field.
  QString dateText() const;
  QString sizeText() const;
  QString markingText() const;
  QString seriesText() const;
  QString areaText() const;
  uint16_t areaValue() const;
  uint32_t sampleCount() const;
  int16_t lengthScale() const;
  int16_t forceScale() const;
};
