// The parts of the results database that need no database: the row of a result file, the
// queue file, the database URL and the series statistics.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "DbTestData.h"
#include "TestUtil.h"
#include "db/DatabaseUrl.h"
#include "db/ResultsDatabase.h"
#include "db/ResultsQueue.h"
#include "db/SeriesStats.h"
#include "db/TestRow.h"
#include "platform/SafeFile.h"

namespace {

TestRow sampleRow(const QString& checksum, bool withStrength = true) {
  TestRow r;
  r.testedAt = QDateTime(QDate(2024, 3, 5), QTime(10, 2, 21));
  r.operatorName = QStringLiteral("Иванов");
  r.machineName = QStringLiteral("Пресс-1");
  r.serialNumber = 1207;
  r.series = QStringLiteral("Серия 12");
  r.marking = QStringLiteral("М-7");
  r.size = QStringLiteral("150х150х150");
  r.areaMm2 = 22500;
  r.program = QStringLiteral("Нагрузить до 100 кН со скоростью 5 кН/с");
  r.fmaxKn = 900.125;
  r.dmaxMm = 1.234;
  if (withStrength) {
    r.fcMpa = 40.005555555555555;
    r.rateMpaPerS = 0.6;
    r.rateKnPerS = 13.5;
    r.verdict = QStringLiteral("соответствует");
  }
  r.standard = QStringLiteral("EN 12390-3");
  r.filePath = QStringLiteral("/home/lab/Ostrak/DBCustom/М-7.zqd");
  r.checksum = checksum;
  return r;
}

int fault(const QString&) { return ENOSPC; }

}  // namespace

class TestDbRows : public QObject {
  Q_OBJECT

 private slots:
  // A steady 0.6 MPa/s to 900 kN on a 150 mm cube: fc 40 MPa, judged; the texts of the
  // header, the area as typed, the checksum of the bytes.
  void rowOfResultFile() {
    const QByteArray bytes =
        resultFileBytes(QStringLiteral("Серия 12"), QStringLiteral("М-7"), QStringLiteral("22500"), 900.0);
    QString error;
    const auto row = rowFromResultFile(QStringLiteral("/nowhere/a.zqd"), bytes, StrengthStandard::En12390_3, &error);
    QVERIFY2(row, qPrintable(error));
    QCOMPARE(row->series, QStringLiteral("Серия 12"));
    QCOMPARE(row->marking, QStringLiteral("М-7"));
    QCOMPARE(row->size, QStringLiteral("150х150х150"));
    QCOMPARE(row->areaMm2, 22500);
    QCOMPARE(row->fmaxKn, 900.0);
    QVERIFY(row->fcMpa);
    QCOMPARE(*row->fcMpa, 40.0);
    QVERIFY(row->rateMpaPerS && std::abs(*row->rateMpaPerS - 0.6) < 0.01);
    QVERIFY(row->rateKnPerS && std::abs(*row->rateKnPerS - 13.5) < 0.2);
    QCOMPARE(row->verdict, QStringLiteral("соответствует"));
    QCOMPARE(row->standard, QStringLiteral("EN 12390-3"));
    QCOMPARE(row->checksum, fileChecksum(bytes));
    QCOMPARE(row->checksum.size(), 64);
    // A file that is not on disk: the header's day.
    QCOMPARE(row->testedAt, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));

    // Saved today: the file's own time, to the second.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.zqd"));
    const QByteArray today = resultFileBytes(QStringLiteral("С"), QStringLiteral("М"), QStringLiteral("22500"), 900.0,
                                             13.5, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    QVERIFY(writeFile(path, today));
    const auto saved = rowFromResultFile(path, today, StrengthStandard::En12390_3);
    QVERIFY(saved);
    const QDateTime modified = QFileInfo(path).lastModified();
    QCOMPARE(saved->testedAt.date(), modified.date());
    QCOMPARE(saved->testedAt.time().msec(), 0);
    QVERIFY(qAbs(saved->testedAt.secsTo(modified)) <= 1);

    // No area: no strength, no stress rate, no verdict; the force rate stays.
    const auto bare =
        rowFromResultFile(QString(), resultFileBytes(QStringLiteral("С"), QStringLiteral("М"), QString(), 90.0),
                          StrengthStandard::En12390_3);
    QVERIFY(bare);
    QCOMPARE(bare->areaMm2, 0);
    QVERIFY(!bare->fcMpa && !bare->rateMpaPerS);
    QVERIFY(bare->rateKnPerS);
    QCOMPARE(bare->verdict, QString());
  }

