/*
 * Stores one row per saved test in SQLite or PostgreSQL through a Qt SQL connection that each
 * instance names for itself, and keeps rows in a file queue while the database cannot be written.
 * add() goes through write(), which calls connect() (open, then setUp, migrate and applyStep) and
 * then writeOnce(); on success it also empties the queue through flushQueue(), and on failure it
 * appends the row to the queue. query(), seriesStats() and knowsChecksum() read through the same
 * connection, and importFolder() parses files and sends them in batches through write().
 * lastError_, sinceFailure_ and reportedDown_ are shared state: noteFailure() sets them and a
 * successful connect() clears them.
 */
#include "db/ResultsDatabase.h"

#include <QAtomicInt>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>
#include <algorithm>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "results/ResultFile.h"

namespace {

// Gives each instance its own connection name, so two instances, even with the same URL, never
// share a Qt SQL connection. fetchAndAddRelaxed returns the old value, so the first name ends in
// 0.
QAtomicInt connectionCounter;

// After a failed connect, add() queues at once for this long instead of trying again.
constexpr qint64 kRetryAfterMs = 10000;
// A file this large is no result file; it is not read whole.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
// Rows an import writes per transaction.
constexpr int kImportBatch = 500;

// The verdict filter compares these texts exactly as stored. A row whose verdict differs in any
// character matches neither Passed nor Failed.
const QString kPassed = QStringLiteral("соответствует");
const QString kFailed = QStringLiteral("не соответствует");

// Moments are stored to the second as local time: text in SQLite, a timestamp in PostgreSQL,
// both written and compared as this text.
const QString kMomentFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// rowOf() reads the selected values by position, so this order and the indexes there must change
// together.
const QString kColumns = QStringLiteral(
    "id, tested_at, operator_name, machine_name, serial_number, series, marking, specimen_size, area_mm2, "
    "program, fmax_kn, dmax_mm, fc_mpa, rate_mpa_s, rate_kn_s, verdict, standard, file_path, checksum");

// What the filters compare: the text folded to lower case, ё as е.
QString searchKey(const QString& text) { return text.toCaseFolded().replace(u'ё', u'е'); }

// The drivers bind a null string as NULL; the text columns take '' instead.
QVariant text(const QString& s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); }
// A missing value is bound as a null of type double, not as an untyped null.
QVariant number(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>()); }
// The nullable columns (strength and the two rates) come back as nullopt when NULL; a stored 0
// stays 0.
std::optional<double> optionalNumber(const QVariant& v) {
  return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

// SQLite gives the text back, PostgreSQL a QDateTime. The text is taken apart by hand: a
// page of the history is a thousand of them, and QDateTime::fromString is slow.
QDateTime momentOf(const QVariant& v) {
  // The text is read by fixed positions that match kMomentFormat: year at 0, month at 5, day at 8,
  // hours at 11, minutes at 14, seconds at 17. Text shorter than the 19 characters of that format
  // gives an invalid moment; a field that is not a number reads as 0.
  if (v.metaType() == QMetaType::fromType<QDateTime>()) return v.toDateTime();
  const QString s = v.toString();
  if (s.size() < 19) return QDateTime();
  auto at = [&](int from, int n) { return QStringView(s).mid(from, n).toInt(); };
  return QDateTime(QDate(at(0, 4), at(5, 2), at(8, 2)), QTime(at(11, 2), at(14, 2), at(17, 2)));
}

// NULL in a non-optional column reads as 0 or an empty string.
TestRow rowOf(const QSqlQuery& q) {
  TestRow r;
  r.id = q.value(0).toLongLong();
  r.testedAt = momentOf(q.value(1));
  r.operatorName = q.value(2).toString();
  r.machineName = q.value(3).toString();
  r.serialNumber = q.value(4).toInt();
  r.series = q.value(5).toString();
  r.marking = q.value(6).toString();
  r.size = q.value(7).toString();
  r.areaMm2 = q.value(8).toInt();
  r.program = q.value(9).toString();
  r.fmaxKn = q.value(10).toDouble();
  r.dmaxMm = q.value(11).toDouble();
  r.fcMpa = optionalNumber(q.value(12));
  r.rateMpaPerS = optionalNumber(q.value(13));
  r.rateKnPerS = optionalNumber(q.value(14));
  r.verdict = q.value(15).toString();
  r.standard = q.value(16).toString();
  r.filePath = q.value(17).toString();
  r.checksum = q.value(18).toString();
  return r;
}

// Keeps a reason from ever being empty, since callers test reasons for emptiness (add(),
// ImportReport::summary()).
QString sqlError(const QSqlError& e) {
  const QString t = e.text().trimmed();
  return t.isEmpty() ? QStringLiteral("неизвестная ошибка") : t;
}

}  // namespace

