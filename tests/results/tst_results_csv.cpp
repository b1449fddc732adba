// The CSV export: its file name, its lines and the file of a record.
#include <QtTest>
#include <limits>
#include <memory>

#include "results/CsvExport.h"
#include "results/TTestRecord.h"

namespace {

// The column titles and their spacing, with fields separated by ';' and ended by a bare line feed.
const QByteArray kHeader = "   t, milliSecond   ; D, microMeter  ;    F, Nuton    \n";

QDateTime at(int year, int month, int day, int hour, int minute, int second) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

}  // namespace

class TstResultsCsv : public QObject {
  Q_OBJECT
 private slots:
  void fileName_data();
  void fileName();
  void header();
  void sampleLine_data();
  void sampleLine();
  void fileOfRecord();
};

void TstResultsCsv::fileName_data() {
  QTest::addColumn<QDateTime>("moment");
  QTest::addColumn<QString>("series");
  QTest::addColumn<QString>("marking");
  QTest::addColumn<QString>("name");  // empty: no name, nothing may be written

  // The seconds are 59 so that the expected name (…_1405_…) shows they are dropped, not rounded.
  const QDateTime example = at(2026, 3, 7, 14, 5, 59);
  QTest::newRow("series, marking in Cyrillic; seconds dropped")
      << example << QStringLiteral("С1-1-1") << QStringLiteral("А-7")
      << QStringLiteral("2026-03-07_1405_С1-1-1_А-7.csv");
  QTest::newRow("empty texts") << at(2026, 12, 31, 23, 59, 0) << QString() << QString()
                               << QStringLiteral("2026-12-31_2359__.csv");
  QTest::newRow("midnight, padded") << at(2027, 1, 2, 0, 0, 0) << QStringLiteral("S") << QStringLiteral("1")
                                    << QStringLiteral("2027-01-02_0000_S_1.csv");
  QTest::newRow("spaces, dots, dashes kept") << example << QStringLiteral("серия 2.1") << QStringLiteral(".. -")
                                             << QStringLiteral("2026-03-07_1405_серия 2.1_.. -.csv");

  // What a file name on Windows cannot hold, in either text.
  const QString forbidden = QStringLiteral("\\/:*?\"<>|\t\n\r") + QChar(0) + QChar(0x1F) + QChar(0x7F);
  // Each character yields two rows expecting no name: once in the series and once in the marking.
  for (QChar c : forbidden) {
    const QString text = QStringLiteral("С1") + c + QStringLiteral("1");
    // The row name uses the unpadded hex code, so tab becomes "9" and no control character enters
    // a test name.
    const QByteArray code = QByteArray::number(c.unicode(), 16);
    QTest::newRow(("series with U+" + code).constData()) << example << text << QStringLiteral("А-7") << QString();
    QTest::newRow(("marking with U+" + code).constData()) << example << QStringLiteral("С1") << text << QString();
  }
}

void TstResultsCsv::fileName() {
  QFETCH(QDateTime, moment);
  QFETCH(QString, series);
  QFETCH(QString, marking);
  QFETCH(QString, name);
  QCOMPARE(CsvExport::fileName(moment, series, marking), name);
  // fitsFileName must agree with fileName: the name is empty exactly when either text fails.
  QCOMPARE(CsvExport::fitsFileName(series) && CsvExport::fitsFileName(marking), !name.isEmpty());
}

void TstResultsCsv::header() {
  // Titles with their own spaces: 3 and 3, 1 and 2, 4 and 4.
  QCOMPARE(CsvExport::headerLine(), kHeader);
}

void TstResultsCsv::sampleLine_data() {
  QTest::addColumn<uint>("timeMs");
  QTest::addColumn<int>("deformUm");
  QTest::addColumn<int>("forceN");
  QTest::addColumn<QByteArray>("line");

  // Each field is right-aligned to six characters.
  QTest::newRow("origin sample") << 0u << 0 << 0 << QByteArray("     0;     0;     0\n");
  QTest::newRow("right-aligned in six") << 1234u << 567 << 98765 << QByteArray("  1234;   567; 98765\n");
  QTest::newRow("six wide exactly") << 999999u << -99999 << 100000 << QByteArray("999999;-99999;100000\n");
  // A value wider than six is written in full, making the line longer instead of cutting it.
  QTest::newRow("force of seven digits in full") << 0u << 0 << 1234567 << QByteArray("     0;     0;1234567\n");
  QTest::newRow("negative deformation and force") << 50u << -12 << -3456 << QByteArray("    50;   -12; -3456\n");
  // Time is unsigned, so its maximum prints as 4294967295, and the int32 minimum keeps its sign.
  QTest::newRow("extremes: time unsigned, nothing cut")
      << std::numeric_limits<uint32_t>::max() << std::numeric_limits<int32_t>::min()
      << std::numeric_limits<int32_t>::max() << QByteArray("4294967295;-2147483648;2147483647\n");
}

void TstResultsCsv::sampleLine() {
  QFETCH(uint, timeMs);
  QFETCH(int, deformUm);
  QFETCH(int, forceN);
  QFETCH(QByteArray, line);
  QCOMPARE(CsvExport::sampleLine(timeMs, deformUm, forceN), line);
}

void TstResultsCsv::fileOfRecord() {
  auto r = std::make_unique<TTestRecord>();
  // Four entries are filled, but only the first three are counted below.
  const struct {
    uint32_t t;
    int32_t d, f;
  } entries[] = {{0, 0, 0}, {50, 12, 1500}, {100, -3, 123456}, {150, 99, 777}};
  for (int i = 0; i < 4; ++i) {
    r->timeMs[i] = entries[i].t;
    r->deformUm[i] = entries[i].d;
    r->forceN[i] = entries[i].f;
  }

  // The committed samples in the order time, deformation, force; the working entry
  // (entry 3) is not written.
  r->sampleCount = 3;
  QCOMPARE(CsvExport::fileBytes(*r), kHeader +
                                         "     0;     0;     0\n"
                                         "    50;    12;  1500\n"
                                         "   100;    -3;123456\n");
  // With no samples the file is the header alone.
  r->sampleCount = 0;
  QCOMPARE(CsvExport::fileBytes(*r), kHeader);

  // A full record: one line a sample, line feeds alone, single-byte text.
  r->sampleCount = TTestRecord::kMaxSamples;
  // The loop fills kEntries slots, the working entry included, although only kMaxSamples are
  // counted.
  for (int i = 0; i < TTestRecord::kEntries; ++i) {
    r->timeMs[i] = uint32_t(i) * 110;
    r->deformUm[i] = i / 4;
    r->forceN[i] = i * 76;
  }
  const QByteArray bytes = CsvExport::fileBytes(*r);
  // One line per sample plus the header line.
  QCOMPARE(bytes.count('\n'), TTestRecord::kMaxSamples + 1);
  QVERIFY(!bytes.contains('\r'));
  // Where char is signed, this rejects zero bytes and any byte above 127.
  QVERIFY(std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > 0; }));
  QVERIFY(bytes.startsWith(kHeader + "     0;     0;     0\n   110;     0;    76\n"));
  // The last committed line is index 32766: 32766 × 110 = 3604260, 32766 / 4 = 8191 and 32766 × 76
  // = 2490216.
  QVERIFY(bytes.endsWith("\n3604260;  8191;2490216\n"));
}

QTEST_MAIN(TstResultsCsv)
#include "tst_results_csv.moc"
