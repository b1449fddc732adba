// The result file: the writer's bytes field by field, the texts as they fit their fields,
// and the reader against files of every shape it may meet (foreign tags, short headers,
// short files, counts beyond the record, surplus bytes of an older, longer file).
#include <QtEndian>
#include <QtTest>
#include <memory>

#include "results/ResultFile.h"
#include "results/TTestRecord.h"

namespace {

constexpr int kHeader = TResultHeader::kSize;

// A record of n samples whose values tell their index: deformation i µm, force −i·7 N for
// odd i (a specimen's rebound), time 50·i ms.
std::unique_ptr<TTestRecord> recordOf(int32_t n) {
  auto r = std::make_unique<TTestRecord>();
  for (int32_t i = 0; i < n; ++i) {
    r->deformUm[i] = i;
    r->forceN[i] = i % 2 ? -i * 7 : i * 7;
    r->timeMs[i] = uint32_t(i) * 50u;
  }
  r->sampleCount = n;
  return r;
}

SpecimenTexts specimen(const QString& area = QStringLiteral("10000")) {
  return {QStringLiteral("100х100х100"), QStringLiteral("М-7"), QStringLiteral("Серия 12"), area};
}

ResultFile::SaveValues values(int32_t area = 10000) {
  ResultFile::SaveValues v;
  v.dateText = QStringLiteral("05.03.2024");
  v.lengthScale = 50;
  v.forceScale = 2500;
  v.areaValue = area;
  return v;
}

// A header written by hand: a tag, a count, the rest zero.
QByteArray headerBytes(const QByteArray& tag, uint32_t count) {
  QByteArray h(kHeader, '\0');
  h.replace(0, qMin(tag.size(), qsizetype(16)), tag.left(16));
  qToLittleEndian<uint32_t>(count, h.data() + 44);
  return h;
}

QByteArray sampleBytes(int32_t d, int32_t f, uint32_t t) {
  QByteArray s(12, '\0');
  qToLittleEndian<int32_t>(d, s.data());
  qToLittleEndian<int32_t>(f, s.data() + 4);
  qToLittleEndian<uint32_t>(t, s.data() + 8);
  return s;
}

// A record a load must not touch: sentinels everywhere.
std::unique_ptr<TTestRecord> sentinelRecord() {
  auto r = std::make_unique<TTestRecord>();
  for (int32_t i = 0; i < TTestRecord::kEntries; ++i) {
    r->deformUm[i] = r->forceN[i] = -1;
    r->timeMs[i] = 7;
  }
  r->sampleCount = 3;
  r->forceMax = 9.5;
  r->deformAtMax = 1.5;
  return r;
}

bool untouched(const TTestRecord& r) {
  return r.sampleCount == 3 && r.forceMax == 9.5 && r.deformAtMax == 1.5 && r.deformUm[0] == -1 && r.timeMs[0] == 7;
}

template <typename T>
T at(const QByteArray& b, int offset) {
  return qFromLittleEndian<T>(b.constData() + offset);
}

}  // namespace