// Only Queued and Lost produce text; Written and AlreadyKnown leave the status line empty.
QString AddResult::statusText() const {
  switch (outcome) {
    case AddOutcome::Queued:
      return QStringLiteral("База результатов недоступна: испытание записано в очередь (%1)").arg(queued);
    case AddOutcome::Lost:
      return QStringLiteral("Испытание не записано ни в базу результатов, ни в очередь: %1").arg(reason);
    default:
      return QString();
  }
}

// The reason the import stopped is added only when error is set; the broken files are only counted
// here.
QString ImportReport::summary() const {
  QString s = QStringLiteral("Импортировано испытаний: %1, уже были в базе: %2, повреждённых файлов: %3")
                  .arg(added)
                  .arg(known)
                  .arg(broken.size());
  if (!error.isEmpty()) s += QStringLiteral(". Импорт прерван: ") + error;
  return s;
}

// appHome is resolved twice, once for queue_ in the initializer list and once in the body for the
// URL. The schema version is clamped into 1..kSchemaVersion, so 0 becomes 1 and 5 becomes 2. A
// refused URL leaves target_ empty, with the reason in lastError_.
ResultsDatabase::ResultsDatabase(const QString& url, const QString& appHome, int schemaVersion)
    : url_(url),
      connectionName_(QStringLiteral("ostrak_results_%1").arg(connectionCounter.fetchAndAddRelaxed(1))),
      wantedVersion_(std::clamp(schemaVersion, 1, kSchemaVersion)),
      queue_(QDir(appHome.isEmpty() ? platform::appHomeDir() : appHome)
                 .filePath(QStringLiteral("DBCustom/results-queue.jsonl"))) {
  const QString home = appHome.isEmpty() ? platform::appHomeDir() : appHome;
  target_ = parseDatabaseUrl(url, home, &lastError_);
}

// database(name, false) never opens. Its temporary handle ends at the semicolon, so no handle on
// the connection remains when removeDatabase runs.
ResultsDatabase::~ResultsDatabase() {
  if (QSqlDatabase::contains(connectionName_)) {
    QSqlDatabase::database(connectionName_, false).close();
    QSqlDatabase::removeDatabase(connectionName_);
  }
}

QString ResultsDatabase::describe() const { return target_ ? target_->describe() : url_; }

// Passing false means checking never opens a connection as a side effect.
bool ResultsDatabase::isConnected() const {
  return QSqlDatabase::contains(connectionName_) && QSqlDatabase::database(connectionName_, false).isOpen();
}

void ResultsDatabase::disconnect() {
  if (QSqlDatabase::contains(connectionName_)) QSqlDatabase::database(connectionName_, false).close();
}

// Each failure restarts the timer that add() consults. Only the first failure of an outage goes to
// the log, until connect() succeeds again.
void ResultsDatabase::noteFailure(const QString& reason) {
  lastError_ = QStringLiteral("База результатов недоступна (%1): %2").arg(describe(), reason);
  sinceFailure_.start();
  if (!reportedDown_) platform::logLine(lastError_);
  reportedDown_ = true;
}

