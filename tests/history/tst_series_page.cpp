// The protocol with the table of its series on the pages after it, in one job: as a PDF and
// through a printer (Qt's own PDF output), the series table built from the database's rows.
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "TestUtil.h"
#include "chart/ProtocolPrint.h"
#include "chart/TChart.h"
#include "history/HistoryModel.h"
#include "results/Protocol.h"

namespace {

// Runs an external program, waits up to 30 seconds and returns what it printed on standard output,
// read as UTF-8. A program that is missing or does not finish yields whatever was read so far,
// often nothing.
QString tool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes the count from pdfinfo's "Pages:" line. When that line is absent, for example because
// pdfinfo is not installed or the file is not a PDF, it returns -1, so any comparison with a real
// count fails.
int pageCount(const QString& pdf) {
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("\\nPages:\\s+(\\d+)\\n")).match(tool(QStringLiteral("pdfinfo"), {pdf}));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of one page, each line with its spaces run together.
QStringList pageText(const QString& pdf, int page) {
  // The same number is passed as both first and last page, so pdftotext prints only that page.
  // -layout keeps a table row on one line, "-" sends the text to standard output, and blank lines
  // are dropped.
  const QString n = QString::number(page);
  QStringList lines;
  for (const QString& line : tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), n,
                                                                QStringLiteral("-l"), n, pdf, QStringLiteral("-")})
                                 .split(u'\n'))
    if (!line.simplified().isEmpty()) lines << line.simplified();
  return lines;
}

// A 150 mm cube: Fmax is fc times 22.5 because 22500 mm² at 1 MPa carries 22.5 kN, so fc 40 gives
// 900 kN. The id and the minute past 10:00 follow the minute argument. The checksum over the
// marking's UTF-8 bytes is what seriesTableOf matches to mark the current row.
TestRow cube(const QString& marking, double fc, const QString& verdict, int minute) {
  TestRow r;
  r.id = minute + 1;
  r.testedAt = QDateTime(QDate(2024, 3, 5), QTime(10, minute));
  r.series = QStringLiteral("Серия 12");
  r.marking = marking;
  r.fmaxKn = fc * 22.5;
  r.fcMpa = fc;
  r.verdict = verdict;
  r.checksum = fileChecksum(marking.toUtf8());
  return r;
}

// The database's series "Серия 12": К-3 lies 18.9 % below the mean of 37 MPa.
SeriesResult triple() {
  // К-3 has no verdict, which the series page prints as "без оценки". The mean is (40+41+30)/3 =
  // 37 and the range is 41-30 = 11. The sample σ is sqrt((9+16+49)/2) ≈ 6.08. К-3 deviates
  // (30-37)/37 = -18.9 %, which is beyond 15 %.
  SeriesResult s;
  s.rows = {cube(QStringLiteral("К-1"), 40.0, QStringLiteral("соответствует"), 0),
            cube(QStringLiteral("К-2"), 41.0, QStringLiteral("соответствует"), 10),
            cube(QStringLiteral("К-3"), 30.0, QString(), 20)};
  s.stats = seriesStatistics({40.0, 41.0, 30.0});
  return s;
}

// One straight red series from (0,0) to (100,900) and a protocol heading for К-2, so the first
// page of each print is that specimen's protocol. The object name becomes the print job's document
// name, as longSeriesOnPrinter checks.
struct Chart {
  TChart chart;
  Chart() {
    chart.setObjectName(QStringLiteral("chrtSignTraces"));
    chart.resize(700, 420);
    TPointSeries* s = chart.addSeries(QStringLiteral("srsRed"), Qt::red);
    for (int i = 0; i <= 100; ++i) s->add(i, 9.0 * i, QString(), Qt::red);
    chart.setMinMax(TChart::Bottom, 0, 100);
    chart.setMinMax(TChart::Left, 0, 1000);
    chart.setIncrement(TChart::Bottom, 10);
    chart.setIncrement(TChart::Left, 100);
    showProtocolHeading(&chart, protocolHeading(QStringLiteral("05.03.2024"),
                                                {QStringLiteral("150х150х150"), QStringLiteral("К-2"),
                                                 QStringLiteral("Серия 12"), QStringLiteral("22500")},
                                                1.25, 922.5));
  }
};

}  // namespace

class TestSeriesPage : public QObject {
  Q_OBJECT

