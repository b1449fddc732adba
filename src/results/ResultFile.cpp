/*
 * Writes and reads the result file whose layout the header describes. buildHeader fills a zeroed
 * 120-byte image field by field, and fileBytes appends each sample's three little-endian words.
 * read copies the header back and checks its version character. It then takes as many samples as
 * are announced, present and storable, recomputing Fmax and Dmax as it goes. The header's
 * accessors decode the same offsets.
 */
#include "results/ResultFile.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "platform/Cp1251.h"
#include "results/TTestRecord.h"

namespace {

// sizeof kTag is 16, so the copy into the header includes the zero.
constexpr char kTag[16] = "Q-Ark. file v.2";  // 15 characters and the zero

// Offsets and sizes of the header's fields.
struct Field {
  int offset, size;
};
constexpr Field kDateField{16, 16}, kSizeField{48, 17}, kMarkingField{65, 17}, kSeriesField{98, 17}, kAreaField{115, 5};
constexpr int kLengthScaleAt = 32, kForceScaleAt = 34, kAreaValueAt = 36, kCountAt = 44;

// A text of the header: up to its zero or the end of its field, never beyond.
QString textOf(const TResultHeader& h, Field f) {
  const char* start = reinterpret_cast<const char*>(h.bytes.data()) + f.offset;
  // A field without a zero, such as a full area text, is taken whole.
  const char* zero = static_cast<const char*>(std::memchr(start, 0, size_t(f.size)));
  return platform::fromCp1251(QByteArrayView(start, zero ? zero - start : f.size));
}

// A text into its field, cut to room bytes; the rest of the field stays zero.
void putText(TResultHeader& h, Field f, const QString& text, int room) {
  // The text is cut in bytes after encoding. The header starts all zero, so bytes past the text
  // stay zero, as do the reserved words and the spare text the build never touches.
  const QByteArray bytes = platform::toCp1251(text).left(room);
  std::memcpy(h.bytes.data() + f.offset, bytes.constData(), size_t(bytes.size()));
}

}  // namespace

QString TResultHeader::dateText() const { return textOf(*this, kDateField); }
QString TResultHeader::sizeText() const { return textOf(*this, kSizeField); }
QString TResultHeader::markingText() const { return textOf(*this, kMarkingField); }
QString TResultHeader::seriesText() const { return textOf(*this, kSeriesField); }
QString TResultHeader::areaText() const { return textOf(*this, kAreaField); }
uint16_t TResultHeader::areaValue() const { return qFromLittleEndian<uint16_t>(bytes.data() + kAreaValueAt); }
uint32_t TResultHeader::sampleCount() const { return qFromLittleEndian<uint32_t>(bytes.data() + kCountAt); }
int16_t TResultHeader::lengthScale() const { return qFromLittleEndian<int16_t>(bytes.data() + kLengthScaleAt); }
int16_t TResultHeader::forceScale() const { return qFromLittleEndian<int16_t>(bytes.data() + kForceScaleAt); }

namespace ResultFile {

// Ties the 32767 of the header to the record's capacity; if either changes alone, the build fails.
static_assert(kMaxUsefulBytes == TResultHeader::kSize + qsizetype(kSampleBytes) * TTestRecord::kMaxSamples);

TResultHeader buildHeader(const SpecimenTexts& specimen, const SaveValues& values, uint32_t sampleCount) {
  TResultHeader h;
  std::memcpy(h.bytes.data(), kTag, sizeof kTag);
  putText(h, kDateField, values.dateText, kDateField.size - 1);
  qToLittleEndian<int16_t>(values.lengthScale, h.bytes.data() + kLengthScaleAt);
  qToLittleEndian<int16_t>(values.forceScale, h.bytes.data() + kForceScaleAt);
  // Example: an area of -1 is stored as 65535.
  qToLittleEndian<uint16_t>(uint16_t(uint32_t(values.areaValue) & 0xFFFFu), h.bytes.data() + kAreaValueAt);
  qToLittleEndian<uint32_t>(sampleCount, h.bytes.data() + kCountAt);
  putText(h, kSizeField, specimen.size, kSizeField.size - 1);
  putText(h, kMarkingField, specimen.marking, kMarkingField.size - 1);
  putText(h, kSeriesField, specimen.series, kSeriesField.size - 1);
  putText(h, kAreaField, specimen.area, kAreaField.size);  // may fill its field without a zero
  return h;
}

QByteArray fileBytes(const TTestRecord& record, const SpecimenTexts& specimen, const SaveValues& values) {
  // A negative sampleCount gives no samples.
  const int32_t n = std::clamp(record.sampleCount, 0, TTestRecord::kMaxSamples);
  const TResultHeader h = buildHeader(specimen, values, uint32_t(n));
  // Left uninitialized, since the header and n samples fill every byte.
  QByteArray bytes(TResultHeader::kSize + qsizetype(kSampleBytes) * n, Qt::Uninitialized);
  uchar* p = reinterpret_cast<uchar*>(bytes.data());
  std::memcpy(p, h.bytes.data(), TResultHeader::kSize);
  p += TResultHeader::kSize;
  for (int32_t i = 0; i < n; ++i, p += kSampleBytes) {
    qToLittleEndian<int32_t>(record.deformUm[i], p);
    qToLittleEndian<int32_t>(record.forceN[i], p + 4);
    qToLittleEndian<uint32_t>(record.timeMs[i], p + 8);
  }
  return bytes;
}

ReadResult read(QByteArrayView bytes, TTestRecord& record) {
  ReadResult r;
  if (bytes.size() < TResultHeader::kSize) return r;
  std::memcpy(r.header.bytes.data(), bytes.data(), TResultHeader::kSize);
  r.announced = r.header.sampleCount();
  // Only the version character of the tag is checked.
  if (r.header.bytes[14] != '2') {
    r.outcome = ReadOutcome::WrongFormat;
    return r;
  }
  r.outcome = ReadOutcome::Loaded;
  const qsizetype present = (bytes.size() - TResultHeader::kSize) / kSampleBytes;
  // Example: 1000 announced and 600 whole samples present give a taken of 600, and partial() is
  // true.
  r.taken = int32_t(std::min<qsizetype>({qsizetype(r.announced), present, qsizetype(TTestRecord::kMaxSamples)}));

  const uchar* p = reinterpret_cast<const uchar*>(bytes.data()) + TResultHeader::kSize;
  // Reset so that only the samples read count; when no force is above zero, both stay 0.
  record.forceMax = 0.0;
  record.deformAtMax = 0.0;
  for (int32_t j = 0; j < r.taken; ++j, p += kSampleBytes) {
    const int32_t d = qFromLittleEndian<int32_t>(p);
    const int32_t f = qFromLittleEndian<int32_t>(p + 4);
    record.deformUm[j] = d;
    record.forceN[j] = f;
    record.timeMs[j] = qFromLittleEndian<uint32_t>(p + 8);
    // The rule of recording: Dmax moves only with a sample that raises Fmax.
    if (f / 1000.0 > record.forceMax) {
      record.forceMax = f / 1000.0;
      // Dmax also only rises. Example: forces 5000, 4000, 7000 N with deformations 100, 300, 200
      // µm. The first sample gives 5 kN and 0.1 mm, the second is passed over, and the third gives
      // 7 kN and 0.2 mm.
      if (d / 1000.0 > record.deformAtMax) record.deformAtMax = d / 1000.0;
    }
  }
  record.sampleCount = r.taken;
  return r;
}

}  // namespace ResultFile
