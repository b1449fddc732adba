// "Сохранить" and "Открыть": the result file of a test, written from and read into the
// test record by the results library; the dialogs and what the window shows around them.
// A save replaces the file whole or not at all; a load takes nothing from a file it cannot
// trust. Both run in one go: a full record is 393 324 bytes, a matter of milliseconds.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <cerrno>

#include "TMainForm.h"
#include "chart/ProtocolPrint.h"
#include "chart/RecordPlot.h"
#include "chart/TChart.h"
#include "config/Settings.h"
#include "control/Entries.h"
#include "db/TestRow.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/ui/Dialogs.h"

namespace {

const QString kFilter = QStringLiteral("Файлы результатов испытаний (*.zqd)|*.zqd");

platform::FileDialogRequest resultDialog(QWidget* owner, const QString& title) {
  platform::FileDialogRequest r;
  r.owner = owner;
  r.title = title;
  r.filter = kFilter;
  r.filterIndex = 1;
  r.initialDir = platform::appHomeDir() + QStringLiteral("DBCustom");
  return r;
}

}  // namespace

void TMainForm::btSaveToFileClick() {
  const TTestRecord& record = controller_->record();
  if (controller_->runButton() != RunButton::Return || record.sampleCount <= 100) return;
  // Not an integer: the conversion error, before a file is chosen or touched.
  strToIntChecked(specimenTexts().area);

  platform::FileDialogRequest request =
      resultDialog(this, QStringLiteral("Сохранить результаты пробного нагружения..."));
  request.defaultExt = QStringLiteral("zqd");
  request.overwritePrompt = true;
  const QString path = saveDialog->execute(request);
  if (path.isEmpty()) return;

  const QString failure = saveResultFile(path);
  if (!failure.isEmpty()) {
    // The old file and the record stay; "Сохранить" stays offered for another try.
    platform::showMessage(
        this, platform::BoxIcon::Error, QString(),
        QStringLiteral("Не удалось сохранить результаты в файл %1: %2.").arg(QDir::toNativeSeparators(path), failure));
    return;
  }
  controller_->resultSaved();
  btPrintFile->setEnabled(true);
}

QString TMainForm::saveResultFile(const QString& path) {
  const TTestRecord& record = controller_->record();
  const SpecimenTexts specimen = specimenTexts();
  ResultFile::SaveValues values;
  values.areaValue = strToIntChecked(specimen.area);
  values.lengthScale = Settings.LengthScale;
  values.forceScale = Settings.ForceScale;
  values.dateText = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
  const QByteArray bytes = ResultFile::fileBytes(record, specimen, values);
  QString reason;
  if (!platform::writeFileSafely(path, bytes, &reason)) return platform::fileErrorText(reason, false);
  std::copy_n(reinterpret_cast<const uint8_t*>(bytes.constData()), TResultHeader::kSize, resultHeader_.bytes.begin());
  platform::logLine(QStringLiteral("Результаты сохранены в файл %1 (измерений %2)")
                        .arg(QDir::toNativeSeparators(path))
                        .arg(record.sampleCount));
  resultChecksum_ = fileChecksum(bytes);
  resultFileSaved();
  recordInDatabase(path, bytes);
  return QString();
}

void TMainForm::btLoadFromFileClick() {
  if (controller_->testRunning() || controller_->runButton() != RunButton::Return) return;
  const QString path =
      openDialog->execute(resultDialog(this, QStringLiteral("Открыть файл с результатами пробного испытания...")));
  if (path.isEmpty()) return;
  loadResultFile(path);
}

bool TMainForm::loadResultFile(const QString& path) {
  // A file that cannot be read changes nothing. More than a full record is never read.
  QFile file(path);
  QByteArray bytes;
  QString failure;
  if (QFileInfo(path).isDir()) {
    failure = platform::fileErrorText(qt_error_string(EISDIR), true);
  } else if (!file.open(QIODevice::ReadOnly)) {
    failure = platform::fileErrorText(file.errorString(), true);
  } else {
    bytes = file.read(ResultFile::kMaxUsefulBytes);
    if (file.error() != QFileDevice::NoError) failure = platform::fileErrorText(file.errorString(), true);
  }
  if (!failure.isEmpty()) {
    platform::showMessage(
        this, platform::BoxIcon::Error, QString(),
        QStringLiteral("Не удалось открыть файл %1: %2.").arg(QDir::toNativeSeparators(path), failure));
    return false;
  }
  file.close();

  TTestRecord& record = controller_->record();
  const ResultFile::ReadResult r = ResultFile::read(bytes, record);
  if (r.outcome == ResultFile::ReadOutcome::ShortHeader) {
    showWarning(QStringLiteral(" Неверный формат файла ! "));
    return false;
  }
  // The specimen fields take the header before its tag is judged.
  resultHeader_ = r.header;
  resultChecksum_ = fileChecksum(bytes);
  recordedProgram_.clear();
  edSize->setText(r.header.sizeText());
  const QString areaText = r.header.areaText();
  edFREEsize->setText(areaText.isEmpty() ? QString::number(r.header.areaValue()) : areaText);
  edSeria->setText(r.header.seriesText());
  edFREEmarka->setText(r.header.markingText());
  if (r.outcome == ResultFile::ReadOutcome::WrongFormat) {
    showWarning(QStringLiteral(" Неверный формат файла ! "));
    return false;
  }

  // The plot as a new test starts it, then the file's samples in the colours of recording.
  resetPlotViews();
  chrtSignTraces->setLegendVisible(true);
  setForceDeformAxes(Settings.ForceScale / 10, 5, 0.5, 0.02);
  RecordPlot::addRecord({srsRed, srsFT, srsLT}, record);
  stFMAX->setText(formatC("%7.3f", record.forceMax));
  stDMAX->setText(formatC("%6.2f", record.deformAtMax));
  autoScale();

  platform::logLine(QStringLiteral("Результаты загружены из файла %1 (измерений %2)")
                        .arg(QDir::toNativeSeparators(path))
                        .arg(record.sampleCount));
  controller_->resultLoaded();
  btFREEnew->setEnabled(false);
  btFREEclear->setEnabled(true);
  btPrintFile->setEnabled(true);
  showStrength(protocolAreaMm2(resultHeader_));
  if (r.partial())
    showWarning(QStringLiteral("Файл %1 прочитан не полностью: загружено измерений %2 из %3.")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(r.taken)
                    .arg(r.announced));
  return true;
}