// Can be called before every operation: an open connection returns at once, and a closed one is
// reopened and its schema checked again.
bool ResultsDatabase::connect() {
  if (!target_) return false;  // lastError_ holds why the URL was refused
  if (isConnected()) return true;
  QSqlDatabase db = QSqlDatabase::contains(connectionName_) ? QSqlDatabase::database(connectionName_, false)
                                                            : makeConnection(*target_, connectionName_, 2);
  if (!db.isValid()) {
    // The driver is a package of its own (libqt6sql6-sqlite, libqt6sql6-psql).
    noteFailure(QStringLiteral("не установлен драйвер Qt SQL %1")
                    .arg(target_->engine == DatabaseTarget::Engine::Sqlite ? QStringLiteral("QSQLITE")
                                                                           : QStringLiteral("QPSQL")));
    return false;
  }
  // SQLite creates the file but not its folder, so the folder is made before the first open.
  if (target_->engine == DatabaseTarget::Engine::Sqlite) QDir().mkpath(QFileInfo(target_->sqlitePath).absolutePath());
  // The connection is closed after a failed open so that the next isConnected() is false and the
  // next connect() tries again.
  if (!db.open()) {
    noteFailure(sqlError(db.lastError()));
    db.close();
    return false;
  }
  // SQLite: while another connection creates the file or changes its journal, some steps
  // (the change to WAL among them) answer "database is locked" at once instead of waiting
  // out the busy timeout; the set-up is then tried again for as long as that timeout.
  QElapsedTimer waited;
  waited.start();
  // setUp() reports through noteFailure(), so lastError_ carries the driver's text, and "database
  // is locked" is looked for there. It is retried every 20 ms until kSqliteBusyMs has passed; any
  // other error, or any PostgreSQL error, ends the connect at once.
  while (!setUp(db)) {
    const bool busy =
        target_->engine == DatabaseTarget::Engine::Sqlite && lastError_.contains(QStringLiteral("database is locked"));
    if (!busy || waited.elapsed() >= kSqliteBusyMs) {
      db.close();
      return false;
    }
    QThread::msleep(20);
  }
  // The recovery line is logged only when the outage was logged, which keeps the log to one pair
  // of lines per outage.
  if (reportedDown_) platform::logLine(QStringLiteral("База результатов доступна: %1").arg(describe()));
  reportedDown_ = false;
  sinceFailure_.invalidate();
  lastError_.clear();
  return true;
}

bool ResultsDatabase::setUp(QSqlDatabase& db) {
  if (target_->engine == DatabaseTarget::Engine::Sqlite) {
    QSqlQuery q(db);
    // WAL: the history can be read while a save writes. Foreign keys are off by default in
    // SQLite; on, as in PostgreSQL, for whatever refers to the tests later.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.exec(QStringLiteral("PRAGMA foreign_keys=ON"))) {
      noteFailure(sqlError(q.lastError()));
      return false;
    }
  }
  return migrate(db);
}

// 0 also when the query fails or the table is empty (MAX gives NULL).
int ResultsDatabase::schemaVersion() {
  if (!isConnected()) return 0;
  QSqlQuery q(QSqlDatabase::database(connectionName_, false));
  return q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) && q.next() ? q.value(0).toInt() : 0;
}

