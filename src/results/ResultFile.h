// The result file of a test: a 120-byte header that describes the specimen, then 12 bytes
// per committed sample of the record (deformation µm, force N, time ms; 32-bit,
// little-endian). Texts are Windows-1251.
//
// Header layout (offset, size): tag "Q-Ark. file v.2" and a zero 0/16; date text 16/16;
// length scale 32/2 and force scale 34/2 (signed); area value 36/2 (unsigned, the low 16
// bits of the area as an integer); three reserved zero words 38/6; sample count 44/4
// (unsigned); size text 48/17; marking text 65/17; spare text 82/16 (always empty);
// series text 98/17; area text 115/5 (zero-terminated when shorter than 5 bytes).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>

#include "results/Specimen.h"

class TTestRecord;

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

namespace ResultFile {

constexpr int kSampleBytes = 12;
// The largest file worth reading: the header and a full record. Bytes beyond it can hold
// no sample the record could take.
constexpr qsizetype kMaxUsefulBytes = TResultHeader::kSize + qsizetype(kSampleBytes) * 32767;

// What a save writes besides the record and the specimen texts.
struct SaveValues {
  QString dateText;         // the date of saving, "dd.mm.yyyy"
  int16_t lengthScale = 0;  // the settings' scales at saving
  int16_t forceScale = 0;
  int32_t areaValue = 0;  // the area text as an integer; its low 16 bits are stored (70000 -> 4464)
};

// The header of a save. Texts are cut so that their terminating zero fits: 15 bytes of
// date, 16 of size, marking and series, 5 of area (which then has no zero). A character
// Windows-1251 lacks is written as '?'.
TResultHeader buildHeader(const SpecimenTexts& specimen, const SaveValues& values, uint32_t sampleCount);

// The whole file: the header, then the committed samples 0..sampleCount-1 of record.
QByteArray fileBytes(const TTestRecord& record, const SpecimenTexts& specimen, const SaveValues& values);

enum class ReadOutcome {
  Loaded,       // the samples present were taken into the record
  ShortHeader,  // fewer than 120 bytes: nothing was taken, the header is not valid
  WrongFormat,  // byte 14 of the tag is not '2': the header is read, the record untouched
};

struct ReadResult {
  ReadOutcome outcome = ReadOutcome::ShortHeader;
  TResultHeader header;    // the file's header (all zero when it was short)
  uint32_t announced = 0;  // the sample count the header announces
  int32_t taken = 0;       // the samples taken into the record
  // Loaded, but fewer samples than announced: the file is short, or it announces more than
  // the record holds (32767).
  bool partial() const { return outcome == ReadOutcome::Loaded && uint32_t(taken) != announced; }
};

// Reads the bytes of a result file. Loaded: entries 0..taken-1 of record and its
// sampleCount come from the file (every whole sample present, at most 32767), and Fmax
// and Dmax are recomputed from them (Dmax follows only the samples that raise Fmax); the
// working entry and the commit pacing are left alone. Otherwise the record is untouched.
ReadResult read(QByteArrayView bytes, TTestRecord& record);

}  // namespace ResultFile
