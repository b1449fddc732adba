#include "chart/ProtocolPrint.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include "chart/TChart.h"
#include "platform/SafeFile.h"
#include "results/Protocol.h"
#include "results/ResultFile.h"
#include "results/TTestRecord.h"

int protocolAreaMm2(const TResultHeader& header) {
  bool whole = false;
  const int fromText = header.areaText().trimmed().toInt(&whole);
  return whole ? fromText : int(header.areaValue());
}

QStringList protocolHeadingLines(const TResultHeader& header, const TTestRecord& record, StrengthStandard standard) {
  const SpecimenTexts specimen{header.sizeText(), header.markingText(), header.seriesText(), header.areaText()};
  QStringList lines = protocolHeading(header.dateText(), specimen, record.deformAtMax, record.forceMax);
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

bool printProtocolPage(TChart* chart, QPagedPaintDevice* device, QString* reason) {
  const QRect rect = protocolPrintRect(QSizeF(device->width(), device->height())).toRect();
  chart->setPrintResolution(kProtocolPrintResolution);
  return chart->print(device, rect, reason);
}

QString printToPrinter(TChart* chart, const QPrinterInfo& info) {
  QPrinter printer(info, QPrinter::HighResolution);
  printer.setResolution(kProtocolDpi);
  printer.setPageOrientation(QPageLayout::Landscape);
  QString reason;
  if (printProtocolPage(chart, &printer, &reason)) return QString();
  return QStringLiteral("Не удалось напечатать протокол на принтере \"%1\": %2.").arg(info.printerName(), reason);
}

QString printToPdfBytes(TChart* chart, const QString& creator, QByteArray* bytes) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QString reason;
  {
    QPdfWriter pdf(&buffer);
    pdf.setResolution(kProtocolDpi);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    pdf.setCreator(creator);
    if (!printProtocolPage(chart, &pdf, &reason))
      return QStringLiteral("Не удалось подготовить протокол: %1.").arg(reason);
  }
  *bytes = buffer.data();
  return QString();
}

QString printToPdf(TChart* chart, const QString& path, const QString& creator) {
  QByteArray bytes;
  const QString failure = printToPdfBytes(chart, creator, &bytes);
  if (!failure.isEmpty()) return failure;
  QDir().mkpath(QFileInfo(path).absolutePath());  // a failure shows in the write
  QString reason;
  if (!platform::writeFileSafely(path, bytes, &reason))
    return QStringLiteral("Не удалось записать протокол в файл %1: %2.")
        .arg(QDir::toNativeSeparators(path), platform::fileErrorText(reason));
  return QString();
}
