/*
 * Builds and prints the loading protocol. The heading lines are made from the result header and
 * record, then put into the chart's title. printProtocolPages paints the chart on the first page
 * of one job and, when given a series table, paints it on following pages through paintSeriesPage
 * until every row is drawn. The printer and PDF entry points wrap that job and turn its failure
 * reason into an operator's message. The PDF path first renders into memory and only then writes
 * the file.
 */
#include "chart/ProtocolPrint.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cmath>

#include "chart/TChart.h"
#include "platform/SafeFile.h"
#include "results/Protocol.h"
#include "results/ResultFile.h"
#include "results/TTestRecord.h"

// A trimmed whole number such as " 150 " gives 150. A text such as "150.5" fails toInt, so the
// area value is used, truncated toward zero.
int protocolAreaMm2(const TResultHeader& header) {
  bool whole = false;
  const int fromText = header.areaText().trimmed().toInt(&whole);
  return whole ? fromText : int(header.areaValue());
}

QStringList protocolHeadingLines(const TResultHeader& header, const TTestRecord& record, StrengthStandard standard) {
  const SpecimenTexts specimen{header.sizeText(), header.markingText(), header.seriesText(), header.areaText()};
  QStringList lines = protocolHeading(header.dateText(), specimen, record.deformAtMax, record.forceMax);
  // Strength uses the same area that protocolAreaMm2 chose, so the printed area and the computed
  // strength agree.
  const StrengthResult strength =
      evaluateStrength(record.timeMs, record.forceN, record.sampleCount, protocolAreaMm2(header), standard);
  lines << protocolResultLine(strengthReport(strength, standard));
  return lines;
}

void showProtocolHeading(TChart* chart, const QStringList& lines) {
  chart->clearTitle();
  for (const QString& line : lines) chart->addTitleLine(line);
  chart->setTitleVisible(true);
  chart->replotNow();
}

