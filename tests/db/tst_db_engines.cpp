// The results database against both engines: the embedded SQLite file, and a PostgreSQL
// server this program starts in a temporary folder (one for the whole program; each case
// gets a database of its own). Rows written and read back, the schema created and migrated
// from version 1, the queue while the database is away, the import of a folder, the
// history's filters, the series statistics.
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "DbTestData.h"
#include "PostgresServer.h"
#include "TestUtil.h"
#include "db/ResultsDatabase.h"
#include "platform/SafeFile.h"

namespace {

// These are the verdict texts the rows carry. The history's Passed and Failed filters select
// exactly these rows, and a row with an empty verdict shows up as not judged.
const QString kPassed = QStringLiteral("соответствует");
const QString kFailed = QStringLiteral("не соответствует");

// makeRow reorders its arguments into makeTestRow's order. The checksum is what the database uses
// to tell tests apart: adding a row with a known checksum gives AlreadyKnown, and a queued row
// that was already written is counted as known.
TestRow makeRow(const QString& checksum, const QDateTime& at, const QString& series, const QString& marking,
                const QString& op, std::optional<double> fc, const QString& verdict = QString()) {
  return makeTestRow(series, marking, fc, verdict, at, op, checksum);
}

// Every row falls in March 2024, so the date filters below can name days as QDate(2024, 3, d).
QDateTime day(int d, int h = 12, int m = 0) { return QDateTime(QDate(2024, 3, d), QTime(h, m)); }

// makeRow gives each row its own marking, so a list of markings shows both which rows a query
// returned and their order.
QStringList markings(const QList<TestRow>& rows) {
  QStringList m;
  for (const TestRow& r : rows) m << r.marking;
  return m;
}

}  // namespace

// Every _data slot calls engines(), so each case runs twice, tagged "sqlite" and "postgresql", and
// the tag alone picks the engine. The single PostgreSQL server is set up once in initTestCase, and
// fresh() creates a new database on it for each row.
class TestDbEngines : public QObject {
  Q_OBJECT

  std::unique_ptr<PostgresServer> pg_;
  // pgMissing_ is the skip reason. It is set only when the server programs are not found, and in
  // that case pg_ stays null.
  QString pgMissing_;
  // databases_ numbers the PostgreSQL databases t1, t2 and so on, so no two cases ever share one.
  int databases_ = 0;

  // A fresh database of the row's engine and an application folder for its queue.
  struct Fresh {
    // The SQLite file and the queue file are created under this folder, so each row starts empty
    // and its files are removed along with the Fresh object.
    std::unique_ptr<QTemporaryDir> home = std::make_unique<QTemporaryDir>();
    // The url is left empty for SQLite. With an empty url the database goes to
    // DBCustom/results.sqlite under appHome, as rowsWrittenAndReadBack checks.
    QString url;
    // The trailing slash is there because callers append relative paths such as
    // "DBCustom/results-queue.jsonl" straight onto it.
    QString appHome() const { return home->path() + u'/'; }
  };
  // isPg reads the current data tag, so it gives a meaningful answer only while a data row is
  // running.
  bool isPg() const { return QString::fromLatin1(QTest::currentDataTag()) == QStringLiteral("postgresql"); }
  Fresh fresh() {
    Fresh f;
    if (isPg()) {
      QString error;
      // qFatal is used because fresh() returns a value, and QVERIFY's bare return would not
      // compile here. It ends the whole run rather than letting a case continue without a
      // database.
      f.url = pg_->createDatabase(QStringLiteral("t%1").arg(++databases_), &error);
      if (f.url.isEmpty()) qFatal("cannot create a database: %s", qPrintable(error));
    }
    return f;
  }
  void engines() {
    QTest::addColumn<int>("unused");
    QTest::newRow("sqlite") << 0;
    QTest::newRow("postgresql") << 0;
  }
  // The PostgreSQL rows are skipped only where the server's programs are not installed.
  bool skipPg() const { return isPg() && !pg_; }

