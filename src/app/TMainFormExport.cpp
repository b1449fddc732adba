// "формат  CSV": the committed samples of the record as a semicolon-separated file in
// "EXELFiles", built by the results library.
#include <QDateTime>
#include <QDir>
#include <QPushButton>

#include "TMainForm.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "results/CsvExport.h"

// The whole file is built in memory from the record as it stands at the click and written
// in one go (some 700 KB for a full record, a few milliseconds): no event runs meanwhile,
// so no sample that arrives during the export can slip in or tear a line. A name that
// cannot be a file name in the export folder and a write that fails are both reported.
void TMainForm::btToExelClick() {
  const QDateTime now = QDateTime::currentDateTime();
  const TTestRecord& record = controller_->record();
  if (record.sampleCount < CsvExport::kLeastSamples) {
    showWarning(QStringLiteral("Нет данных для сохранения!"));
    return;
  }
  const SpecimenTexts specimen = specimenTexts();
  const QString name = CsvExport::fileName(now, specimen.series, specimen.marking);

  // Hidden while it writes, so it cannot be started twice; hiding moves the focus on.
  const bool hadFocus = btToExel->hasFocus();
  btToExel->hide();
  const QString path = platform::appHomeDir() + QStringLiteral("EXELFiles/") + name;
  const bool written = !name.isEmpty() && platform::writeFileSafely(path, CsvExport::fileBytes(record));
  btToExel->show();
  if (hadFocus) btToExel->setFocus();
  if (!written)
    showWarning(QStringLiteral("Невозможно создать файл .CSV !"));
  else
    platform::logLine(QStringLiteral("Экспорт CSV: %1").arg(QDir::toNativeSeparators(path)));
}