// One step a transaction; the version table is locked first (in SQLite the whole database),
// so that two consoles, or a console's two connections, starting together migrate one
// after the other (the second finds nothing to do).
bool ResultsDatabase::migrate(QSqlDatabase& db) {
  const bool pg = target_->engine == DatabaseTarget::Engine::Postgres;
  // A missing schema_version table means an empty database: version 0, without an error.
  auto current = [&](int& version) {
    version = 0;
    if (!db.tables().contains(QStringLiteral("schema_version"))) return true;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version"))) return false;
    version = q.next() ? q.value(0).toInt() : 0;
    return true;
  };
  int version = 0;
  if (!current(version)) {
    noteFailure(QStringLiteral("не читается версия схемы: ") + sqlError(db.lastError()));
    return false;
  }
  // Each step commits on its own. With version 0 and 2 wanted, step 1 commits, then step 2 runs; a
  // failure in step 2 leaves the database at version 1, and the next connect resumes from there.
  while (version < wantedVersion_) {
    // SQLite: the write lock is taken at the transaction's start (waiting for another
    // connection's migration up to the busy timeout), and the version read again under it.
    bool ok = true;
    if (pg) {
      ok = db.transaction();
      if (!ok) lastError_ = sqlError(db.lastError());
    } else {
      QSqlQuery begin(db);
      // The version is read again after BEGIN IMMEDIATE, because another connection may have
      // migrated while this one waited for the lock.
      ok = begin.exec(QStringLiteral("BEGIN IMMEDIATE")) && current(version);
      if (!ok) lastError_ = sqlError(begin.lastError());
    }
    if (!ok) {
      noteFailure(lastError_);
      return false;
    }
    // At version 0 the table may not exist yet, so there is nothing to lock; the creation
    // statements carry IF NOT EXISTS.
    if (pg && version > 0) {
      QSqlQuery lock(db);
      ok = lock.exec(QStringLiteral("LOCK TABLE schema_version IN SHARE ROW EXCLUSIVE MODE")) && current(version);
      if (!ok) lastError_ = sqlError(lock.lastError());
    }
    // The transaction is committed empty to release the lock.
    if (ok && version >= wantedVersion_) {  // another console was first
      db.commit();
      break;
    }
    const int next = version + 1;
    if (ok) ok = applyStep(db, next);
    if (ok && !db.commit()) {
      ok = false;
      lastError_ = sqlError(db.lastError());
    }
    if (!ok) {
      // The reason is copied before the rollback and before noteFailure() replaces lastError_ with
      // its own message.
      const QString reason = lastError_;
      db.rollback();
      noteFailure(QStringLiteral("схема версии %1 не создана: %2").arg(next).arg(reason));
      return false;
    }
    platform::logLine(QStringLiteral("База результатов: схема версии %1 (%2)").arg(next).arg(describe()));
    version = next;
  }
  return true;
}

