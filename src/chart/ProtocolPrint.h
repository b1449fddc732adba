// The loading protocol on paper: the heading above the plot in the chart's title, and the
// page — the chart printed into the protocol's rectangle of a printer's page or of an A4
// landscape PDF at 600 dpi — with, when asked, the table of the test's series on the pages
// after it, in the same job. One implementation for the main window and the command-line
// tool.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "results/Strength.h"

class QPagedPaintDevice;
class QPainter;
class QPrinterInfo;
class QRect;
class TChart;
class TTestRecord;
struct TResultHeader;

// The resolution of every protocol page, the one the page rectangle's fixed widenings are
// meant for.
constexpr int kProtocolDpi = 600;

// The specimen's area in mm² for its strength: the header's area text when it is a whole
// number, otherwise the header's area value (the low 16 bits of the area saved).
int protocolAreaMm2(const TResultHeader& header);

// The protocol's heading of a test: the seven lines of protocolHeading from the header's
// texts and the record's Dmax and Fmax, and the eighth, the account of its strength and
// loading rate against standard.
QStringList protocolHeadingLines(const TResultHeader& header, const TTestRecord& record, StrengthStandard standard);

// Puts lines into the chart's title, shows it and draws the chart at once.
void showProtocolHeading(TChart* chart, const QStringList& lines);

// The series of the printed test: every test of its series text with a strength, oldest
// first, and the statistics of their strengths. Plain values, filled by the caller from the
// results database.
struct SeriesTable {
  struct Row {
    QDateTime testedAt;
    QString marking;
    double fmaxKn = 0;
    double fcMpa = 0;
    QString verdict;       // empty: not judged
    bool outlier = false;  // further from the mean than outlierPercent
    bool current = false;  // the test of the protocol page, printed in bold
  };
  QString series;
  QList<Row> rows;
  double meanFc = 0;  // MPa
  double range = 0;
  double stdDev = 0;
  int outlierPercent = 15;
};

// Draws one page of the series table into page (device pixels of an active painter, its
// device's resolution giving the sizes): the title, the statistics, then the rows from
// firstRow on as far as they fit, and under the last row the note on the marked ones.
// Returns the index of the first row left for the next page (rows.size() when all were
// drawn); at least one row is drawn on every page.
int paintSeriesPage(QPainter* painter, const QRect& page, const SeriesTable& table, int firstRow = 0);

// The chart, its heading already shown, printed into the protocol's rectangle of the
// device's page (its printable area). False with the reason when the job failed.
bool printProtocolPage(TChart* chart, QPagedPaintDevice* device, QString* reason);

// The protocol page and, when series is given, the series table on the pages after it, in
// one job titled with the chart's name. False with the reason when the job failed.
bool printProtocolPages(TChart* chart, QPagedPaintDevice* device, const SeriesTable* series, QString* reason);

// The protocol (with the series pages when series is given) on the printer, landscape at
// 600 dpi; an empty text when it went, otherwise the operator's message.
QString printToPrinter(TChart* chart, const QPrinterInfo& info, const SeriesTable* series = nullptr);

// The protocol as an A4 landscape PDF with creator in its information; an empty text with
// the document in bytes, otherwise the operator's message.
QString printToPdfBytes(TChart* chart, const QString& creator, QByteArray* bytes, const SeriesTable* series = nullptr);

// The same PDF written at path through the checked file writer (its folder made first); an
// empty text when it was written, otherwise the operator's message.
QString printToPdf(TChart* chart, const QString& path, const QString& creator, const SeriesTable* series = nullptr);
