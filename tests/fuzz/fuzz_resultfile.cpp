// The result file reader fed arbitrary bytes as the file, and the writer fed what it read.
//
// Invariants:
// - the reader reads nothing outside the bytes; fewer than 120 bytes take nothing; a file
//   whose version is not "2" leaves the record alone; a loaded file takes no more samples
//   than it announces, holds or the record can keep, and takes them as they stand, with
//   Fmax and Dmax as the recording rule gives them;
// - a result file written from what was read (its record, its header's texts and values)
//   reads back the same record, announces exactly the samples it holds, and writing that
//   again gives the same bytes.
#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "results/ResultFile.h"
#include "results/TTestRecord.h"

namespace {

// Records are large (about 384 KiB): two, kept for the whole run.
std::unique_ptr<TTestRecord> first, second;

// A recognisable record, to see whether a read left it alone.
void fillMarker(TTestRecord& r) {
  r.sampleCount = 7;
  r.forceMax = 1.5;
  r.deformAtMax = 2.5;
  r.deformUm[0] = r.forceN[0] = -77;
  r.timeMs[0] = 77;
}

bool isMarker(const TTestRecord& r) {
  return r.sampleCount == 7 && r.forceMax == 1.5 && r.deformAtMax == 2.5 && r.deformUm[0] == -77 &&
         r.forceN[0] == -77 && r.timeMs[0] == 77;
}

bool sameSamples(const TTestRecord& a, const TTestRecord& b, int32_t n) {
  const size_t bytes = sizeof(int32_t) * size_t(n);
  return std::memcmp(a.deformUm, b.deformUm, bytes) == 0 && std::memcmp(a.forceN, b.forceN, bytes) == 0 &&
         std::memcmp(a.timeMs, b.timeMs, bytes) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!first) {
    first = std::make_unique<TTestRecord>();
    second = std::make_unique<TTestRecord>();
  }
  const GuardedBytes input(data, size);
  const QByteArrayView bytes(input.chars(), qsizetype(input.size()));
  TTestRecord& record = *first;
  fillMarker(record);
  const ResultFile::ReadResult r = ResultFile::read(bytes, record);

  if (size < size_t(TResultHeader::kSize)) {
    FUZZ_CHECK(r.outcome == ResultFile::ReadOutcome::ShortHeader && isMarker(record));
    return 0;
  }
  FUZZ_CHECK(std::memcmp(r.header.bytes.data(), data, TResultHeader::kSize) == 0);
  FUZZ_CHECK(r.announced == qFromLittleEndian<uint32_t>(data + 44));
  if (data[14] != '2') {
    FUZZ_CHECK(r.outcome == ResultFile::ReadOutcome::WrongFormat && isMarker(record));
    return 0;
  }
  FUZZ_CHECK(r.outcome == ResultFile::ReadOutcome::Loaded);
  const size_t present = (size - TResultHeader::kSize) / ResultFile::kSampleBytes;
  const int32_t expectedTaken = int32_t(std::min<uint64_t>({r.announced, present, uint64_t(TTestRecord::kMaxSamples)}));
  FUZZ_CHECK(r.taken == expectedTaken && record.sampleCount == r.taken);
  FUZZ_CHECK(r.partial() == (uint32_t(r.taken) != r.announced));
  double forceMax = 0, deformAtMax = 0;
  for (int32_t i = 0; i < r.taken; ++i) {
    const uint8_t* p = data + TResultHeader::kSize + size_t(i) * ResultFile::kSampleBytes;
    FUZZ_CHECK(record.deformUm[i] == qFromLittleEndian<int32_t>(p) &&
               record.forceN[i] == qFromLittleEndian<int32_t>(p + 4) &&
               record.timeMs[i] == qFromLittleEndian<uint32_t>(p + 8));
    if (record.forceN[i] / 1000.0 > forceMax) {
      forceMax = record.forceN[i] / 1000.0;
      deformAtMax = std::max(deformAtMax, record.deformUm[i] / 1000.0);
    }
  }
  FUZZ_CHECK(record.forceMax == forceMax && record.deformAtMax == deformAtMax);

  // Written back from what was read: the texts and values of its header, its record.
  const SpecimenTexts specimen{r.header.sizeText(), r.header.markingText(), r.header.seriesText(), r.header.areaText()};
  const ResultFile::SaveValues values{r.header.dateText(), r.header.lengthScale(), r.header.forceScale(),
                                      int32_t(r.header.areaValue())};
  const QByteArray written = ResultFile::fileBytes(record, specimen, values);
  FUZZ_CHECK(written.size() == TResultHeader::kSize + qsizetype(ResultFile::kSampleBytes) * r.taken);
  const ResultFile::ReadResult back = ResultFile::read(written, *second);
  FUZZ_CHECK(back.outcome == ResultFile::ReadOutcome::Loaded && !back.partial());
  FUZZ_CHECK(back.taken == r.taken && second->sampleCount == r.taken && sameSamples(record, *second, r.taken));
  FUZZ_CHECK(second->forceMax == record.forceMax && second->deformAtMax == record.deformAtMax);
  FUZZ_CHECK(back.header.lengthScale() == r.header.lengthScale() && back.header.forceScale() == r.header.forceScale() &&
             back.header.areaValue() == r.header.areaValue());

  const SpecimenTexts specimenBack{back.header.sizeText(), back.header.markingText(), back.header.seriesText(),
                                   back.header.areaText()};
  const ResultFile::SaveValues valuesBack{back.header.dateText(), back.header.lengthScale(), back.header.forceScale(),
                                          int32_t(back.header.areaValue())};
  FUZZ_CHECK(ResultFile::fileBytes(*second, specimenBack, valuesBack) == written);
  return 0;
}
