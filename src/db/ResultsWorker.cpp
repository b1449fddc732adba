#include "db/ResultsWorker.h"

#include <QMetaObject>

ResultsWorker::ResultsWorker(const QString& url, const QString& appHome) {
  thread_.setObjectName(QStringLiteral("ResultsDatabase"));
  inThread_ = new QObject;
  inThread_->moveToThread(&thread_);
  thread_.start();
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
  thread_.wait();
}

template <typename Job, typename Done>
void ResultsWorker::post(Job job, Done done) {
  ++pending_;
  QMetaObject::invokeMethod(
      inThread_,
      [this, job, done] {
        auto result = job(*database_);
        QMetaObject::invokeMethod(
            this,
            [this, done, result] {
              --pending_;
              done(result);
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void ResultsWorker::add(const TestRow& row) {
  post([row](ResultsDatabase& db) { return db.add(row); }, [this, row](const AddResult& r) { emit added(r, row); });
}

void ResultsWorker::flushQueue() {
  post([](ResultsDatabase& db) { return db.queuedCount() > 0 ? db.flushQueue() : FlushResult{}; },
       [this](const FlushResult& r) { emit flushed(r); });
}

void ResultsWorker::importFolder(const QString& folder, StrengthStandard standard) {
  post([folder, standard](ResultsDatabase& db) { return db.importFolder(folder, standard); },
       [this](const ImportReport& r) { emit imported(r); });
}