// Runs inside migrate()'s transaction; the caller commits or rolls back. On failure the driver's
// text is left in lastError_.
bool ResultsDatabase::applyStep(QSqlDatabase& db, int version) {
  const bool pg = target_->engine == DatabaseTarget::Engine::Postgres;
  QSqlQuery q(db);
  auto run = [&](const QString& sql) {
    if (q.exec(sql)) return true;
    lastError_ = sqlError(q.lastError());
    return false;
  };
  if (version == 1) {
    // SQLite's INTEGER PRIMARY KEY gives a row id assigned on insert, as BIGSERIAL does in
    // PostgreSQL; moments are TEXT in SQLite and TIMESTAMP(0) in PostgreSQL.
    const QString id = pg ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY");
    const QString moment = pg ? QStringLiteral("TIMESTAMP(0)") : QStringLiteral("TEXT");
    return run(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")) &&
           run(QStringLiteral(
                   "CREATE TABLE IF NOT EXISTS tests ("
                   "id %1, tested_at %2 NOT NULL, "
                   "operator_name TEXT NOT NULL DEFAULT '', machine_name TEXT NOT NULL DEFAULT '', "
                   "serial_number INTEGER NOT NULL DEFAULT 0, "
                   "series TEXT NOT NULL DEFAULT '', marking TEXT NOT NULL DEFAULT '', "
                   "specimen_size TEXT NOT NULL DEFAULT '', area_mm2 INTEGER NOT NULL DEFAULT 0, "
                   "program TEXT NOT NULL DEFAULT '', "
                   "fmax_kn DOUBLE PRECISION NOT NULL DEFAULT 0, dmax_mm DOUBLE PRECISION NOT NULL DEFAULT 0, "
                   "fc_mpa DOUBLE PRECISION, rate_mpa_s DOUBLE PRECISION, rate_kn_s DOUBLE PRECISION, "
                   "verdict TEXT NOT NULL DEFAULT '', standard TEXT NOT NULL DEFAULT '', "
                   "file_path TEXT NOT NULL DEFAULT '', checksum TEXT NOT NULL UNIQUE)")
                   .arg(id, moment)) &&
           run(QStringLiteral("CREATE INDEX IF NOT EXISTS tests_tested_at ON tests (tested_at)")) &&
           run(QStringLiteral("CREATE INDEX IF NOT EXISTS tests_series ON tests (series)")) &&
           run(QStringLiteral("INSERT INTO schema_version (version) VALUES (1)"));
  }
  // The new columns default to '', so the rows that existed before the step are filled below; rows
  // written later get their keys from writeOnce().
  if (version == 2) {
    // The keys are folded here, not in SQL: SQLite's lower() leaves Cyrillic alone.
    if (!run(QStringLiteral("ALTER TABLE tests ADD COLUMN operator_key TEXT NOT NULL DEFAULT ''")) ||
        !run(QStringLiteral("ALTER TABLE tests ADD COLUMN series_key TEXT NOT NULL DEFAULT ''")) ||
        !run(QStringLiteral("ALTER TABLE tests ADD COLUMN marking_key TEXT NOT NULL DEFAULT ''")) ||
        !run(QStringLiteral("SELECT id, operator_name, series, marking FROM tests")))
      return false;
    struct Keys {
      qint64 id;
      QString op, series, marking;
    };
    // Every key is read and folded before any UPDATE runs; the UPDATE uses a query of its own.
    QList<Keys> keys;
    while (q.next())
      keys.append({q.value(0).toLongLong(), searchKey(q.value(1).toString()), searchKey(q.value(2).toString()),
                   searchKey(q.value(3).toString())});
    QSqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE tests SET operator_key = ?, series_key = ?, marking_key = ? WHERE id = ?"));
    for (const Keys& k : keys) {
      update.bindValue(0, text(k.op));
      update.bindValue(1, text(k.series));
      update.bindValue(2, text(k.marking));
      update.bindValue(3, k.id);
      if (!update.exec()) {
        lastError_ = sqlError(update.lastError());
        return false;
      }
    }
    // The history's scan, newest first, reads the filtered columns from this index and
    // fetches only the rows that pass; it replaces the index on the moment alone.
    return run(QStringLiteral("CREATE INDEX tests_history ON tests "
                              "(tested_at, id, series_key, marking_key, operator_key, verdict)")) &&
           run(QStringLiteral("DROP INDEX tests_tested_at")) &&
           run(QStringLiteral("UPDATE schema_version SET version = 2"));
  }
  // Reached only for a version above 2, which the constructor's clamp keeps out of migrate().
  lastError_ = QStringLiteral("неизвестная версия схемы %1").arg(version);
  return false;
}

// One transaction for all rows. A duplicate checksum is skipped by ON CONFLICT without an error,
// affecting 0 rows, and is counted as known: three rows with one checksum already present give
// written 2, known 1.
WriteResult ResultsDatabase::writeOnce(const QList<TestRow>& rows) {
  WriteResult w;
  QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
  if (!db.transaction()) {
    w.error = sqlError(db.lastError());
    return w;
  }
  QSqlQuery q(db);
  if (!q.prepare(QStringLiteral(
          "INSERT INTO tests (tested_at, operator_name, machine_name, serial_number, series, marking, "
          "specimen_size, area_mm2, program, fmax_kn, dmax_mm, fc_mpa, rate_mpa_s, rate_kn_s, verdict, standard, "
          "file_path, checksum, operator_key, series_key, marking_key) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (checksum) DO "
          "NOTHING"))) {
    w.error = sqlError(q.lastError());
    db.rollback();
    return w;
  }
  for (const TestRow& r : rows) {
    // Same order as the 21 placeholders. The moment is bound as kMomentFormat text, which both
    // engines accept, and the three search keys are folded here like the step 2 backfill.
    const QVariant values[] = {r.testedAt.toString(kMomentFormat),
                               text(r.operatorName),
                               text(r.machineName),
                               r.serialNumber,
                               text(r.series),
                               text(r.marking),
                               text(r.size),
                               r.areaMm2,
                               text(r.program),
                               r.fmaxKn,
                               r.dmaxMm,
                               number(r.fcMpa),
                               number(r.rateMpaPerS),
                               number(r.rateKnPerS),
                               text(r.verdict),
                               text(r.standard),
                               text(r.filePath),
                               text(r.checksum),
                               text(searchKey(r.operatorName)),
                               text(searchKey(r.series)),
                               text(searchKey(r.marking))};
    for (int i = 0; i < int(std::size(values)); ++i) q.bindValue(i, values[i]);
    if (!q.exec()) {
      w.error = sqlError(q.lastError());
      db.rollback();
      // After a rollback nothing was written, so counts from the rows before the failure are
      // reset.
      w.written = w.known = 0;
      return w;
    }
    if (q.numRowsAffected() > 0)
      ++w.written;
    else
      ++w.known;
  }
  if (!db.commit()) {
    w.error = sqlError(db.lastError());
    db.rollback();
    w.written = w.known = 0;
    return w;
  }
  w.ok = true;
  return w;
}

// A failed connect returns without a second try. Only a connection that was open before the call
// is given one fresh reconnect, since that is where a dropped server connection shows.
WriteResult ResultsDatabase::write(const QList<TestRow>& rows) {
  const bool wasConnected = isConnected();
  if (!connect()) return {false, 0, 0, lastError_};
  WriteResult w = writeOnce(rows);
  if (!w.ok && wasConnected) {
    // A server restarted since the last call drops the connection; one new one is tried.
    disconnect();
    if (!connect()) return {false, 0, 0, lastError_};
    w = writeOnce(rows);
  }
  // A failed write also starts the failure timer, so add() queues at once for kRetryAfterMs. The
  // connection is closed so that the next call opens a new one.
  if (!w.ok) {
    noteFailure(w.error);
    disconnect();
  }
  return w;
}

AddResult ResultsDatabase::add(const TestRow& row) {
  AddResult result;
  // Shortly after a failed connect the row is queued without waiting for another.
  const bool tryNow = isConnected() || !sinceFailure_.isValid() || sinceFailure_.elapsed() >= kRetryAfterMs;
  if (tryNow) {
    const WriteResult w = write({row});
    if (w.ok) {
      // The queue is flushed only after this row succeeded. A flush error is not reported here,
      // but result.queued shows what is still waiting.
      if (queue_.count() > 0) flushQueue();
      result.outcome = w.written > 0 ? AddOutcome::Written : AddOutcome::AlreadyKnown;
      result.queued = queue_.count();
      return result;
    }
    result.reason = w.error;
  } else {
    result.reason = lastError_;
  }
  // A write that failed with an empty error falls back to the last recorded failure.
  if (result.reason.isEmpty()) result.reason = lastError_;
  QString queueError;
  if (queue_.append(row, &queueError)) {
    result.outcome = AddOutcome::Queued;
    result.queued = queue_.count();
    platform::logLine(
        QStringLiteral("Испытание записано в очередь базы результатов (%1): %2").arg(result.queued).arg(row.filePath));
  } else {
    result.outcome = AddOutcome::Lost;
    // The database reason, the queue's path and the queue's own error go into one text, which
    // statusText() then logs.
    result.reason =
        QStringLiteral("%1; очередь %2: %3").arg(result.reason, QDir::toNativeSeparators(queue_.path()), queueError);
    result.queued = queue_.count();
    platform::logLine(result.statusText());
  }
  return result;
}

// All queued rows go in one transaction, so either every row is committed or the queue stays as it
// is.
FlushResult ResultsDatabase::flushQueue() {
  FlushResult f;
  const QList<TestRow> rows = queue_.rows();
  // Set before the write so that a failed write still reports how many rows wait.
  f.remaining = queue_.count();
  if (rows.isEmpty()) return f;
  const WriteResult w = write(rows);
  if (!w.ok) {
    f.error = w.error;
    return f;
  }
  QSet<QString> done;
  // Rows are removed by checksum, the same key the database uses to skip duplicates.
  for (const TestRow& r : rows) done.insert(r.checksum);
  QString error;
  // Committed: a queue that cannot be rewritten now is written again next time, and its
  // rows are then known by their checksums.
  if (!queue_.remove(done, &error)) f.error = QStringLiteral("очередь не обновлена: ") + error;
  f.written = w.written;
  f.known = w.known;
  f.remaining = queue_.count();
  platform::logLine(QStringLiteral("Из очереди записано в базу результатов испытаний: %1").arg(f.written));
  return f;
}

// False both when the checksum is unknown and when the query fails; only lastError_ tells the two
// apart.
bool ResultsDatabase::knowsChecksum(const QString& checksum) {
  if (!connect()) return false;
  QSqlQuery q(QSqlDatabase::database(connectionName_, false));
  q.prepare(QStringLiteral("SELECT 1 FROM tests WHERE checksum = ?"));
  q.bindValue(0, text(checksum));
  if (!q.exec()) {
    lastError_ = sqlError(q.lastError());
    return false;
  }
  return q.next();
}

QList<TestRow> ResultsDatabase::query(const HistoryFilter& filter, QString* error) {
  QList<TestRow> rows;
  if (!connect()) {
    if (error) *error = lastError_;
    return rows;
  }
  QStringList where;
  QVariantList values;
  // The text moments sort like the times they hold (fixed width, largest unit first), so they can
  // be compared as strings.
  if (filter.from.isValid()) {
    where << QStringLiteral("tested_at >= ?");
    values << filter.from.startOfDay().toString(kMomentFormat);
  }
  if (filter.to.isValid()) {
    where << QStringLiteral("tested_at < ?");
    // The upper bound is the start of the next day, exclusive, so a test at 23:59:59 on the day
    // given is included.
    values << filter.to.addDays(1).startOfDay().toString(kMomentFormat);
  }
  // A part of the text: instr() in SQLite, strpos() in PostgreSQL (faster than LIKE, and
  // no wildcard in what was typed to escape).
  const QString contains = target_->engine == DatabaseTarget::Engine::Postgres ? QStringLiteral("strpos(%1, ?) > 0")
                                                                               : QStringLiteral("instr(%1, ?) > 0");
  const std::pair<const QString*, QString> texts[] = {{&filter.series, QStringLiteral("series_key")},
                                                      {&filter.marking, QStringLiteral("marking_key")},
                                                      {&filter.operatorName, QStringLiteral("operator_key")}};
  // The typed text is folded with the same searchKey() as the stored keys, so the comparison holds
  // for Cyrillic on both engines.
  for (const auto& [typed, column] : texts) {
    if (typed->isEmpty()) continue;
    where << contains.arg(column);
    values << searchKey(*typed);
  }
  switch (filter.verdict) {
    case HistoryFilter::Verdict::Passed:
      where << QStringLiteral("verdict = ?");
      values << kPassed;
      break;
    case HistoryFilter::Verdict::Failed:
      where << QStringLiteral("verdict = ?");
      values << kFailed;
      break;
    case HistoryFilter::Verdict::NotJudged:
      where << QStringLiteral("verdict = ''");
      break;
    case HistoryFilter::Verdict::Any:
      break;
  }
  QString sql = QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM tests");
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
  sql += QStringLiteral(" ORDER BY tested_at DESC, id DESC");
  // The limit is written into the SQL as a number; 0 or less leaves the result unbounded.
  if (filter.limit > 0) sql += QStringLiteral(" LIMIT %1").arg(filter.limit);

  QSqlQuery q(QSqlDatabase::database(connectionName_, false));
  q.setForwardOnly(true);
  bool ok = q.prepare(sql);
  for (int i = 0; ok && i < values.size(); ++i) q.bindValue(i, values[i]);
  if (!ok || !q.exec()) {
    lastError_ = sqlError(q.lastError());
    if (error) *error = lastError_;
    disconnect();  // a lost server is connected afresh next time
    return rows;
  }
  while (q.next()) rows.append(rowOf(q));
  if (error) error->clear();
  return rows;
}

// Matches the series column exactly, not its folded key, so case and ё count here.
SeriesResult ResultsDatabase::seriesStats(const QString& series, QString* error) {
  SeriesResult s;
  if (!connect()) {
    if (error) *error = lastError_;
    return s;
  }
  QSqlQuery q(QSqlDatabase::database(connectionName_, false));
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT ") + kColumns +
            QStringLiteral(" FROM tests WHERE series = ? AND fc_mpa IS NOT NULL ORDER BY tested_at, id"));
  q.bindValue(0, text(series));
  if (!q.exec()) {
    lastError_ = sqlError(q.lastError());
    if (error) *error = lastError_;
    disconnect();
    return s;
  }
  QList<double> fc;
  while (q.next()) {
    s.rows.append(rowOf(q));
    fc.append(*s.rows.last().fcMpa);
  }
  // fc follows the order of rows, oldest first, so the outlier indexes in stats point at rows.
  s.stats = seriesStatistics(fc);
  if (error) error->clear();
  return s;
}