namespace {

// The series page's columns: title, share of the table's width, figures aligned right.
struct SeriesColumn {
  const char16_t* title;
  double share;
  bool figure;
};
constexpr SeriesColumn kSeriesColumns[] = {
    {u"№", 0.05, true},       {u"Дата и время", 0.17, false}, {u"Маркировка", 0.24, false}, {u"Fmax, кН", 0.11, true},
    {u"fc, МПа", 0.11, true}, {u"Отклонение, %", 0.14, true}, {u"Вердикт", 0.18, false},
};

QString figure(double value) { return QString::number(value, 'f', 2); }

// How far fc lies from the mean, in per cent of it, signed: "+3.1", "-21.8".
QString deviationText(double fc, double mean) {
  // A zero mean would divide by zero, so the cell stays empty.
  if (mean == 0) return QString();
  const double percent = (fc - mean) * 100.0 / mean;
  const QString digits = QString::number(std::abs(percent), 'f', 1);
  // Example: fc 39 against a mean of 50 gives -22.0. A deviation that rounds to 0.0 gets no sign,
  // so -0.04 prints as "0.0".
  return digits == QStringLiteral("0.0") ? digits : (percent < 0 ? u'-' : u'+') + digits;
}

QFont pageFont(double points, bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

QStringList seriesCells(const SeriesTable& table, int index) {
  // Rows are numbered from 1 in the first cell. An outlier gets " *" after its deviation to match
  // the note under the table.
  const SeriesTable::Row& r = table.rows[index];
  QString deviation = deviationText(r.fcMpa, table.meanFc);
  if (r.outlier) deviation += QStringLiteral(" *");
  return {QString::number(index + 1),
          r.testedAt.toString(QStringLiteral("dd.MM.yyyy hh:mm")),
          r.marking,
          figure(r.fmaxKn),
          figure(r.fcMpa),
          deviation,
          r.verdict.isEmpty() ? QStringLiteral("без оценки") : r.verdict};
}

}  // namespace

int paintSeriesPage(QPainter* painter, const QRect& page, const SeriesTable& table, int firstRow) {
  const int rowCount = int(table.rows.size());
  // Returning rowCount tells a paging caller that nothing is left, so its loop ends on an inactive
  // painter.
  if (!painter || !painter->isActive()) return rowCount;
  QPaintDevice* device = painter->device();
  // Device pixels per millimetre; at 600 dpi one mm is about 23.6 px. The margins are 20 mm at the
  // sides and 15 mm at top and bottom.
  const double mm = device->logicalDpiX() / 25.4;
  const QRectF area = QRectF(page).adjusted(20 * mm, 15 * mm, -20 * mm, -15 * mm);
  const QFont titleFont = pageFont(14, true), textFont = pageFont(11, false);
  const QFont headFont = pageFont(10, true), cellFont = pageFont(10, false), currentFont = pageFont(10, true);
  const QFontMetricsF titleMetrics(titleFont, device), textMetrics(textFont, device), cellMetrics(cellFont, device);

  painter->save();
  // The grid pen is 0.2 mm wide but never thinner than one device pixel.
  painter->setPen(QPen(Qt::black, std::max(1.0, 0.2 * mm)));
  painter->setBrush(Qt::NoBrush);
  double y = area.top();
  auto line = [&](const QString& text, const QFont& font, const QFontMetricsF& metrics) {
    painter->setFont(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, area.width());
    painter->drawText(QRectF(area.left(), y, area.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    y += metrics.height() * 1.5;
  };
  QString title = QStringLiteral("Серия образцов «%1»").arg(table.series);
  if (firstRow > 0) title += QStringLiteral(" (продолжение)");
  line(title, titleFont, titleMetrics);
  // The statistics cover the whole series, so only the first page shows them; later pages carry
  // "(продолжение)" in the title instead.
  if (firstRow == 0)
    line(QStringLiteral("Образцов: %1    Среднее fc: %2 МПа    Размах: %3 МПа    Стандартное отклонение σ: %4 МПа")
             .arg(rowCount)
             .arg(figure(table.meanFc), figure(table.range), figure(table.stdDev)),
         textFont, textMetrics);
  y += textMetrics.height() * 0.5;

  // The columns' left edges, the last one the table's right edge.
  QList<double> edges{area.left()};
  // Seven shares summing to 1.00 give eight edges, the last at the area's right side.
  for (const SeriesColumn& c : kSeriesColumns) edges << edges.last() + c.share * area.width();
  const double rowHeight = cellMetrics.height() * 1.8, pad = 2 * mm;
  const double noteHeight = textMetrics.height() * 2;
  auto drawRow = [&](const QStringList& cells, const QFont& font, const QFontMetricsF& metrics) {
    painter->setFont(font);
    for (int c = 0; c < cells.size(); ++c) {
      const QRectF cell(edges[c] + pad, y, edges[c + 1] - edges[c] - 2 * pad, rowHeight);
      const Qt::Alignment align = (kSeriesColumns[c].figure ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
      painter->drawText(cell, align, metrics.elidedText(cells[c], Qt::ElideRight, cell.width()));
    }
    y += rowHeight;
    painter->drawLine(QPointF(edges.first(), y), QPointF(edges.last(), y));
  };

  const double tableTop = y;
  painter->fillRect(QRectF(edges.first(), y, area.width(), rowHeight), QColor(230, 230, 230));
  painter->drawLine(QPointF(edges.first(), y), QPointF(edges.last(), y));
  QStringList heads;
  for (const SeriesColumn& c : kSeriesColumns) heads << QString::fromUtf16(c.title);
  drawRow(heads, headFont, QFontMetricsF(headFont, device));

  int next = firstRow;
  // The first row of a page is drawn even when it overflows, so each call advances and the
  // caller's page loop ends. Later rows go on only while a row plus room for the closing note
  // still fits above the bottom margin.
  while (next < rowCount && (next == firstRow || y + rowHeight + noteHeight <= area.bottom())) {
    const SeriesTable::Row& r = table.rows[next];
    const QPen gridPen = painter->pen();
    if (r.outlier) painter->setPen(QPen(QColor(200, 0, 0), gridPen.widthF()));
    const QFont& font = r.current ? currentFont : cellFont;
    drawRow(seriesCells(table, next), font, QFontMetricsF(font, device));
    painter->setPen(gridPen);
    // drawRow drew the row's bottom line in the outlier's red pen, so it is drawn again in the
    // grid pen.
    painter->drawLine(QPointF(edges.first(), y), QPointF(edges.last(), y));  // the grid in black
    ++next;
  }
  // Vertical rules are drawn last, when the table's full height on this page is known.
  for (double x : edges) painter->drawLine(QPointF(x, tableTop), QPointF(x, y));

  const bool marked =
      std::any_of(table.rows.begin(), table.rows.end(), [](const SeriesTable::Row& r) { return r.outlier; });
  // The note appears once, under the very last row, and only when some row of the whole table is
  // marked.
  if (next == rowCount && marked) {
    y += textMetrics.height() * 0.5;
    line(QStringLiteral("* отклонение от среднего серии более %1 %").arg(table.outlierPercent), textFont, textMetrics);
  }
  painter->restore();
  return next;
}

bool printProtocolPage(TChart* chart, QPagedPaintDevice* device, QString* reason) {
  return printProtocolPages(chart, device, nullptr, reason);
}

bool printProtocolPages(TChart* chart, QPagedPaintDevice* device, const SeriesTable* series, QString* reason) {
  // The resolution is set before either path, so the plain and the series jobs lay the chart out
  // alike.
  chart->setPrintResolution(kProtocolPrintResolution);
  if (!series) {
    if (!device) return chart->print(device, QRect(), reason);
    return chart->print(device, protocolPrintRect(QSizeF(device->width(), device->height())).toRect(), reason);
  }
  auto fail = [reason](const QString& text) {
    if (reason) *reason = text;
    return false;
  };
  // With a series, the job is run here on the device, so a missing device is reported rather than
  // passed on.
  if (!device) return fail(QStringLiteral("нет устройства печати"));
  // The same job as TChart::print() makes of the protocol page alone, then the series pages.
  auto* printer = dynamic_cast<QPrinter*>(device);
  if (printer)
    printer->setDocName(chart->objectName());
  else if (auto* pdf = dynamic_cast<QPdfWriter*>(device))
    pdf->setTitle(chart->objectName());
  QCPPainter painter;
  if (!painter.begin(device)) return fail(QStringLiteral("печать не начинается"));
  // The three modes are set before the chart is painted.
  painter.setMode(QCPPainter::pmVectorized);
  painter.setMode(QCPPainter::pmNoCaching);
  painter.setMode(QCPPainter::pmNonCosmetic);
  const QRect page(0, 0, device->width(), device->height());
  chart->paintLaidOut(&painter, protocolPrintRect(QSizeF(page.size())).toRect(), chart->printLayoutSize());
  auto printerFailed = [printer] { return printer && printer->printerState() == QPrinter::Error; };
  int next = 0;
  // Each series page starts with newPage, after the chart page. Because the loop runs at least
  // once, an empty series still gets a page with its title and column heads.
  do {
    if (printerFailed() || !device->newPage()) {
      if (printer) printer->abort();
      painter.end();
      return fail(QStringLiteral("принтер сообщил об ошибке"));
    }
    next = paintSeriesPage(&painter, page, *series, next);
  } while (next < series->rows.size());
  // After an error the job is aborted before the painter ends.
  if (printerFailed()) {
    printer->abort();
    painter.end();
    return fail(QStringLiteral("принтер сообщил об ошибке"));
  }
  // A failed end of painting counts as a failed job as well.
  if (!painter.end() || printerFailed()) return fail(QStringLiteral("принтер сообщил об ошибке"));
  return true;
}

QString printToPrinter(TChart* chart, const QPrinterInfo& info, const SeriesTable* series) {
  QPrinter printer(info, QPrinter::HighResolution);
  // The printer is made at high resolution and then fixed at kProtocolDpi, the resolution the page
  // rectangle's widenings assume.
  printer.setResolution(kProtocolDpi);
  printer.setPageOrientation(QPageLayout::Landscape);
  QString reason;
  if (printProtocolPages(chart, &printer, series, &reason)) return QString();
  return QStringLiteral("Не удалось напечатать протокол на принтере \"%1\": %2.").arg(info.printerName(), reason);
}

QString printToPdfBytes(TChart* chart, const QString& creator, QByteArray* bytes, const SeriesTable* series) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QString reason;
  {
    QPdfWriter pdf(&buffer);
    pdf.setResolution(kProtocolDpi);
    // Zero margins make the page rectangle the whole A4 landscape sheet.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    pdf.setCreator(creator);
    if (!printProtocolPages(chart, &pdf, series, &reason))
      return QStringLiteral("Не удалось подготовить протокол: %1.").arg(reason);
  }
  *bytes = buffer.data();
  return QString();
}

QString printToPdf(TChart* chart, const QString& path, const QString& creator, const SeriesTable* series) {
  QByteArray bytes;
  const QString failure = printToPdfBytes(chart, creator, &bytes, series);
  if (!failure.isEmpty()) return failure;
  // The folder's creation is not checked here; if it fails, writeFileSafely fails and reports the
  // reason.
  QDir().mkpath(QFileInfo(path).absolutePath());  // a failure shows in the write
  QString reason;
  if (!platform::writeFileSafely(path, bytes, &reason))
    return QStringLiteral("Не удалось записать протокол в файл %1: %2.")
        .arg(QDir::toNativeSeparators(path), platform::fileErrorText(reason));
  return QString();
}
