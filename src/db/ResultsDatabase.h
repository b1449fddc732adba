// The history of every saved test: one row per test in a SQLite file in the application
// folder or on a PostgreSQL server shared by several presses (see DatabaseUrl.h), through
// Qt SQL, so that one code serves both.
//
// The console creates the schema in an empty database and brings an older one up to date
// (the table schema_version holds the version). Version 1: the table tests with the indexes
// on the moment and the series, the checksum unique. Version 2: the case-folded search keys
// of operator, series and marking, so that the history filter "иванов" finds "Иванов" on
// both engines (SQLite folds only Latin letters itself), and the history's index of the
// moment with the keys in place of the moment's alone.
//
// A database that cannot be reached never stops a save: add() queues the row in the
// application folder (ResultsQueue) and says so, and flushQueue() writes the queue once the
// database is back. No call throws; a PostgreSQL server that does not answer is given up
// after 2 s, and after a failed attempt add() does not try again for 10 s (it queues at
// once), so a save is not held up test after test.
//
// Threads: an instance lives on the thread that made it (the console's user-interface
// thread) and is used only there; each has a Qt SQL connection of its own name.
#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <optional>

#include "db/DatabaseUrl.h"
#include "db/ResultsQueue.h"
#include "db/SeriesStats.h"
#include "db/TestRow.h"

class QSqlDatabase;
class QSqlQuery;

// What the history shows: the newest tests first, narrowed by whatever is filled in.
struct HistoryFilter {
  QDate from;  // the first day shown; invalid: no bound
  QDate to;    // the last day shown (inclusive); invalid: no bound
  // Parts of the texts, as typed: case does not matter (Cyrillic too), nor ё against е.
  QString series;
  QString marking;
  QString operatorName;
  enum class Verdict { Any, Passed, Failed, NotJudged };
  Verdict verdict = Verdict::Any;
  int limit = 1000;  // the newest rows at most; 0: every row
};

enum class AddOutcome {
  Written,       // the row is in the database
  AlreadyKnown,  // a row of the same file (checksum) was there already
  Queued,        // the database could not be written: the row waits in the queue
  Lost,          // neither the database nor the queue could be written
};

struct AddResult {
  AddOutcome outcome = AddOutcome::Lost;
  int queued = 0;  // rows waiting in the queue afterwards
  QString reason;  // why the database was not written (Queued, Lost)
  // The status bar's line: "База результатов недоступна: испытание записано в очередь (3)";
  // for a lost row "Испытание не записано ни в базу результатов, ни в очередь: <reason>";
  // empty when the row was written.
  QString statusText() const;
};

struct WriteResult {
  bool ok = false;
  int written = 0;
  int known = 0;  // rows whose checksum the database knew already
  QString error;
};

struct FlushResult {
  int written = 0;
  int known = 0;      // queued rows the database had already (written before a crash)
  int remaining = 0;  // still queued
  QString error;      // why the queue could not be written (the database is still away)
};

struct ImportReport {
  int found = 0;  // result files (*.zqd, in any case) under the folder
  int added = 0;
  int known = 0;  // skipped: the database knew their checksum (or an identical file came first)
  struct Broken {
    QString path;
    QString reason;
  };
  QList<Broken> broken;  // not taken, with the reason; the rest was imported
  QString error;         // the database could not be reached or written: the import stopped
  // "Импортировано испытаний: 12, уже были в базе: 3, повреждённых файлов: 1"
  QString summary() const;
};

// A series with its statistics: the tests of that series text with a strength, oldest first;
// stats.outliers index rows.
struct SeriesResult {
  QList<TestRow> rows;
  SeriesStats stats;
};

class ResultsDatabase {
 public:
  static constexpr int kSchemaVersion = 2;

  // url: the setting [DATABASE] URL; appHome: the application folder, with a trailing '/'
  // (empty: platform::appHomeDir()), where the SQLite file and the queue are. Nothing is
  // connected yet. schemaVersion: the version to create or migrate to, lower only in tests.
  explicit ResultsDatabase(const QString& url, const QString& appHome = QString(), int schemaVersion = kSchemaVersion);
  ~ResultsDatabase();
  ResultsDatabase(const ResultsDatabase&) = delete;
  ResultsDatabase& operator=(const ResultsDatabase&) = delete;

  // Where the rows go ("SQLite /…/results.sqlite", "PostgreSQL lab@server/results"); the URL
  // as given when it is refused.
  QString describe() const;
  QString queuePath() const { return queue_.path(); }

  // Connects when not connected and creates or migrates the schema. False, with the reason
  // in lastError(), when the URL is refused or the database cannot be opened or migrated.
  bool connect();
  bool isConnected() const;
  void disconnect();
  QString lastError() const { return lastError_; }
  // The schema version of the connected database (0 when not connected).
  int schemaVersion();

  // Writes the row of a saved test, or queues it (see AddOutcome). A queue left from before
  // is written first when the database answers.
  AddResult add(const TestRow& row);
  // Writes rows in one transaction (all or none); rows whose checksum is known are skipped.
  WriteResult write(const QList<TestRow>& rows);
  // Writes the queued rows and takes them out of the queue once committed.
  FlushResult flushQueue();
  int queuedCount() const { return queue_.count(); }

  bool knowsChecksum(const QString& checksum);
  // The tests that pass filter, newest first. An empty list with error set when the database
  // cannot be read.
  QList<TestRow> query(const HistoryFilter& filter, QString* error = nullptr);
  // The tests of exactly this series text that have a strength, and their statistics.
  SeriesResult seriesStats(const QString& series, QString* error = nullptr);

  // Takes every result file under folder (recursively) into the database, judged by
  // standard; files whose checksum is known are skipped, broken ones listed.
  ImportReport importFolder(const QString& folder, StrengthStandard standard);

 private:
  // The journal, the foreign keys and the schema of a connection just opened.
  bool setUp(QSqlDatabase& db);
  bool migrate(QSqlDatabase& db);
  bool applyStep(QSqlDatabase& db, int version);
  WriteResult writeOnce(const QList<TestRow>& rows);
  void noteFailure(const QString& reason);

  std::optional<DatabaseTarget> target_;
  QString url_;
  QString connectionName_;
  int wantedVersion_;
  ResultsQueue queue_;
  QString lastError_;
  QElapsedTimer sinceFailure_;  // valid after a failed connect, until the next success
  bool reportedDown_ = false;   // the outage is in the log already
};
