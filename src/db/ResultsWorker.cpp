/*
 * Runs the results database on its own thread. The constructor starts the thread and posts the
 * database's creation as its first job. Each public call posts a job through run and answers with
 * a signal. The destructor posts the teardown after everything else and waits for the thread to
 * finish.
 */
#include "db/ResultsWorker.h"

#include <QMetaObject>

ResultsWorker::ResultsWorker(const QString& url, const QString& appHome) {
  thread_.setObjectName(QStringLiteral("ResultsDatabase"));
  inThread_ = new QObject;
  inThread_->moveToThread(&thread_);
  thread_.start();
  // Queued to inThread_, so the database is built on thread_ before any job posted later.
  QMetaObject::invokeMethod(
      inThread_, [this, url, appHome] { database_ = std::make_unique<ResultsDatabase>(url, appHome); },
      Qt::QueuedConnection);
}

ResultsWorker::~ResultsWorker() {
  // The database goes on its own thread, after what was posted before.
  QMetaObject::invokeMethod(
      inThread_,
      [this] {
        database_.reset();
        delete inThread_;
        QThread::currentThread()->quit();
      },
      Qt::QueuedConnection);
  // Blocks until the teardown has run, which comes after every job already queued.
  thread_.wait();
}

void ResultsWorker::add(const TestRow& row) {
  run(
      this, [row](ResultsDatabase& db) { return db.add(row); },
      [this, row](const AddResult& r) { emit added(r, row); });
}

void ResultsWorker::flushQueue() {
  // An empty queue answers an empty FlushResult without calling flushQueue.
  run(
      this, [](ResultsDatabase& db) { return db.queuedCount() > 0 ? db.flushQueue() : FlushResult{}; },
      [this](const FlushResult& r) { emit flushed(r); });
}

void ResultsWorker::importFolder(const QString& folder, StrengthStandard standard) {
  run(
      this, [folder, standard](ResultsDatabase& db) { return db.importFolder(folder, standard); },
      [this](const ImportReport& r) { emit imported(r); });
}
