// What a test comes to: its compressive strength and loading rate judged against the
// laboratory's standard, shown below the stress, in the status bar and on the protocol; the
// live stress rate beside the force rate while loading; the recovery file that keeps the
// test being recorded through a crash; the automatic save of every recorded test.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "TMainForm.h"
#include "config/Settings.h"
#include "control/Entries.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "results/CsvExport.h"
#include "results/Strength.h"

namespace {

constexpr int kHintMs = 15000;

StrengthStandard standard() { return strengthStandardFromName(Settings.StandardName); }

// A series or marking text as part of a file name: what a file name cannot hold becomes '_'.
QString namePart(QString text) {
  for (QChar& c : text)
    if (!CsvExport::fitsFileName(QString(c))) c = QLatin1Char('_');
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Strength and loading rate

void TMainForm::showStrength(int areaMm2) {
  const TTestRecord& r = controller_->record();
  const StrengthStandard judgedBy = standard();
  const StrengthResult s = evaluateStrength(r.timeMs, r.forceN, r.sampleCount, areaMm2, judgedBy);
  stStrength->setText(strengthSummary(s));
  stStrength->setFontColor(!s.judged ? colors::black : s.passed() ? colors::darkGreen : colors::red);
  const QString report = strengthReport(s, judgedBy);
  stStrength->setToolTip(report);
  statusBar()->setToolTip(report);
  statusBar()->showMessage(report, kHintMs);
}

void TMainForm::clearStrength() {
  stStrength->clear();
  stStrength->setToolTip(QString());
  statusBar()->setToolTip(QString());
}

void TMainForm::showStressRate(double forceRateKnPerS) {
  const TestController& c = *controller_;
  const int area = c.testRunning() ? c.specimenArea() : 0;
  const double rate = area > 0 ? forceRateKnPerS * 1000.0 / area : 0.0;
  stRateR->setText(formatC(" %6.2f", rate));
  // Judged only while the press loads: a hold, a stop or the return have no loading rate.
  QColor colour = colors::black;
  const StrengthStandard judgedBy = area > 0 ? standard() : StrengthStandard::None;
  const StrengthRule rule = strengthRule(judgedBy);
  if (judgedBy != StrengthStandard::None && c.runButton() == RunButton::Start && rate > 0.05)
    colour = rate < rule.minRate || rate > rule.maxRate ? colors::red : colors::darkGreen;
  stRateR->setFontColor(colour);
}

void TMainForm::testEnded() { showStrength(controller_->specimenArea()); }

void TMainForm::recordingEnded() {
  // Every committed sample is in the file already (appended as it was committed).
  if (recovery_) recovery_->finish();
  showStrength(controller_->specimenArea());
  // After the measurement's hand-over, from the event loop: a failed save's message box
  // must not hold the link's hand-over (and with it the polling) while it is open.
  if (Settings.AutoSave) QTimer::singleShot(0, this, [this] { guarded([this] { autoSave(); }); });
}

// ---------------------------------------------------------------------------
// The recovery file

void TMainForm::beginRecovery() {
  dropRecovery();
  recordSaved_ = false;
  if (!recovery_) recovery_ = std::make_unique<RecoveryWriter>();
  ResultFile::SaveValues values;
  const QDateTime now = QDateTime::currentDateTime();
  values.dateText = now.date().toString(QStringLiteral("dd.MM.yyyy"));
  values.lengthScale = Settings.LengthScale;
  values.forceScale = Settings.ForceScale;
  values.areaValue = controller_->specimenArea();
  const TResultHeader header = ResultFile::buildHeader(specimenTexts(), values, 0);
  QString reason;
  if (!recovery_->begin(Recovery::filePath(), header, now, &reason) ||
      !recovery_->append(controller_->record(), &reason)) {
    // The test goes on without it; the operator knows it is not kept.
    const QString text = QStringLiteral("Файл восстановления %1 не записывается: %2")
                             .arg(QDir::toNativeSeparators(Recovery::filePath()), platform::fileErrorText(reason));
    platform::logLine(text);
    statusBar()->showMessage(text, kHintMs);
  }
}

void TMainForm::appendRecovery() {
  if (!recovery_ || !recovery_->active()) return;
  QString reason;
  if (!recovery_->append(controller_->record(), &reason)) {
    const QString text = QStringLiteral("Файл восстановления %1 не записывается: %2")
                             .arg(QDir::toNativeSeparators(recovery_->path()), platform::fileErrorText(reason));
    platform::logLine(text);
    statusBar()->showMessage(text, kHintMs);
  }
}

void TMainForm::dropRecovery() {
  if (recovery_) recovery_->finish();
  // A test recovered after a crash and never saved is not thrown away: it is put aside.
  if (recoveredPending_) {
    recoveredPending_ = false;
    QString reason;
    const QString moved = Recovery::moveToUnsaved(recoveredPath_, &reason);
    if (!moved.isEmpty())
      platform::logLine(QStringLiteral("Восстановленное испытание не сохранено и перенесено в %1")
                            .arg(QDir::toNativeSeparators(moved)));
    return;
  }
  // The last recorded test's file goes: its end was normal (saved, or dropped by the
  // operator's "Принять" or "Сброс").
  QFile::remove(Recovery::filePath());
}

void TMainForm::resultFileSaved() {
  recordSaved_ = true;
  if (recoveredPending_) {
    recoveredPending_ = false;
    QFile::remove(recoveredPath_);
    platform::logLine(QStringLiteral("Восстановленное испытание сохранено"));
  }
  // Saved while the press still returns, the recovery file keeps recording until the
  // initial position; at rest it goes now.
  if (recovery_ && !controller_->recording()) recovery_->discard();
}

void TMainForm::offerRecovery() {
  const std::optional<Recovery::Pending> p = Recovery::pending();
  if (!p) {
    // A file too short to hold even its header holds nothing to recover.
    if (QFileInfo::exists(Recovery::filePath())) QFile::remove(Recovery::filePath());
    return;
  }
  if (platform::askYesNo(this, QString(), Recovery::offerText(*p)) && loadResultFile(p->path)) {
    controller_->resultRecovered();
    recoveredPending_ = true;
    recoveredPath_ = p->path;
    showState();
    platform::logLine(QStringLiteral("Незаписанное испытание восстановлено (измерений %1)").arg(p->samples));
    return;
  }
  QString reason;
  const QString moved = Recovery::moveToUnsaved(p->path, &reason);
  if (moved.isEmpty())
    platform::showMessage(this, platform::BoxIcon::Error, QString(),
                          QStringLiteral("Не удалось перенести файл %1 в папку Unsaved: %2.")
                              .arg(QDir::toNativeSeparators(p->path), platform::fileErrorText(reason)));
  else
    platform::logLine(QStringLiteral("Незаписанное испытание перенесено в %1").arg(QDir::toNativeSeparators(moved)));
}

// ---------------------------------------------------------------------------
// The automatic save

bool TMainForm::autoSave() {
  const TestController& c = *controller_;
  // What "Сохранить" would save: an accepted test, back at rest, not saved yet.
  if (!c.saveEnabled() || recordSaved_ || c.record().sampleCount <= 100) return false;
  const SpecimenTexts specimen = specimenTexts();
  const QString dir = platform::appHomeDir() + QStringLiteral("DBCustom/");
  QString name =
      CsvExport::fileName(QDateTime::currentDateTime(), namePart(specimen.series), namePart(specimen.marking));
  name.chop(4);  // ".csv"
  QString path = dir + name + QStringLiteral(".zqd");
  for (int n = 2; QFileInfo::exists(path); ++n) path = dir + name + QStringLiteral("_%1.zqd").arg(n);
  QDir().mkpath(dir);
  QString failure;
  try {
    failure = saveResultFile(path);
  } catch (const EConvertError&) {
    return false;  // an area that is not an integer: "Сохранить" says so when the operator tries
  }
  if (!failure.isEmpty()) {
    const QString text = QStringLiteral("Испытание не сохранено автоматически в файл %1: %2.")
                             .arg(QDir::toNativeSeparators(path), failure);
    platform::showMessage(this, platform::BoxIcon::Error, QString(), text);
    return false;
  }
  btPrintFile->setEnabled(true);
  statusBar()->showMessage(QStringLiteral("Испытание сохранено в файл %1").arg(QDir::toNativeSeparators(path)),
                           kHintMs);
  return true;
}