 private slots:
  // If the server programs are missing, the slot returns with pg_ still null, so only the
  // PostgreSQL rows are skipped. If setUp fails, the QVERIFY2 fails initTestCase, and QtTest then
  // runs none of the cases.
  void initTestCase() {
    if (PostgresServer::binDir().isEmpty()) {
      pgMissing_ = QStringLiteral(
          "PostgreSQL server programs not found (/usr/lib/postgresql/*/bin/initdb; install the package postgresql, "
          "or name the folder in OSTRAK_PG_BIN)");
      return;
    }
    pg_ = std::make_unique<PostgresServer>();
    QString error;
    QVERIFY2(pg_->setUp(&error), qPrintable(error));
  }
  // pg_ is reset explicitly so the PostgreSQL server object is destroyed here, at the end of the
  // test run.
  void cleanupTestCase() { pg_.reset(); }

  // Written, read back equal field by field (absent values too); the same file again is
  // one row; a second instance (another console) sees them.
  void rowsWrittenAndReadBack_data() { engines(); }
  void rowsWrittenAndReadBack() {
    if (skipPg()) QSKIP(qPrintable(pgMissing_));
    Fresh f = fresh();
    ResultsDatabase db(f.url, f.appHome());
    QVERIFY2(db.connect(), qPrintable(db.lastError()));
    // The strength is given many digits so the round trip shows the full double is kept. dmaxMm is
    // set on this row, while row b has every optional field empty.
    TestRow a = makeRow(QStringLiteral("a1"), day(5, 10, 2), QStringLiteral("Серия 12"), QStringLiteral("М-7"),
                        QStringLiteral("Иванов"), 40.005555555555555, kPassed);
    a.dmaxMm = 1.234;
    TestRow b = makeRow(QStringLiteral("b2"), day(5, 10, 9), QString(), QString(), QString(), std::nullopt);
    QCOMPARE(db.add(a).outcome, AddOutcome::Written);
    QCOMPARE(db.add(b).outcome, AddOutcome::Written);
    // The same checksum a second time is not an error: the outcome is AlreadyKnown and there is no
    // status text to show.
    const AddResult again = db.add(a);
    QCOMPARE(again.outcome, AddOutcome::AlreadyKnown);
    QCOMPARE(again.statusText(), QString());
    QVERIFY(db.knowsChecksum(QStringLiteral("a1")));
    QVERIFY(!db.knowsChecksum(QStringLiteral("c3")));

    // A second ResultsDatabase on the same url stands in for another console. It never calls
    // connect() itself, so query must open the database on its own.
    ResultsDatabase other(f.url, f.appHome());
    QString error;
    const QList<TestRow> rows = other.query({}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rows.size(), 2);
    // Ids grow with each insert, and query returns the newest first. The ids the database assigned
    // are copied into the expected rows so the rest can be compared field by field.
    QVERIFY(rows[0].id > rows[1].id);
    b.id = rows[0].id;
    a.id = rows[1].id;
    QCOMPARE(rows[0], b);  // newest first
    QCOMPARE(rows[1], a);
    // No queue file appears as long as every add was written.
    QCOMPARE(QFile::exists(db.queuePath()), false);
    if (!isPg()) {
      // This check opens the SQLite file over a separate connection to confirm the journal mode is
      // WAL.
      QVERIFY(QFile::exists(f.appHome() + QStringLiteral("DBCustom/results.sqlite")));
      {
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("wal-check"));
        check.setDatabaseName(f.appHome() + QStringLiteral("DBCustom/results.sqlite"));
        QVERIFY(check.open());
        QSqlQuery mode(check);
        QVERIFY(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
        QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
      }
      QSqlDatabase::removeDatabase(QStringLiteral("wal-check"));
    }
  }