class TestResultFile : public QObject {
  Q_OBJECT
 private slots:
  // Every field at its offset, the samples after the header, little-endian.
  void writerLayout() {
    auto rec = recordOf(101);
    rec->deformUm[100] = -123456;
    rec->forceN[100] = 2000000;
    rec->timeMs[100] = 4000000000u;
    const QByteArray b = ResultFile::fileBytes(*rec, specimen(), values(10000));
    QCOMPARE(b.size(), 1332);  // 120 + 12 × 101

    QCOMPARE(b.left(16), QByteArray("Q-Ark. file v.2\0", 16));
    QCOMPARE(b.mid(16, 16), QByteArray("05.03.2024").leftJustified(16, '\0'));
    QCOMPARE(at<int16_t>(b, 32), int16_t(50));
    QCOMPARE(at<int16_t>(b, 34), int16_t(2500));
    QCOMPARE(at<uint16_t>(b, 36), uint16_t(10000));
    QCOMPARE(b.mid(38, 6), QByteArray(6, '\0'));
    QCOMPARE(at<uint32_t>(b, 44), 101u);
    // Windows-1251: "100х100х100" with the Cyrillic х (0xF5).
    QCOMPARE(b.mid(48, 17), QByteArray("100\xF5"
                                       "100\xF5"
                                       "100")
                                .leftJustified(17, '\0'));
    QCOMPARE(b.mid(65, 17), QByteArray("\xCC-7").leftJustified(17, '\0'));
    QCOMPARE(b.mid(82, 16), QByteArray(16, '\0'));
    QCOMPARE(b.mid(98, 17), QByteArray("\xD1\xE5\xF0\xE8\xFF 12").leftJustified(17, '\0'));
    QCOMPARE(b.mid(115, 5), QByteArray("10000"));

    QCOMPARE(b.mid(kHeader, 12), sampleBytes(0, 0, 0));
    QCOMPARE(b.mid(kHeader + 12, 12), sampleBytes(1, -7, 50));
    QCOMPARE(b.mid(kHeader + 12 * 100, 12), sampleBytes(-123456, 2000000, 4000000000u));

    // The header image holds what the file starts with.
    const TResultHeader h = ResultFile::buildHeader(specimen(), values(10000), 101);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(h.bytes.data()), kHeader), b.left(kHeader));
  }

  // Written, read back: the header's fields and every sample, the working entry not written.
  void roundTrip_data() {
    QTest::addColumn<int>("samples");
    QTest::newRow("none") << 0;
    QTest::newRow("101") << 101;
    QTest::newRow("full record") << int(TTestRecord::kMaxSamples);
  }
  void roundTrip() {
    QFETCH(int, samples);
    auto rec = recordOf(samples);
    rec->deformUm[samples] = 999;  // the working entry
    const QByteArray b = ResultFile::fileBytes(*rec, specimen(), values());
    QCOMPARE(b.size(), kHeader + 12 * samples);

    auto back = sentinelRecord();
    const ResultFile::ReadResult r = ResultFile::read(b, *back);
    QCOMPARE(r.outcome, ResultFile::ReadOutcome::Loaded);
    QVERIFY(!r.partial());
    QCOMPARE(r.taken, samples);
    QCOMPARE(back->sampleCount, samples);
    for (int i = 0; i < samples; ++i) {
      if (back->deformUm[i] != rec->deformUm[i] || back->forceN[i] != rec->forceN[i] ||
          back->timeMs[i] != rec->timeMs[i])
        QFAIL(qPrintable(QStringLiteral("sample %1 differs").arg(i)));
    }
    QCOMPARE(r.header.dateText(), QStringLiteral("05.03.2024"));
    QCOMPARE(r.header.sizeText(), QStringLiteral("100х100х100"));
    QCOMPARE(r.header.markingText(), QStringLiteral("М-7"));
    QCOMPARE(r.header.seriesText(), QStringLiteral("Серия 12"));
    QCOMPARE(r.header.areaText(), QStringLiteral("10000"));
    QCOMPARE(r.header.lengthScale(), int16_t(50));
    QCOMPARE(r.header.forceScale(), int16_t(2500));
    QCOMPARE(r.header.sampleCount(), uint32_t(samples));
  }

  // The area as typed and as a 16-bit value: an empty text leaves the value to show, 70000
  // keeps its text and stores its low 16 bits.
  void area_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("storedValue");
    QTest::addColumn<QString>("textBack");
    QTest::newRow("empty text") << QString() << 1500 << QByteArray(5, '\0') << 1500 << QString();
    QTest::newRow("12345") << QStringLiteral("12345") << 12345 << QByteArray("12345") << 12345
                           << QStringLiteral("12345");
    QTest::newRow("70000 -> 4464") << QStringLiteral("70000") << 70000 << QByteArray("70000") << 4464
                                   << QStringLiteral("70000");
    QTest::newRow("short text, zero-terminated")
        << QStringLiteral("900") << 900 << QByteArray("900\0\0", 5) << 900 << QStringLiteral("900");
    QTest::newRow("too long: cut to the field")
        << QStringLiteral("123456") << 123456 << QByteArray("12345") << (123456 & 0xFFFF) << QStringLiteral("12345");
  }
  void area() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(QByteArray, field);
    QFETCH(int, storedValue);
    QFETCH(QString, textBack);
    const QByteArray b = ResultFile::fileBytes(*recordOf(0), specimen(text), values(value));
    QCOMPARE(b.size(), kHeader);
    QCOMPARE(b.mid(115, 5), field);
    QCOMPARE(int(at<uint16_t>(b, 36)), storedValue);
    auto rec = sentinelRecord();
    const ResultFile::ReadResult r = ResultFile::read(b, *rec);
    QCOMPARE(r.header.areaText(), textBack);
    QCOMPARE(int(r.header.areaValue()), storedValue);
  }

  // A text never overruns its field: cut so that its zero fits; a character Windows-1251
  // lacks becomes '?'; the fields next to it keep theirs.
  void texts_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("marking");
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("sizeBack");
    QTest::addColumn<QString>("markingBack");
    QTest::addColumn<QString>("seriesBack");
    const QString twenty = QStringLiteral("Образец №1234567890");  // 19 characters, № is in the code page
    QTest::newRow("too long") << twenty << twenty << twenty + "X" << twenty.left(16) << twenty.left(16)
                              << twenty.left(16);
    QTest::newRow("exactly 16") << QStringLiteral("0123456789abcdef") << QStringLiteral("М") << QString()
                                << QStringLiteral("0123456789abcdef") << QStringLiteral("М") << QString();
    QTest::newRow("lacking characters") << QStringLiteral("10×10 мм²") << QStringLiteral("中-1")
                                        << QStringLiteral("€ \U0001F600 ok") << QStringLiteral("10?10 мм?")
                                        << QStringLiteral("?-1") << QStringLiteral("€ ? ok");
  }
  void texts() {
    QFETCH(QString, size);
    QFETCH(QString, marking);
    QFETCH(QString, series);
    QFETCH(QString, sizeBack);
    QFETCH(QString, markingBack);
    QFETCH(QString, seriesBack);
    const TResultHeader h = ResultFile::buildHeader({size, marking, series, QStringLiteral("77")}, values(77), 0);
    QCOMPARE(h.sizeText(), sizeBack);
    QCOMPARE(h.markingText(), markingBack);
    QCOMPARE(h.seriesText(), seriesBack);
    QCOMPARE(h.areaText(), QStringLiteral("77"));
    for (int zeroAt : {64, 81, 114}) QCOMPARE(h.bytes[zeroAt], uint8_t(0));  // the last byte of each field
    QCOMPARE(h.bytes[82], uint8_t(0));                                       // the spare text stays empty
  }

  // A text field without its zero is read up to its field's end, never into the next.
  void textWithoutZero() {
    QByteArray b = headerBytes("Q-Ark. file v.2", 0);
    b.replace(16, 16, QByteArray(16, 'D'));
    b.replace(48, 17, QByteArray(17, 'S'));
    b.replace(65, 17, QByteArray(17, 'M'));
    b.replace(82, 16, QByteArray(16, 'x'));
    b.replace(98, 17, QByteArray(17, 'R'));
    b.replace(115, 5, "12345");
    auto rec = sentinelRecord();
    const TResultHeader h = ResultFile::read(b, *rec).header;
    QCOMPARE(h.dateText(), QString(16, 'D'));
    QCOMPARE(h.sizeText(), QString(17, 'S'));
    QCOMPARE(h.markingText(), QString(17, 'M'));
    QCOMPARE(h.seriesText(), QString(17, 'R'));
    QCOMPARE(h.areaText(), QStringLiteral("12345"));
  }

  // Only byte 14 of the tag is judged; a header too short to hold one is not a header.
  void tagAndHeader_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("outcome");
    const QByteArray sample = sampleBytes(1000, 5000, 50);
    QTest::newRow("our tag") << headerBytes("Q-Ark. file v.2", 1) + sample << int(ResultFile::ReadOutcome::Loaded);
    QTest::newRow("any tag with 2 at byte 14")
        << headerBytes("something else2!", 1) + sample << int(ResultFile::ReadOutcome::Loaded);
    QTest::newRow("version 1") << headerBytes("Q-Ark. file v.1", 1) + sample
                               << int(ResultFile::ReadOutcome::WrongFormat);
    QTest::newRow("2 one byte off") << headerBytes("Q-Ark. file v2", 1) + sample
                                    << int(ResultFile::ReadOutcome::WrongFormat);
    QTest::newRow("empty file") << QByteArray() << int(ResultFile::ReadOutcome::ShortHeader);
    QTest::newRow("119 bytes") << headerBytes("Q-Ark. file v.2", 0).left(119)
                               << int(ResultFile::ReadOutcome::ShortHeader);
  }
  void tagAndHeader() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, outcome);
    auto rec = sentinelRecord();
    const ResultFile::ReadResult r = ResultFile::read(bytes, *rec);
    QCOMPARE(int(r.outcome), outcome);
    if (r.outcome == ResultFile::ReadOutcome::Loaded) {
      QCOMPARE(rec->sampleCount, 1);
      QCOMPARE(rec->forceN[0], 5000);
      QCOMPARE(rec->forceMax, 5.0);
      return;
    }
    QVERIFY(untouched(*rec));
    if (r.outcome == ResultFile::ReadOutcome::WrongFormat)  // the header is read all the same
      QCOMPARE(QByteArray(reinterpret_cast<const char*>(r.header.bytes.data()), kHeader), bytes.left(kHeader));
    else
      QVERIFY(r.header.bytes == TResultHeader().bytes);
  }

  // The samples a file holds against those it announces: every whole sample present is
  // taken, never more than announced, never more than the record holds.
  void sampleCounts_data() {
    QTest::addColumn<uint>("announced");
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("stray");  // bytes of a sample cut short at the end
    QTest::addColumn<int>("taken");
    QTest::newRow("as announced") << 200u << 200 << 0 << 200;
    QTest::newRow("short file") << 200u << 150 << 7 << 150;
    QTest::newRow("no samples at all") << 200u << 0 << 11 << 0;
    QTest::newRow("surplus of a longer old file") << 120u << 300 << 5 << 120;
    QTest::newRow("count above the record, all present")
        << 40000u << int(TTestRecord::kMaxSamples) + 10 << 0 << int(TTestRecord::kMaxSamples);
    QTest::newRow("count above the record, few present") << 40000u << 10 << 0 << 10;
    QTest::newRow("count of 0xFFFFFFFF") << 0xFFFFFFFFu << 3 << 0 << 3;
  }
  void sampleCounts() {
    QFETCH(uint, announced);
    QFETCH(int, present);
    QFETCH(int, stray);
    QFETCH(int, taken);
    QByteArray b = headerBytes("Q-Ark. file v.2", announced);
    for (int i = 0; i < present; ++i) b += sampleBytes(i, 10 * i, 50u * uint32_t(i));
    b += QByteArray(stray, '\x7F');
    auto rec = sentinelRecord();
    const ResultFile::ReadResult r = ResultFile::read(b, *rec);
    QCOMPARE(r.outcome, ResultFile::ReadOutcome::Loaded);
    QCOMPARE(r.announced, uint32_t(announced));
    QCOMPARE(r.taken, taken);
    QCOMPARE(r.partial(), uint32_t(taken) != announced);
    QCOMPARE(rec->sampleCount, taken);
    if (taken > 0) {
      QCOMPARE(rec->deformUm[taken - 1], taken - 1);
      QCOMPARE(rec->timeMs[taken - 1], 50u * uint32_t(taken - 1));
    }
    QCOMPARE(rec->deformUm[taken], -1);  // nothing beyond the samples taken
    QCOMPARE(rec->forceMax, taken > 1 ? (taken - 1) * 10 / 1000.0 : 0.0);
  }

  // Fmax and Dmax from the samples by the rule of recording: Dmax moves only with a sample
  // that raises Fmax, and the file's whole newtons are what Fmax shows.
  void maxima_data() {
    QTest::addColumn<QList<int>>("samples");  // deformation µm, force N, ...
    QTest::addColumn<double>("forceMax");
    QTest::addColumn<double>("deformAtMax");
    QTest::newRow("Dmax at the force maximum")
        << QList<int>{0, 0, 1000, 50000, 3000, 40000, 2000, 60000, 5000, 60000, 1500, 70000} << 70.0 << 2.0;
    QTest::newRow("only negative forces") << QList<int>{500, -1000, 900, -10} << 0.0 << 0.0;
    QTest::newRow("152.3456 kN recorded as whole newtons") << QList<int>{0, 0, 2500, 152345} << 152.345 << 2.5;
  }
  void maxima() {
    QFETCH(QList<int>, samples);
    QFETCH(double, forceMax);
    QFETCH(double, deformAtMax);
    QByteArray b = headerBytes("Q-Ark. file v.2", uint32_t(samples.size() / 2));
    for (qsizetype i = 0; i + 1 < samples.size(); i += 2) b += sampleBytes(samples[i], samples[i + 1], uint32_t(i));
    auto rec = sentinelRecord();
    ResultFile::read(b, *rec);
    QCOMPARE(rec->forceMax, forceMax);
    QCOMPARE(rec->deformAtMax, deformAtMax);
  }

  // A force mean of 152.3456 kN, recorded, saved and loaded: 152.345 (whole newtons), and
  // Dmax where the force peaked, not the deformation reached after it.
  void recordedForceShownInWholeNewtons() {
    auto rec = std::make_unique<TTestRecord>();
    rec->resetForRecording();
    for (uint32_t t = 50; t < 5000; t += 50) rec->recordFrame(100.0 * t / 5000, t / 50000.0, t, true);
    rec->recordFrame(152.3456, 0.1, 5000, true);
    for (uint32_t t = 5050; t <= 6000; t += 50) rec->recordFrame(20.0, t / 50000.0, t, true);
    QCOMPARE(rec->forceMax, 152.3456);
    const QByteArray b = ResultFile::fileBytes(*rec, specimen(), values());
    auto back = std::make_unique<TTestRecord>();
    ResultFile::read(b, *back);
    QCOMPARE(back->sampleCount, rec->sampleCount);
    QCOMPARE(QString::asprintf("%7.3f", back->forceMax), QStringLiteral("152.345"));
    QCOMPARE(back->deformAtMax, 0.1);
  }
};

QTEST_MAIN(TestResultFile)
#include "tst_results_file.moc"
