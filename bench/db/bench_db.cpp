// The results database as the history window uses it, with 100 000 tests in it:
//  - the history filtered by series as the operator types it (a part of the text, any
//    case): every keystroke is one query of the newest 1000 matching tests, the rows
//    converted for the table; a typed series that matches one series of three scans every
//    row, the worst case; a short text that matches thousands stops at the 1000 newest;
//  - the statistics of one series of three (the rows and their figures).
// 100 000 tests of one press over about three years (one every 15 min), series of three
// cubes, five operators, fc 25–45 MPa. SQLite in a temporary folder as the console keeps it
// (WAL, synchronous writes); PostgreSQL, where its server programs are installed, a server
// of its own on a Unix socket (fsync off, as the tests run it). Wall time of each call,
// median and 95th percentile of many; goals: a query under 50 ms, the statistics under 5 ms.
// bench_db [tests=100000] [queries=200]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchCommon.h"
#include "PostgresServer.h"
#include "db/ResultsDatabase.h"

namespace {

const QStringList kOperators = {QStringLiteral("Иванов И.И."), QStringLiteral("Петрова А.С."),
                                QStringLiteral("Сидоренко"), QStringLiteral("Алёна К."), QStringLiteral("Смирнов")};

QList<TestRow> makeRows(int count) {
  QRandomGenerator rng(20240305);
  QList<TestRow> rows;
  rows.reserve(count);
  const QDateTime start(QDate(2022, 1, 10), QTime(8, 0));
  for (int i = 0; i < count; ++i) {
    TestRow r;
    r.testedAt = start.addSecs(qint64(i) * 900);
    r.operatorName = kOperators[int(rng.bounded(kOperators.size()))];
    r.machineName = QStringLiteral("Пресс-1");
    r.serialNumber = 1207;
    r.series = QStringLiteral("Серия %1").arg(i / 3, 5, 10, QLatin1Char('0'));
    r.marking = QStringLiteral("К%1").arg(i % 3 + 1);
    r.size = QStringLiteral("150х150х150");
    r.areaMm2 = 22500;
    r.program = QStringLiteral("Нагрузить до 1500 кН со скоростью 13.5 кН/с");
    const double fc = 25.0 + rng.bounded(20.0);
    r.fcMpa = fc;
    r.fmaxKn = fc * 22.5;
    r.dmaxMm = 1.0 + rng.bounded(1.0);
    r.rateMpaPerS = 0.5 + rng.bounded(0.3);
    r.rateKnPerS = *r.rateMpaPerS * 22.5;
    r.verdict = rng.bounded(10) ? QStringLiteral("соответствует") : QStringLiteral("не соответствует");
    r.standard = QStringLiteral("EN 12390-3");
    r.filePath = QStringLiteral("/home/lab/Ostrak/DBCustom/%1.zqd").arg(i);
    r.checksum = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
    rows.append(r);
  }
  return rows;
}

template <typename F>
std::vector<double> timeEach(int runs, F call) {
  std::vector<double> ms;
  QElapsedTimer t;
  for (int i = 0; i < runs; ++i) {
    t.start();
    call(i);
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  return ms;
}

// rows: the rows of the last call (read after the calls, through the reference).
void print(const char* what, const std::vector<double>& ms, const int& rows) {
  const QString label = QString::fromUtf8(what).leftJustified(58);
  std::printf("  %s median %7.2f ms   p95 %7.2f ms   (%d rows)\n", label.toUtf8().constData(), bench::median(ms),
              bench::percentile(ms, 0.95), rows);
}

bool run(const QString& name, const QString& url, const QString& appHome, const QList<TestRow>& rows, int queries) {
  ResultsDatabase db(url, appHome);
  if (!db.connect()) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(db.lastError()));
    return false;
  }
  std::printf("%s (%s)\n", qPrintable(name), qPrintable(db.describe()));
  QElapsedTimer t;
  t.start();
  for (qsizetype from = 0; from < rows.size(); from += 10000) {
    const WriteResult w = db.write(rows.mid(from, 10000));
    if (!w.ok) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(w.error));
      return false;
    }
  }
  std::printf("  %lld tests written in %.1f s (transactions of 10 000)\n", qlonglong(rows.size()),
              double(t.elapsed()) / 1000.0);

  const int seriesCount = int(rows.size() / 3);
  QRandomGenerator rng(7);
  std::vector<int> picks;
  for (int i = 0; i < queries; ++i) picks.push_back(int(rng.bounded(seriesCount)));

  db.query({});  // the first query reads the indexes in
  int got = 0;
  auto filtered = [&](const QString& series) {
    HistoryFilter f;
    f.series = series;
    got = int(db.query(f).size());
  };
  print("history, no filter (the newest 1000)", timeEach(queries, [&](int) { got = int(db.query({}).size()); }), got);
  print("history, series typed whole in lower case (\"серия 01234\")",
        timeEach(queries, [&](int i) { filtered(QStringLiteral("серия %1").arg(picks[i], 5, 10, QLatin1Char('0'))); }),
        got);
  print(
      "history, a part of a series (\"ИЯ 0123\", 30 rows)",
      timeEach(queries, [&](int i) { filtered(QStringLiteral("ИЯ %1").arg(picks[i] / 10, 4, 10, QLatin1Char('0'))); }),
      got);
  print("history, the first key typed (\"с\": the newest 1000)",
        timeEach(queries, [&](int) { filtered(QStringLiteral("с")); }), got);
  print("history, series and operator and verdict",
        timeEach(queries,
                 [&](int i) {
                   HistoryFilter f;
                   f.series = QStringLiteral("%1").arg(picks[i] / 100, 3, 10, QLatin1Char('0'));
                   f.operatorName = QStringLiteral("иванов");
                   f.verdict = HistoryFilter::Verdict::Passed;
                   got = int(db.query(f).size());
                 }),
        got);
  print("series statistics, a series of 3",
        timeEach(queries,
                 [&](int i) {
                   got = int(
                       db.seriesStats(QStringLiteral("Серия %1").arg(picks[i], 5, 10, QLatin1Char('0'))).rows.size());
                 }),
        got);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int tests = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int queries = argc > 2 ? std::atoi(argv[2]) : 200;
  const QList<TestRow> rows = makeRows(tests);
  std::printf("bench_db: %d tests, %d calls of each\n", tests, queries);

  QTemporaryDir home;
  run(QStringLiteral("SQLite"), QString(), home.path() + u'/', rows, queries);

  if (PostgresServer::binDir().isEmpty()) {
    std::printf("PostgreSQL: skipped, its server programs are not installed\n");
    return 0;
  }
  PostgresServer pg;
  QString error;
  QString url;
  if (!pg.setUp(&error) || (url = pg.createDatabase(QStringLiteral("bench"), &error)).isEmpty()) {
    std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(error));
    return 1;
  }
  QTemporaryDir pgHome;
  run(QStringLiteral("PostgreSQL"), url, pgHome.path() + u'/', rows, queries);
  return 0;
}