  // An empty database gets the whole schema; one of version 1 with rows in it is migrated:
  // the rows stay, the new search keys are filled (the Cyrillic operator filter finds the
  // old rows), new rows are written.
  void schemaCreatedAndMigrated_data() { engines(); }
  void schemaCreatedAndMigrated() {
    if (skipPg()) QSKIP(qPrintable(pgMissing_));
    {
      Fresh empty = fresh();
      ResultsDatabase db(empty.url, empty.appHome());
      QVERIFY2(db.connect(), qPrintable(db.lastError()));
      QCOMPARE(db.schemaVersion(), ResultsDatabase::kSchemaVersion);
      db.disconnect();
      // Connecting to a database that already has the current schema leaves its version as it is.
      QVERIFY(db.connect());  // opened again: nothing more to do
      QCOMPARE(db.schemaVersion(), ResultsDatabase::kSchemaVersion);
    }

    Fresh f = fresh();
    {
      // The third argument makes the schema stop at version 1, which gives a version-1 database
      // for the migration to start from.
      ResultsDatabase v1(f.url, f.appHome(), 1);
      QVERIFY2(v1.connect(), qPrintable(v1.lastError()));
      QCOMPARE(v1.schemaVersion(), 1);
    }
    {
      // Rows as the first version wrote them, through a connection of the test's own.
      const auto target = parseDatabaseUrl(f.url, f.appHome());
      QVERIFY(target);
      QSqlDatabase raw = makeConnection(*target, QStringLiteral("raw-v1"));
      QVERIFY(raw.open());
      QSqlQuery q(raw);
      QVERIFY(q.prepare(
          QStringLiteral("INSERT INTO tests (tested_at, operator_name, series, marking, fmax_kn, fc_mpa, checksum) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)")));
      // The operator names are chosen to exercise case folding: one is mixed case, one is all
      // capitals, and one contains ё, which the later filter "алена" must still match.
      const QVariantList ops = {QStringLiteral("Иванов И.И."), QStringLiteral("ПЕТРОВА"), QStringLiteral("Алёна")};
      for (int i = 0; i < 3; ++i) {
        q.bindValue(0, QStringLiteral("2024-03-0%1 09:00:00").arg(i + 1));
        q.bindValue(1, ops[i]);
        q.bindValue(2, QStringLiteral("Серия ") + QString::number(i));
        q.bindValue(3, QStringLiteral("old%1").arg(i));
        q.bindValue(4, 900.0);
        q.bindValue(5, 40.0);
        q.bindValue(6, QStringLiteral("old%1").arg(i));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
      }
      // The query is released before close so that no statement still holds the connection.
      q = QSqlQuery();
      raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw-v1"));

    ResultsDatabase db(f.url, f.appHome());
    QVERIFY2(db.connect(), qPrintable(db.lastError()));
    // Connecting through ResultsDatabase migrates the file to version 2 while keeping the three
    // old rows.
    QCOMPARE(db.schemaVersion(), 2);
    QCOMPARE(markings(db.query({})),
             (QStringList{QStringLiteral("old2"), QStringLiteral("old1"), QStringLiteral("old0")}));
    HistoryFilter byOperator;
    byOperator.operatorName = QStringLiteral("иванов");
    QCOMPARE(markings(db.query(byOperator)), QStringList{QStringLiteral("old0")});
    byOperator.operatorName = QStringLiteral("петрова");
    QCOMPARE(markings(db.query(byOperator)), QStringList{QStringLiteral("old1")});
    byOperator.operatorName = QStringLiteral("алена");
    QCOMPARE(markings(db.query(byOperator)), QStringList{QStringLiteral("old2")});
    QCOMPARE(db.add(makeRow(QStringLiteral("new"), day(9), QStringLiteral("С"), QStringLiteral("new"),
                            QStringLiteral("Иванов"), 30.0))
                 .outcome,
             AddOutcome::Written);
    QCOMPARE(db.query(byOperator).size(), 1);
    byOperator.operatorName = QStringLiteral("ИВАН");
    QCOMPARE(db.query(byOperator).size(), 2);
  }

  // The database away: the row is queued and the status bar says so; back: flushQueue writes
  // it and empties the queue. A row committed just before a crash and still queued is not
  // written twice. Neither the database nor the queue: the row is reported lost.
  void queueWhileAway_data() { engines(); }
  void queueWhileAway() {
    if (skipPg()) QSKIP(qPrintable(pgMissing_));
    Fresh f = fresh();
    QString url = f.url;
    const QString blocker = f.home->filePath(QStringLiteral("blocker"));
    // In SQLite the relative url resolves under the application folder, where a plain file named
    // blocker sits in the place of the database folder. The database cannot be opened, even by
    // root.
    if (!isPg()) {
      // A file where the database's folder should be: SQLite cannot open it (root or not).
      QVERIFY(writeFile(blocker, "x"));
      url = QStringLiteral("sqlite:blocker/results.sqlite");
    }
    ResultsDatabase db(url, f.appHome());
    const TestRow first = makeRow(QStringLiteral("q1"), day(5), QStringLiteral("С"), QStringLiteral("q1"),
                                  QStringLiteral("Иванов"), 40.0, kPassed);
    const TestRow second = makeRow(QStringLiteral("q2"), day(6), QStringLiteral("С"), QStringLiteral("q2"),
                                   QStringLiteral("Иванов"), 41.0, kPassed);
    if (isPg()) {
      QVERIFY2(db.connect(), qPrintable(db.lastError()));
      QCOMPARE(db.add(first).outcome, AddOutcome::Written);
      QVERIFY(pg_->stop());
    }
    const AddResult queued = db.add(isPg() ? second : first);
    QCOMPARE(queued.outcome, AddOutcome::Queued);
    QCOMPARE(queued.queued, 1);
    // The status text carries the number of queued rows, and reason keeps the database's own
    // error.
    QCOMPARE(queued.statusText(), QStringLiteral("База результатов недоступна: испытание записано в очередь (1)"));
    QVERIFY(!queued.reason.isEmpty());
    QCOMPARE(db.queuedCount(), 1);
    QVERIFY(QFile::exists(f.appHome() + QStringLiteral("DBCustom/results-queue.jsonl")));
    // Shortly after, another save is queued at once, behind the first.
    const TestRow third = makeRow(QStringLiteral("q3"), day(7), QStringLiteral("С"), QStringLiteral("q3"),
                                  QStringLiteral("Петров"), std::nullopt);
    // While the database is still away, a later save joins the queue behind the first, and the
    // count rises to 2.
    QCOMPARE(db.add(third).queued, 2);
    // Flushing while the database is still unreachable writes nothing: it keeps both rows and
    // reports an error.
    const FlushResult stillAway = db.flushQueue();
    QVERIFY(!stillAway.error.isEmpty());
    QCOMPARE(stillAway.remaining, 2);

    if (isPg())
      QVERIFY(pg_->start());
    else
      QVERIFY(QFile::remove(blocker));
    const FlushResult back = db.flushQueue();
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    QCOMPARE(back.written, 2);
    QCOMPARE(back.remaining, 0);
    QCOMPARE(db.queuedCount(), 0);
    QVERIFY(!QFile::exists(db.queuePath()));
    const QStringList all = isPg() ? QStringList{QStringLiteral("q3"), QStringLiteral("q2"), QStringLiteral("q1")}
                                   : QStringList{QStringLiteral("q3"), QStringLiteral("q1")};
    QCOMPARE(markings(db.query({})), all);

    // Committed, then the console died before the queue was rewritten.
    ResultsQueue leftover(db.queuePath());
    QVERIFY(leftover.append(third));
    const FlushResult again = db.flushQueue();
    QCOMPARE(again.written, 0);
    QCOMPARE(again.known, 1);
    QCOMPARE(again.remaining, 0);
    QCOMPARE(db.query({}).size(), all.size());

    // Neither the database nor the queue can be written.
    if (!isPg()) {
      // blocker2 makes a second unreachable database. The write-fault hook then makes every file
      // write fail with ENOSPC, so the queue cannot be written either. The hook is cleared right
      // after the add so later cases write normally.
      QVERIFY(writeFile(f.home->filePath(QStringLiteral("blocker2")), "x"));
      ResultsDatabase away(QStringLiteral("sqlite:blocker2/results.sqlite"), f.appHome());
      platform::setWriteFaultForTesting([](const QString&) { return ENOSPC; });
      const AddResult lost = away.add(second);
      platform::setWriteFaultForTesting(nullptr);
      QCOMPARE(lost.outcome, AddOutcome::Lost);
      QVERIFY(
          lost.statusText().startsWith(QStringLiteral("Испытание не записано ни в базу результатов, ни в очередь: ")));
      QCOMPARE(away.queuedCount(), 0);
    }
  }

  // A folder with subfolders: a copy of a file is one test, a file already known is
  // skipped, broken files are listed with their reason, other files are not looked at;
  // imported again, nothing is added.
  void importFolder_data() { engines(); }
  // The folder holds six .zqd files, in any letter case and in nested Cyrillic folder names, plus
  // notes.txt, which must not be counted even though it holds a valid result file's bytes.
  void importFolder() {
    if (skipPg()) QSKIP(qPrintable(pgMissing_));
    Fresh f = fresh();
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("март/неделя 2"));
    auto path = [&](const char* name) { return folder.filePath(QString::fromUtf8(name)); };
    const QByteArray a = resultFileBytes(QStringLiteral("С-1"), QStringLiteral("К1"), QStringLiteral("22500"), 900.0);
    const QByteArray b = resultFileBytes(QStringLiteral("С-1"), QStringLiteral("К2"), QStringLiteral("22500"), 880.0);
    const QByteArray c = resultFileBytes(QStringLiteral("С-2"), QStringLiteral("К3"), QStringLiteral("10000"), 300.0);
    QVERIFY(writeFile(path("a.zqd"), a));
    QVERIFY(writeFile(path("март/b.ZQD"), b));
    QVERIFY(writeFile(path("март/неделя 2/копия a.zqd"), a));
    QVERIFY(writeFile(path("март/неделя 2/c.Zqd"), c));
    // 50 bytes is shorter than the 120-byte header named in the reason. The 400-byte file has a
    // whole header but loses its data.
    QVERIFY(writeFile(path("short.zqd"), a.left(50)));
    QVERIFY(writeFile(path("март/cut.zqd"), c.left(400)));
    QVERIFY(writeFile(path("notes.txt"), a));

    ResultsDatabase db(f.url, f.appHome());
    QVERIFY2(db.connect(), qPrintable(db.lastError()));
    // c was saved by the console already.
    QCOMPARE(db.add(*rowFromResultFile(QStringLiteral("/saved/c.zqd"), c, StrengthStandard::En12390_3)).outcome,
             AddOutcome::Written);

    const ImportReport r = db.importFolder(folder.path(), StrengthStandard::En12390_3);
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    // 6 found comes from a, b, the copy of a, c and the two broken files. Only a and b are added;
    // the copy (which matches a) and c are known.
    QCOMPARE(r.found, 6);
    QCOMPARE(r.added, 2);
    QCOMPARE(r.known, 2);
    QCOMPARE(r.broken.size(), 2);
    QCOMPARE(r.broken[0].path, path("short.zqd"));
    QCOMPARE(r.broken[0].reason, QStringLiteral("файл короче заголовка (50 байт из 120)"));
    QCOMPARE(r.broken[1].path, path("март/cut.zqd"));
    QVERIFY(r.broken[1].reason.startsWith(QStringLiteral("файл обрезан")));
    QCOMPARE(r.summary(), QStringLiteral("Импортировано испытаний: 2, уже были в базе: 2, повреждённых файлов: 2"));

    const QList<TestRow> rows = db.query({});
    QCOMPARE(rows.size(), 3);
    QStringList paths;
    for (const TestRow& row : rows) paths << row.filePath;
    paths.sort();
    QCOMPARE(paths, (QStringList{QStringLiteral("/saved/c.zqd"), path("a.zqd"), path("март/b.ZQD")}));
    const SeriesResult s1 = db.seriesStats(QStringLiteral("С-1"));
    QCOMPARE(s1.stats.count, 2);
    // At an area of 22500, a gives 900/22.5 = 40 and b gives 880/22.5. The copy of a is not
    // counted a second time.
    QCOMPARE(s1.stats.meanFc, (40.0 + 880.0 / 22.5) / 2);

    // Importing again finds a, b, the copy and c all known. The broken files are reported again
    // because they are never stored.
    const ImportReport again = db.importFolder(folder.path(), StrengthStandard::En12390_3);
    QCOMPARE(again.added, 0);
    QCOMPARE(again.known, 4);
    QCOMPARE(again.broken.size(), 2);
    QCOMPARE(db.query({}).size(), 3);
  }

