// "Печать": the loading protocol, one landscape page with the heading above the plot that
// is shown, to the system's printer or, without one, to a PDF.
//
// No printer object lives between prints: each print asks for the system's default
// printer (so a printer installed while the console runs is used, and start-up never
// waits for the print system) and sets it up anew, always landscape, at 600 dpi, the
// resolution the page rectangle's fixed widenings are meant for. Where there is no
// printer, or the settings say [PRINT] TO_PDF=1, the same page is written as a PDF into
// "Protocols" of the application folder, through the checked file writer; the status bar
// says where for a while.
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStatusBar>

#include "TMainForm.h"
#include "chart/TChart.h"
#include "config/Settings.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "results/Protocol.h"

namespace {

constexpr int kPrintDpi = 600;
constexpr int kSavedMessageMs = 10000;

// The chart, its heading already shown, printed into the protocol's rectangle of the
// device's page (its printable area).
bool printProtocolPage(TChart* chart, QPagedPaintDevice* device, QString* reason) {
  const QRect rect = protocolPrintRect(QSizeF(device->width(), device->height())).toRect();
  chart->setPrintResolution(kProtocolPrintResolution);
  return chart->print(device, rect, reason);
}

// The page on the printer; an empty text when it went, otherwise the operator's message.
QString printToPrinter(TChart* chart, const QPrinterInfo& info) {
  QPrinter printer(info, QPrinter::HighResolution);
  printer.setResolution(kPrintDpi);
  printer.setPageOrientation(QPageLayout::Landscape);
  QString reason;
  if (printProtocolPage(chart, &printer, &reason)) return QString();
  return QStringLiteral("Не удалось напечатать протокол на принтере \"%1\": %2.").arg(info.printerName(), reason);
}

// The page as an A4 landscape PDF at path; an empty text when it was written, otherwise
// the operator's message.
QString printToPdf(TChart* chart, const QString& path) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QString reason;
  {
    QPdfWriter pdf(&buffer);
    pdf.setResolution(kPrintDpi);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    pdf.setCreator(QString::fromUtf8(kApplicationTitle));
    if (!printProtocolPage(chart, &pdf, &reason))
      return QStringLiteral("Не удалось подготовить протокол: %1.").arg(reason);
  }
  QDir().mkpath(QFileInfo(path).absolutePath());  // a failure shows in the write
  if (!platform::writeFileSafely(path, buffer.data(), &reason))
    return QStringLiteral("Не удалось записать протокол в файл %1: %2.")
        .arg(QDir::toNativeSeparators(path), platform::fileErrorText(reason));
  return QString();
}

}  // namespace

void TMainForm::btPrintFileClick() {
  const TestController& c = controller();
  if (c.testRunning() || c.runButton() != RunButton::Return) return;

  // The heading stands above the plot, on screen as well, while the page is printed.
  const SpecimenTexts specimen{resultHeader_.sizeText(), resultHeader_.markingText(), resultHeader_.seriesText(),
                               resultHeader_.areaText()};
  chrtSignTraces->clearTitle();
  for (const QString& line :
       protocolHeading(resultHeader_.dateText(), specimen, c.record().deformAtMax, c.record().forceMax))
    chrtSignTraces->addTitleLine(line);
  chrtSignTraces->setTitleVisible(true);
  chrtSignTraces->replotNow();

  QString failure, pdfPath;
  const QPrinterInfo printer = Settings.ToPdf ? QPrinterInfo() : QPrinterInfo::defaultPrinter();
  if (!printer.isNull()) {
    failure = printToPrinter(chrtSignTraces, printer);
  } else {
    pdfPath = platform::appHomeDir() + QStringLiteral("Protocols/") +
              protocolFileName(QDateTime::currentDateTime(), specimen.series, specimen.marking);
    failure = printToPdf(chrtSignTraces, pdfPath);
  }

  // Hidden again whatever came of it: a heading left standing after a failed print would
  // only puzzle the operator.
  chrtSignTraces->setTitleVisible(false);
  if (!failure.isEmpty())
    showWarning(failure);
  else if (pdfPath.isEmpty())
    platform::logLine(QStringLiteral("Протокол напечатан на принтере \"%1\"").arg(printer.printerName()));
  if (failure.isEmpty() && !pdfPath.isEmpty()) {
    platform::logLine(QStringLiteral("Протокол записан в файл %1").arg(QDir::toNativeSeparators(pdfPath)));
    statusBar()->showMessage(QStringLiteral("Протокол записан в файл %1").arg(QDir::toNativeSeparators(pdfPath)),
                             kSavedMessageMs);
  }
}
