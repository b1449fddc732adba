// The recovery file on its own: what a reader of result files finds in it at every moment
// of a recording, what the start of the console reads from it, where "Нет" puts it, and a
// write that fails.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "TestUtil.h"
#include "results/Recovery.h"
#include "results/ResultFile.h"
#include "results/TTestRecord.h"

namespace {

TResultHeader header(const QString& series) {
  ResultFile::SaveValues v;
  v.dateText = QStringLiteral("12.12.2026");
  v.areaValue = 22500;
  return ResultFile::buildHeader(
      {QStringLiteral("150x150x150"), QStringLiteral("К-1"), series, QStringLiteral("22500")}, v, 0);
}

void commit(TTestRecord& r, int32_t i) {
  r.timeMs[i] = uint32_t(50 * i);
  r.forceN[i] = 1000 * i;
  r.deformUm[i] = -3 * i;  // negative values survive the little-endian round trip
  r.sampleCount = i + 1;
}

}  // namespace

class TestRecovery : public QObject {
  Q_OBJECT

 private slots:
  // After every append the file reads as a whole result of exactly the samples written,
  // in batches of any size; a file begun again starts empty.
  void readableAtEveryMoment() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DBCustom/recovery.zqd"));  // its folder is made
    auto record = std::make_unique<TTestRecord>();
    RecoveryWriter w;
    QString reason;
    QVERIFY(w.begin(path, header(QStringLiteral("Серия 1")), QDateTime(QDate(2026, 12, 12), QTime(14, 5, 9)), &reason));
    for (int32_t batch : {1, 1, 63, 64, 65, 200}) {
      for (int32_t k = 0; k < batch; ++k) commit(*record, record->sampleCount);
      QVERIFY(w.append(*record, &reason));
      auto read = std::make_unique<TTestRecord>();
      const ResultFile::ReadResult r = ResultFile::read(readFile(path), *read);
      QCOMPARE(r.outcome, ResultFile::ReadOutcome::Loaded);
      QVERIFY(!r.partial());
      QCOMPARE(read->sampleCount, record->sampleCount);
      QCOMPARE(read->deformUm[read->sampleCount - 1], record->deformUm[record->sampleCount - 1]);
      QCOMPARE(r.header.seriesText(), QStringLiteral("Серия 1"));
    }
    const std::optional<Recovery::Pending> p = Recovery::pending(path);
    QVERIFY(p);
    QCOMPARE(p->samples, uint32_t(record->sampleCount));
    QCOMPARE(p->started, QDateTime(QDate(2026, 12, 12), QTime(14, 5, 9)));
    QCOMPARE(Recovery::offerText(*p),
             QStringLiteral("Восстановить незаписанное испытание от 12.12.2026 14:05 (серия Серия 1, 394 точек)?"));
    w.finish();
    QVERIFY(QFile::exists(path));
    QVERIFY(w.begin(path, header(QStringLiteral("Серия 2")), QDateTime::currentDateTime(), &reason));
    QCOMPARE(Recovery::pending(path)->samples, 0u);
    w.discard();
    QVERIFY(!QFile::exists(path));
  }

  // What start-up finds: no file, a file shorter than a header, a file cut in the middle of a
  // sample after its count was written (a power cut), a header announcing more than present.
  void pendingFiles() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recovery.zqd"));
    QVERIFY(!Recovery::pending(path));
    QVERIFY(writeFile(path, QByteArray(119, '\0')));
    QVERIFY(!Recovery::pending(path));
    auto record = std::make_unique<TTestRecord>();
    for (int32_t i = 0; i < 10; ++i) commit(*record, i);
    QString reason;
    {
      RecoveryWriter w;
      QVERIFY(w.begin(path, header(QStringLiteral("С")), QDateTime::currentDateTime(), &reason));
      QVERIFY(w.append(*record, &reason));
    }
    QFile f(path);
    QVERIFY(f.resize(120 + 12 * 7 + 5));
    QCOMPARE(Recovery::pending(path)->samples, 7u);
  }

  // "Нет": into "Unsaved" beside the file, under the start time; a second file of the same
  // start gets a number; the bytes are the same, nothing deleted.
  void movedAside() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recovery.zqd"));
    const QDateTime start(QDate(2026, 12, 12), QTime(14, 5, 9));
    auto record = std::make_unique<TTestRecord>();
    commit(*record, 0);
    QStringList moved;
    for (int round = 0; round < 2; ++round) {
      RecoveryWriter w;
      QString reason;
      QVERIFY(w.begin(path, header(QStringLiteral("С")), start, &reason));
      QVERIFY(w.append(*record, &reason));
      w.finish();
      const QByteArray bytes = readFile(path);
      const QString to = Recovery::moveToUnsaved(path, &reason);
      QVERIFY2(!to.isEmpty(), qPrintable(reason));
      QCOMPARE(readFile(to), bytes);
      QVERIFY(!QFile::exists(path));
      moved << QFileInfo(to).fileName();
    }
    QCOMPARE(moved, QStringList({QStringLiteral("recovery_2026-12-12_140509.zqd"),
                                 QStringLiteral("recovery_2026-12-12_140509_2.zqd")}));
  }

  // A disk that refuses: the failing append says why, once; the writer then stops.
  void failedWrite() {
    if (!QFile::exists(QStringLiteral("/dev/full"))) QSKIP("no /dev/full here");
    auto record = std::make_unique<TTestRecord>();
    commit(*record, 0);
    RecoveryWriter w;
    QString reason;
    QVERIFY(!w.begin(QStringLiteral("/dev/full"), header(QStringLiteral("С")), QDateTime::currentDateTime(), &reason));
    QVERIFY(!reason.isEmpty());
    QVERIFY(!w.active());
    QVERIFY(w.append(*record, &reason));  // nothing to do, nothing said
  }
};

QTEST_GUILESS_MAIN(TestRecovery)
#include "tst_results_recovery.moc"