 private slots:
  // Without pdftotext every page text would be empty and later comparisons would fail with
  // misleading output; pdfinfo is not checked here.
  void initTestCase() {
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
             "poppler-utils missing: run scripts/install-deps.sh");
  }

  void tableOfTheDatabaseSeries() {
    // The checksum of "К-2" selects the second row as current. Only К-3 is an outlier, since К-1
    // deviates +8.1 % and К-2 +10.8 %.
    const SeriesTable t = seriesTableOf(triple(), fileChecksum("К-2"));
    QCOMPARE(t.series, QStringLiteral("Серия 12"));
    QCOMPARE(t.rows.size(), 3);
    QCOMPARE(t.meanFc, 37.0);
    QCOMPARE(t.range, 11.0);
    QVERIFY(!t.rows[0].outlier && !t.rows[1].outlier && t.rows[2].outlier);
    QVERIFY(!t.rows[0].current && t.rows[1].current && !t.rows[2].current);
  }

  // The protocol page first, then the series: its statistics, each specimen with its
  // deviation, the one beyond 15 % starred, and the note.
  void pdfWithSeriesPage() {
    QTemporaryDir dir;
    Chart c;
    const SeriesTable table = seriesTableOf(triple(), fileChecksum("К-2"));
    const QString pdf = dir.filePath(QStringLiteral("protocol.pdf"));
    // Comparing with an empty string expects printToPdf to report no error text.
    QCOMPARE(printToPdf(&c.chart, pdf, QStringLiteral("test"), &table), QString());
    const QString keep = qEnvironmentVariable("OSTRAK_PNG_DIR");
    if (!keep.isEmpty()) QFile::copy(pdf, keep + QStringLiteral("/protocol-series.pdf"));
    // Page 1 is the protocol and must not carry the series heading. Page 2 is the series table,
    // compared line by line with runs of spaces collapsed.
    QCOMPARE(pageCount(pdf), 2);
    QVERIFY(pageText(pdf, 1).join(u'\n').contains(QStringLiteral("К-2")));
    QVERIFY(!pageText(pdf, 1).join(u'\n').contains(QStringLiteral("Серия образцов")));
    const QStringList expected{
        QStringLiteral("Серия образцов «Серия 12»"),
        QStringLiteral("Образцов: 3 Среднее fc: 37.00 МПа Размах: 11.00 МПа Стандартное отклонение σ: 6.08 МПа"),
        QStringLiteral("№ Дата и время Маркировка Fmax, кН fc, МПа Отклонение, % Вердикт"),
        QStringLiteral("1 05.03.2024 10:00 К-1 900.00 40.00 +8.1 соответствует"),
        QStringLiteral("2 05.03.2024 10:10 К-2 922.50 41.00 +10.8 соответствует"),
        QStringLiteral("3 05.03.2024 10:20 К-3 675.00 30.00 -18.9 * без оценки"),
        QStringLiteral("* отклонение от среднего серии более 15 %")};
    QCOMPARE(pageText(pdf, 2), expected);

    // Without a series: the protocol page alone, as before.
    QCOMPARE(printToPdf(&c.chart, pdf, QStringLiteral("test")), QString());
    // The same file is rewritten without a table, leaving one page.
    QCOMPARE(pageCount(pdf), 1);
  }

  // A series longer than a page goes on over further pages, every specimen once; through a
  // printer the job is the same.
  void longSeriesOnPrinter() {
    QTemporaryDir dir;
    Chart c;
    // Seventy rows one minute apart, all at 40 MPa with a mean of 40, so every deviation is zero
    // and no row is starred; the other statistics keep their defaults.
    SeriesTable table;
    table.series = QStringLiteral("Партия");
    for (int i = 0; i < 70; ++i) {
      SeriesTable::Row r;
      r.testedAt = QDateTime(QDate(2024, 3, 5), QTime(8, 0)).addSecs(60 * i);
      r.marking = QStringLiteral("Куб-%1").arg(i + 1);
      r.fmaxKn = 900;
      r.fcMpa = 40;
      table.rows << r;
    }
    table.meanFc = 40;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("printer.pdf"));
    printer.setOutputFileName(pdf);
    // The printer gets the protocol's resolution and landscape layout before printProtocolPages
    // writes the file through Qt's printer path instead of printToPdf.
    printer.setResolution(kProtocolDpi);
    printer.setPageOrientation(QPageLayout::Landscape);
    QString reason;
    QVERIFY2(printProtocolPages(&c.chart, &printer, &table, &reason), qPrintable(reason));
    QCOMPARE(printer.docName(), QStringLiteral("chrtSignTraces"));
    // At least four pages: the protocol plus the 70 rows over three or more pages. Each series
    // page starts with the heading, marked as a continuation after the first.
    const int pages = pageCount(pdf);
    QVERIFY2(pages >= 4, qPrintable(QString::number(pages)));
    QString series;
    for (int p = 2; p <= pages; ++p) {
      const QStringList text = pageText(pdf, p);
      QCOMPARE(text.first(), p == 2 ? QStringLiteral("Серия образцов «Партия»")
                                    : QStringLiteral("Серия образцов «Партия» (продолжение)"));
      series += text.join(u'\n') + u'\n';
    }
    // The spaces around the marking stop "Куб-1" from matching inside "Куб-10" to "Куб-19", so
    // each count of 1 proves a single appearance across all series pages.
    for (int i = 1; i <= 70; ++i) QCOMPARE(series.count(QStringLiteral(" Куб-%1 ").arg(i)), 1);
    QVERIFY(!series.contains(QStringLiteral("отклонение от среднего")));  // nothing marked, no note
  }
};

QTEST_MAIN(TestSeriesPage)
#include "tst_series_page.moc"
