// The results database as the window uses it: every saved test becomes a row (handed to the
// database's own thread, so a save never waits for it), the queue of rows the database
// could not take is offered to it again every minute, "Импорт результатов..." brings in the
// result files of a folder, and the status bar says when the database is away.
#include <QDir>
#include <QStatusBar>

#include "TMainForm.h"
#include "config/Settings.h"
#include "db/ResultsWorker.h"
#include "history/THistoryForm.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace {
constexpr int kFlushIntervalMs = 60000;
constexpr int kMessageMs = 15000;
constexpr int kBrokenListed = 20;  // broken files named in the import's report
}  // namespace

void TMainForm::openResultsDatabase() {
  results_ = std::make_unique<ResultsWorker>(Settings.DatabaseUrl, platform::appHomeDir());
  connect(results_.get(), &ResultsWorker::added, this, [this](const AddResult& r, const TestRow&) {
    if (r.outcome == AddOutcome::Written || r.outcome == AddOutcome::AlreadyKnown) {
      refreshHistory();
      return;
    }
    platform::logLine(r.statusText());
    statusBar()->showMessage(r.statusText(), kMessageMs);
  });
  connect(results_.get(), &ResultsWorker::flushed, this, [this](const FlushResult& r) {
    if (r.written + r.known == 0) return;
    const QString text =
        QStringLiteral("База результатов снова доступна: записано испытаний из очереди %1").arg(r.written);
    platform::logLine(text);
    statusBar()->showMessage(text, kMessageMs);
    refreshHistory();
  });
  connect(results_.get(), &ResultsWorker::imported, this, [this](const ImportReport& r) {
    QString text = r.summary();
    if (!r.error.isEmpty()) text += QStringLiteral("\nИмпорт остановлен: ") + r.error;
    for (qsizetype i = 0; i < r.broken.size() && i < kBrokenListed; ++i)
      text += QStringLiteral("\n%1: %2").arg(QDir::toNativeSeparators(r.broken[i].path), r.broken[i].reason);
    if (r.broken.size() > kBrokenListed) text += QStringLiteral("\n… и ещё %1").arg(r.broken.size() - kBrokenListed);
    statusBar()->clearMessage();
    platform::showMessage(this, r.error.isEmpty() ? platform::BoxIcon::Information : platform::BoxIcon::Error,
                          QStringLiteral("Импорт результатов"), text);
    refreshHistory();
  });
  flushTimer_.setInterval(kFlushIntervalMs);
  connect(&flushTimer_, &QTimer::timeout, this, [this] { results_->flushQueue(); });
  flushTimer_.start();
  results_->flushQueue();  // rows left queued by the last run
}

void TMainForm::recordInDatabase(const QString& path, const QByteArray& bytes) {
  if (!results_) return;
  QString error;
  std::optional<TestRow> row = rowFromResultFile(path, bytes, strengthStandardFromName(Settings.StandardName), &error);
  if (!row) {
    platform::logLine(QStringLiteral("Испытание не записано в базу результатов: ") + error);
    return;
  }
  row->operatorName = Settings.UserName;
  row->machineName = Settings.MachineName;
  row->serialNumber = Settings.SerialNumber;
  row->program = recordedProgram_;
  results_->add(*row);
}

void TMainForm::menuImportClick() {
  platform::FileDialogRequest request;
  request.owner = this;
  request.title = QStringLiteral("Импорт результатов...");
  request.initialDir = platform::appHomeDir() + QStringLiteral("DBCustom");
  const QString folder = platform::askFolder(request);
  if (folder.isEmpty()) return;
  statusBar()->showMessage(QStringLiteral("Импорт результатов из %1...").arg(QDir::toNativeSeparators(folder)));
  platform::logLine(QStringLiteral("Импорт результатов из %1").arg(QDir::toNativeSeparators(folder)));
  results_->importFolder(folder, strengthStandardFromName(Settings.StandardName));
}

void TMainForm::menuHistoryClick() {
  if (!history_) {
    // Its queries run on a worker of their own, beside the one saves use: an import under
    // way never holds the history up.
    if (!historyWorker_) historyWorker_ = std::make_unique<ResultsWorker>(Settings.DatabaseUrl, platform::appHomeDir());
    history_ = new THistoryForm(*historyWorker_, this);
    history_->setAttribute(Qt::WA_DeleteOnClose);
    connect(history_, &THistoryForm::openRequested, this,
            [this](const QString& path) { guarded([this, path] { openFromHistory(path); }); });
  }
  history_->show();
  history_->raise();
  history_->activateWindow();
}

void TMainForm::refreshHistory() {
  if (history_) history_->refresh();
}

void TMainForm::openFromHistory(const QString& path) {
  // As "Открыть": only with no program in force and the press at its initial position.
  if (controller_->testRunning() || controller_->runButton() != RunButton::Return) {
    showWarning(QStringLiteral("Испытание можно открыть, когда программа не принята и пресс в исходном положении."));
    return;
  }
  loadResultFile(path);
}