  // The history's filters, alone and together, on one set of rows.
  void filters_data() { engines(); }
  void filters() {
    if (skipPg()) QSKIP(qPrintable(pgMissing_));
    Fresh f = fresh();
    ResultsDatabase db(f.url, f.appHome());
    QVERIFY2(db.connect(), qPrintable(db.lastError()));
    const QList<TestRow> rows = {
        makeRow(QStringLiteral("1"), day(1, 8), QStringLiteral("Серия 12"), QStringLiteral("К1"),
                QStringLiteral("Иванов И.И."), 40.0, kPassed),
        makeRow(QStringLiteral("2"), day(1, 23, 59), QStringLiteral("серия 120"), QStringLiteral("К2"),
                QStringLiteral("Петрова"), 30.0, kFailed),
        makeRow(QStringLiteral("3"), day(2, 0, 0), QStringLiteral("Balka-7"), QStringLiteral("50%"),
                QStringLiteral("Алёна"), std::nullopt),
        makeRow(QStringLiteral("4"), day(3), QStringLiteral("BALKA-8"), QStringLiteral("5000"),
                QStringLiteral("ivanov"), 35.0, kPassed),
        makeRow(QStringLiteral("5"), day(4), QStringLiteral("С_1"), QStringLiteral("К5"), QStringLiteral("ИВАНОВ"),
                36.0, kPassed),
    };
    // write stores the whole list in one call and reports how many rows it wrote.
    const WriteResult w = db.write(rows);
    QVERIFY2(w.ok, qPrintable(w.error));
    QCOMPARE(w.written, 5);

    struct Case {
      const char* name;
      HistoryFilter filter;
      QStringList expected;
    };
    auto filter = [](auto setup) {
      HistoryFilter h;
      setup(h);
      return h;
    };
    // Row 2 at 23:59 still falls on day 1, while row 3 at 00:00 belongs to day 2. Series and
    // marking match anywhere in the text, ignoring case, so "СЕРИЯ 12" also finds "серия 120". "_"
    // and "%" only match themselves, and "nothing matches" must give an empty list rather than an
    // error.
    const QList<Case> cases = {
        {"everything, newest first", {}, {"К5", "5000", "50%", "К2", "К1"}},
        {"one day, its first and last second",
         filter([](HistoryFilter& h) { h.from = h.to = QDate(2024, 3, 1); }),
         {"К2", "К1"}},
        {"from a day on", filter([](HistoryFilter& h) { h.from = QDate(2024, 3, 2); }), {"К5", "5000", "50%"}},
        {"up to a day", filter([](HistoryFilter& h) { h.to = QDate(2024, 3, 2); }), {"50%", "К2", "К1"}},
        {"series, Cyrillic case",
         filter([](HistoryFilter& h) { h.series = QStringLiteral("СЕРИЯ 12"); }),
         {"К2", "К1"}},
        {"series, Latin case", filter([](HistoryFilter& h) { h.series = QStringLiteral("balka"); }), {"5000", "50%"}},
        {"an underscore is itself", filter([](HistoryFilter& h) { h.series = QStringLiteral("с_"); }), {"К5"}},
        {"a per cent sign is itself", filter([](HistoryFilter& h) { h.marking = QStringLiteral("0%"); }), {"50%"}},
        {"operator, any case",
         filter([](HistoryFilter& h) { h.operatorName = QStringLiteral("иванов"); }),
         {"К5", "К1"}},
        {"operator, ё typed as е", filter([](HistoryFilter& h) { h.operatorName = QStringLiteral("АЛЕНА"); }), {"50%"}},
        {"passed", filter([](HistoryFilter& h) { h.verdict = HistoryFilter::Verdict::Passed; }), {"К5", "5000", "К1"}},
        {"failed", filter([](HistoryFilter& h) { h.verdict = HistoryFilter::Verdict::Failed; }), {"К2"}},
        {"not judged", filter([](HistoryFilter& h) { h.verdict = HistoryFilter::Verdict::NotJudged; }), {"50%"}},
        {"together",
         filter([](HistoryFilter& h) {
           h.from = QDate(2024, 3, 1);
           h.series = QStringLiteral("сер");
           h.verdict = HistoryFilter::Verdict::Passed;
         }),
         {"К1"}},
        {"the newest two", filter([](HistoryFilter& h) { h.limit = 2; }), {"К5", "5000"}},
        {"nothing matches", filter([](HistoryFilter& h) { h.marking = QStringLiteral("нет"); }), {}},
    };
    // Each failure message names the case and prints what came back, because a bare failure inside
    // the loop would not show which case failed.
    for (const Case& c : cases) {
      QString error;
      const QStringList got = markings(db.query(c.filter, &error));
      QVERIFY2(error.isEmpty(), qPrintable(error));
      QVERIFY2(got == c.expected,
               qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), got.join(QStringLiteral(", ")))));
    }
  }

  // The tests of exactly one series text with a strength, oldest first, and their figures.
  void seriesStats_data() { engines(); }
  void seriesStats() {
    if (skipPg()) QSKIP(qPrintable(pgMissing_));
    Fresh f = fresh();
    ResultsDatabase db(f.url, f.appHome());
    const QString series = QStringLiteral("Кубы 2024-03-05");
    // connect() is never called here, so write must open the database itself.
    const WriteResult w = db.write({
        makeRow(QStringLiteral("c"), day(5, 11), series, QStringLiteral("3"), QString(), 40.0),
        makeRow(QStringLiteral("a"), day(5, 9), series, QStringLiteral("1"), QString(), 31.0),
        makeRow(QStringLiteral("b"), day(5, 10), series, QStringLiteral("2"), QString(), 31.0),
        makeRow(QStringLiteral("d"), day(5, 12), series, QStringLiteral("no area"), QString(), std::nullopt),
        makeRow(QStringLiteral("e"), day(5, 13), series + u'0', QStringLiteral("another"), QString(), 50.0),
        makeRow(QStringLiteral("g"), day(5, 14), QStringLiteral("кубы 2024-03-05"), QStringLiteral("case"), QString(),
                50.0),
    });
    QVERIFY2(w.ok, qPrintable(w.error));
    // Only rows whose series text matches exactly and that have a strength are counted. The longer
    // series, the lowercase one and the row without a strength are all left out. The rows come
    // back oldest first whatever the write order: mean (31 + 31 + 40) / 3 = 34, range 40 − 31 = 9,
    // and the outlier list holds index 2, the row with 40.
    const SeriesResult s = db.seriesStats(series);
    QCOMPARE(markings(s.rows), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    QCOMPARE(s.stats.count, 3);
    QCOMPARE(s.stats.meanFc, 34.0);
    QCOMPARE(s.stats.range, 9.0);
    QCOMPARE(s.stats.outliers, QList<int>{2});
    // A series with no rows gives a count of 0 rather than an error.
    QCOMPARE(db.seriesStats(QStringLiteral("нет такой")).stats.count, 0);
  }
};

QTEST_GUILESS_MAIN(TestDbEngines)
#include "tst_db_engines.moc"