  void brokenFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray good = resultFileBytes(QStringLiteral("С"), QStringLiteral("М"), QStringLiteral("22500"), 900.0);
    QByteArray foreign = good;
    foreign[14] = '9';
    QTest::newRow("empty") << QByteArray() << QStringLiteral("файл короче заголовка (0 байт из 120)");
    QTest::newRow("half a header") << good.left(60) << QStringLiteral("файл короче заголовка (60 байт из 120)");
    QTest::newRow("another format") << foreign << QStringLiteral("неверный формат файла");
    // 673 samples announced, 100 and a part present.
    QTest::newRow("cut short") << good.left(120 + 12 * 100 + 5)
                               << QStringLiteral("файл обрезан: измерений 100 из 673 заявленных");
  }
  void brokenFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(!rowFromResultFile(QStringLiteral("x.zqd"), bytes, StrengthStandard::En12390_3, &error));
    QCOMPARE(error, reason);
  }

  // Two connections to one new SQLite file (the console's worker and its history window, or
  // two consoles) creating the schema at the same moment: both end connected at the last
  // version, none half-migrated.
  void sqliteSchemaCreatedOnceByTwo() {
    QTemporaryDir home;
    for (int round = 0; round < 5; ++round) {
      QDir(home.path()).removeRecursively();
      QDir().mkpath(home.path());
      bool ok[2] = {false, false};
      int versions[2] = {0, 0};
      QString errors[2];
      std::thread others([&] {
        ResultsDatabase db(QString(), home.path() + QLatin1Char('/'));
        ok[1] = db.connect();
        errors[1] = db.lastError();
        versions[1] = db.schemaVersion();
      });
      {
        ResultsDatabase db(QString(), home.path() + QLatin1Char('/'));
        ok[0] = db.connect();
        errors[0] = db.lastError();
        versions[0] = db.schemaVersion();
      }
      others.join();
      QVERIFY2(ok[0] && ok[1], qPrintable(errors[0] + QStringLiteral(" / ") + errors[1]));
      QCOMPARE(versions[0], ResultsDatabase::kSchemaVersion);
      QCOMPARE(versions[1], ResultsDatabase::kSchemaVersion);
    }
  }

  void checksum() {
    QCOMPARE(fileChecksum("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  }

  // Rows go into the queue and come back whole (absent values too); taken out by checksum,
  // the file goes when it is empty; a line that is no row is kept, never dropped.
  void queueFile() {
    QTemporaryDir dir;
    ResultsQueue queue(dir.filePath(QStringLiteral("DBCustom/results-queue.jsonl")));
    QCOMPARE(queue.count(), 0);
    const TestRow a = sampleRow(QStringLiteral("aa")), b = sampleRow(QStringLiteral("bb"), false);
    QVERIFY(queue.append(a));
    QVERIFY(queue.append(b));
    QCOMPARE(queue.rows(), (QList<TestRow>{a, b}));
    QCOMPARE(readFile(queue.path()).count('\n'), 2);

    QVERIFY(queue.remove({QStringLiteral("aa")}));
    QCOMPARE(queue.rows(), QList<TestRow>{b});
    QVERIFY(queue.remove({QStringLiteral("bb")}));
    QCOMPARE(queue.count(), 0);
    QVERIFY(!QFile::exists(queue.path()));

    QVERIFY(writeFile(queue.path(), "{\"not\": \"a row\"}\n"));
    QVERIFY(queue.append(a));
    QCOMPARE(queue.count(), 2);
    QVERIFY(queue.remove({QStringLiteral("aa")}));
    QCOMPARE(readFile(queue.path()), QByteArray("{\"not\": \"a row\"}\n"));

    // A write the system refuses leaves the queue as it was.
    platform::setWriteFaultForTesting(fault);
    QString error;
    QVERIFY(!queue.append(b, &error));
    platform::setWriteFaultForTesting(nullptr);
    QVERIFY(!error.isEmpty());
    QCOMPARE(queue.count(), 1);
  }

  void urls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("described");  // empty: refused
    QTest::addColumn<QString>("host");
    QTest::newRow("empty: the embedded file")
        << QString() << QStringLiteral("SQLite /home/lab/DBCustom/results.sqlite") << QString();
    QTest::newRow("sqlite, relative") << QStringLiteral("sqlite:other/h.sqlite")
                                      << QStringLiteral("SQLite /home/lab/other/h.sqlite") << QString();
    QTest::newRow("sqlite, absolute") << QStringLiteral("sqlite:/srv/h.sqlite")
                                      << QStringLiteral("SQLite /srv/h.sqlite") << QString();
    QTest::newRow("tcp with a port") << QStringLiteral("postgresql://lab@server:5433/results")
                                     << QStringLiteral("PostgreSQL lab@server:5433/results")
                                     << QStringLiteral("server");
    QTest::newRow("postgres scheme, no user")
        << QStringLiteral("postgres://server/results") << QStringLiteral("PostgreSQL server/results")
        << QStringLiteral("server");
    QTest::newRow("unix socket") << QStringLiteral("postgresql://lab@/results?host=/run/postgresql")
                                 << QStringLiteral("PostgreSQL lab@/run/postgresql/results")
                                 << QStringLiteral("/run/postgresql");
    QTest::newRow("sslmode") << QStringLiteral("postgresql://lab@server/results?sslmode=require")
                             << QStringLiteral("PostgreSQL lab@server/results") << QStringLiteral("server");
    QTest::newRow("password in the user part")
        << QStringLiteral("postgresql://lab:s3cret@server/results") << QString() << QString();
    QTest::newRow("password as an option")
        << QStringLiteral("postgresql://lab@server/results?password=s3cret") << QString() << QString();
    QTest::newRow("unknown option") << QStringLiteral("postgresql://lab@server/results?options=-c%20x=1") << QString()
                                    << QString();
    QTest::newRow("unknown sslmode") << QStringLiteral("postgresql://lab@server/results?sslmode=x%20host=evil")
                                     << QString() << QString();
    QTest::newRow("no database") << QStringLiteral("postgresql://lab@server/") << QString() << QString();
    QTest::newRow("another scheme") << QStringLiteral("mysql://lab@server/results") << QString() << QString();
  }
  void urls() {
    QFETCH(QString, url);
    QFETCH(QString, described);
    QFETCH(QString, host);
    QString error;
    const auto t = parseDatabaseUrl(url, QStringLiteral("/home/lab/"), &error);
    if (described.isEmpty()) {
      QVERIFY(!t);
      QVERIFY(!error.isEmpty());
      QVERIFY2(!error.contains(QStringLiteral("s3cret")), qPrintable(error));
      return;
    }
    QVERIFY2(t, qPrintable(error));
    QCOMPARE(t->describe(), described);
    QCOMPARE(t->host, host);
  }

  void seriesStatistics_data() {
    QTest::addColumn<QList<double>>("fc");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("range");
    QTest::addColumn<double>("stdDev");
    QTest::addColumn<QList<int>>("outliers");
    QTest::newRow("none") << QList<double>{} << 0.0 << 0.0 << 0.0 << QList<int>{};
    QTest::newRow("one specimen") << QList<double>{35.0} << 35.0 << 0.0 << 0.0 << QList<int>{};
    QTest::newRow("a close triple") << QList<double>{38.0, 40.0, 42.0} << 40.0 << 4.0 << 2.0 << QList<int>{};
    // Mean 34, 40 is 17.6 % above it.
    QTest::newRow("one cube too strong") << QList<double>{31.0, 31.0, 40.0} << 34.0 << 9.0 << std::sqrt(27.0)
                                         << QList<int>{2};
    QTest::newRow("exactly 15 % either side: not marked")
        << QList<double>{85.0, 115.0} << 100.0 << 30.0 << std::sqrt(450.0) << QList<int>{};
    QTest::newRow("both ends beyond 15 %")
        << QList<double>{20.0, 30.0, 40.0} << 30.0 << 20.0 << 10.0 << QList<int>{0, 2};
  }
  void seriesStatistics() {
    QFETCH(QList<double>, fc);
    QFETCH(double, mean);
    QFETCH(double, range);
    QFETCH(double, stdDev);
    QFETCH(QList<int>, outliers);
    const SeriesStats s = ::seriesStatistics(fc);
    QCOMPARE(s.count, fc.size());
    QCOMPARE(s.meanFc, mean);
    QCOMPARE(s.range, range);
    QVERIFY2(std::abs(s.stdDev - stdDev) < 1e-12, qPrintable(QString::number(s.stdDev)));
    QCOMPARE(s.outliers, outliers);
    if (!fc.isEmpty()) {
      QCOMPARE(s.minFc, *std::min_element(fc.begin(), fc.end()));
      QCOMPARE(s.maxFc, *std::max_element(fc.begin(), fc.end()));
    }
  }
};

QTEST_GUILESS_MAIN(TestDbRows)
#include "tst_db_rows.moc"
