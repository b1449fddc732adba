// The results database on a thread of its own: a save hands its row over and goes on, so a
// server that does not answer (up to its 2 s connect timeout, at every attempt) never holds
// the user-interface thread, and with it the link's hand-overs and the press's supervision.
// Calls post work in order; each outcome comes back as a signal on the thread that made the
// worker.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <memory>

#include "db/ResultsDatabase.h"

class ResultsWorker : public QObject {
  Q_OBJECT

 public:
  // url, appHome: as ResultsDatabase takes them; the database is made on the worker's thread.
  ResultsWorker(const QString& url, const QString& appHome = QString());
  // Work already posted is done first (a row is written or queued, never dropped).
  ~ResultsWorker() override;
  ResultsWorker(const ResultsWorker&) = delete;
  ResultsWorker& operator=(const ResultsWorker&) = delete;

  void add(const TestRow& row);
  void flushQueue();
  void importFolder(const QString& folder, StrengthStandard standard);
  // Runs job(database) on the worker's thread, then done(its result) on this thread, unless
  // receiver is gone by then. Jobs run one after the other in the order posted.
  template <typename Job, typename Done>
  void run(QObject* receiver, Job job, Done done);
  // The number of calls posted and not yet answered.
  int pending() const { return pending_; }

 signals:
  void added(const AddResult& result, const TestRow& row);
  void flushed(const FlushResult& result);
  void imported(const ImportReport& report);

 private:
  QThread thread_;
  QObject* inThread_ = nullptr;                // lives on thread_: the context of posted jobs
  std::unique_ptr<ResultsDatabase> database_;  // made, used and destroyed on thread_
  int pending_ = 0;
};

template <typename Job, typename Done>
void ResultsWorker::run(QObject* receiver, Job job, Done done) {
  ++pending_;
  QPointer<QObject> guard(receiver);
  QMetaObject::invokeMethod(
      inThread_,
      [this, job, done, guard] {
        auto result = job(*database_);
        QMetaObject::invokeMethod(
            this,
            [this, done, guard, result] {
              --pending_;
              if (guard) done(result);
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}
