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
#include <QDateTime>
#include <QDir>
#include <QPrinterInfo>
#include <QStatusBar>
#include <optional>

#include "TMainForm.h"
#include "chart/ProtocolPrint.h"
#include "chart/TChart.h"
#include "config/Settings.h"
#include "db/ResultsDatabase.h"
#include "history/HistoryModel.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "results/Protocol.h"
#include "results/Strength.h"

namespace {
constexpr int kSavedMessageMs = 10000;
}  // namespace

void TMainForm::btPrintFileClick() {
  const TestController& c = controller();
  if (c.testRunning() || c.runButton() != RunButton::Return) return;

  // The heading stands above the plot, on screen as well, while the page is printed: the
  // seven lines and the strength and loading rate against the laboratory's standard.
  const SpecimenTexts specimen{resultHeader_.sizeText(), resultHeader_.markingText(), resultHeader_.seriesText(),
                               resultHeader_.areaText()};
  showProtocolHeading(chrtSignTraces,
                      protocolHeadingLines(resultHeader_, c.record(), strengthStandardFromName(Settings.StandardName)));

  // A test of a series of three or more may carry the series' table on a second page.
  std::optional<SeriesTable> seriesPage;
  if (Settings.SeriesPage && !specimen.series.trimmed().isEmpty()) {
    if (!historyDb_) historyDb_ = std::make_unique<ResultsDatabase>(Settings.DatabaseUrl, platform::appHomeDir());
    QString error;
    const SeriesResult series = historyDb_->seriesStats(specimen.series, &error);
    if (series.rows.size() >= 3)
      seriesPage = seriesTableOf(series, resultChecksum_);
    else if (!error.isEmpty())
      platform::logLine(QStringLiteral("Страница серии не напечатана: ") + error);
  }
  const SeriesTable* second = seriesPage ? &*seriesPage : nullptr;

  QString failure, pdfPath;
  const QPrinterInfo printer = Settings.ToPdf ? QPrinterInfo() : QPrinterInfo::defaultPrinter();
  if (!printer.isNull()) {
    failure = printToPrinter(chrtSignTraces, printer, second);
  } else {
    pdfPath = platform::appHomeDir() + QStringLiteral("Protocols/") +
              protocolFileName(QDateTime::currentDateTime(), specimen.series, specimen.marking);
    failure = printToPdf(chrtSignTraces, pdfPath, QString::fromUtf8(kApplicationTitle), second);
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