// found is counted before connecting, so the report shows how many files there were even when the
// database cannot be reached.
ImportReport ResultsDatabase::importFolder(const QString& folder, StrengthStandard standard) {
  ImportReport report;
  QStringList paths;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (QFileInfo(path).suffix().compare(QStringLiteral("zqd"), Qt::CaseInsensitive) == 0) paths << path;
  }
  // Sorting makes the order of import, and so which of two identical files is taken, the same on
  // every run.
  std::sort(paths.begin(), paths.end());
  report.found = int(paths.size());
  if (!connect()) {
    report.error = lastError_;
    return report;
  }

  QList<TestRow> batch;
  QSet<QString> seen;  // identical files within this import
  auto flush = [&] {
    if (batch.isEmpty()) return true;
    const WriteResult w = write(batch);
    batch.clear();
    if (!w.ok) {
      report.error = w.error;
      return false;
    }
    report.added += w.written;
    report.known += w.known;
    return true;
  };
  for (const QString& path : paths) {
    QFile f(path);
    QByteArray bytes;
    QString reason;
    // Read failures, an oversized file and parse failures are listed as broken and the import goes
    // on; only a database failure stops it.
    if (!f.open(QIODevice::ReadOnly)) {
      reason = platform::fileErrorText(f.errorString(), true);
    } else if (f.size() > kMaxFileBytes) {
      reason = QStringLiteral("файл слишком велик для файла результатов (%1 байт)").arg(f.size());
    } else {
      bytes = f.readAll();
      if (f.error() != QFileDevice::NoError) reason = platform::fileErrorText(f.errorString(), true);
    }
    if (!reason.isEmpty()) {
      report.broken.append({path, reason});
      continue;
    }
    const QString checksum = fileChecksum(bytes);
    // seen catches copies within this import before they reach the database. When knowsChecksum()
    // fails, it answers false, and the insert's ON CONFLICT still skips a duplicate.
    if (seen.contains(checksum) || knowsChecksum(checksum)) {
      ++report.known;
      continue;
    }
    const std::optional<TestRow> row = rowFromResultFile(path, bytes, standard, &reason);
    if (!row) {
      report.broken.append({path, reason});
      continue;
    }
    // The checksum is marked only after the file parsed, so a broken file does not hide a later
    // identical copy.
    seen.insert(checksum);
    batch.append(*row);
    // Batches already written stay committed and counted when a later batch fails; the report
    // returned then carries the error.
    if (batch.size() >= kImportBatch && !flush()) return report;
  }
  // The last partial batch; a failure here sets report.error, and the summary logged includes it.
  flush();
  platform::logLine(
      QStringLiteral("Импорт результатов из %1: %2").arg(QDir::toNativeSeparators(folder), report.summary()));
  return report;
}
