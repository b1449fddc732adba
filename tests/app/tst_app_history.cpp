// The results database through the window: a saved test becomes a row with the operator,
// the machine and the program; a database that is away takes nothing and the row waits in
// the queue, said in the status bar; "Импорт результатов..." brings in a folder; the history
// window opens a test at rest only; a protocol prints its series on a second page.
#include <QAction>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <clocale>

#include "DbTestData.h"
#include "RecordedTest.h"
#include "TMainForm.h"
#include "TestConsole.h"
#include "db/ResultsDatabase.h"
#include "history/HistoryModel.h"
#include "history/THistoryForm.h"
#include "platform/Cp1251.h"

namespace {

// The rows of the console's own database (the SQLite file in its folder), newest first.
QList<TestRow> rowsOf(const TestConsole& c) {
  ResultsDatabase db(QString(), c.home.path() + QLatin1Char('/'));
  return db.query(HistoryFilter{});
}

void trigger(TestConsole& c, const char* action) { c.ctl<QAction>(action)->trigger(); }

// A folder of result files: three of the series "Серия 9", one broken.
QString fillFolder(const QTemporaryDir& dir) {
  const QString folder = dir.filePath(QStringLiteral("old"));
  QDir().mkpath(folder + QStringLiteral("/2024"));
  writeFile(folder + QStringLiteral("/К-1.zqd"),
            resultFileBytes(QStringLiteral("Серия 9"), QStringLiteral("К-1"), QStringLiteral("22500"), 900));
  writeFile(folder + QStringLiteral("/2024/К-2.ZQD"),
            resultFileBytes(QStringLiteral("Серия 9"), QStringLiteral("К-2"), QStringLiteral("22500"), 922.5));
  writeFile(folder + QStringLiteral("/К-3.zqd"),
            resultFileBytes(QStringLiteral("Серия 9"), QStringLiteral("К-3"), QStringLiteral("22500"), 675));
  writeFile(folder + QStringLiteral("/broken.zqd"), QByteArray(50, 'x'));
  return folder;
}

// "Импорт результатов..." of folder, answered; the report's text.
QString importFolder(TestConsole& c, const QString& folder) {
  c.boxes.folderAnswers << folder;
  trigger(c, "menuImport");
  if (!waitFor([&] { return !c.boxes.messages.isEmpty(); }, 10000)) return QString();
  return c.boxes.messages.takeFirst();
}

}  // namespace

class TestHistoryWindow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }

  // The automatic save gives the row: the test's texts and results, who and where, the
  // program; a copy of the same file saved elsewhere is the same test.
  void savedTestBecomesARow() {
    TestConsole c(QString(), platform::toCp1251(QStringLiteral("[USER]\nNAME=Иванов\nMACHINE=Пресс-1\n")));
    c.ctl<TEdit>("edSeria")->setText(QStringLiteral("Серия 5"));
    c.ctl<TEdit>("edFREEmarka")->setText(QStringLiteral("К-2"));
    c.ctl<TEdit>("edFREEsize")->setText(QStringLiteral("10000"));
    recordTest(c, 150);
    QList<TestRow> rows;
    QVERIFY(waitFor(
        [&] {
          rows = rowsOf(c);
          return rows.size() == 1;
        },
        10000));
    const TestRow& r = rows[0];
    QCOMPARE(r.series, QStringLiteral("Серия 5"));
    QCOMPARE(r.marking, QStringLiteral("К-2"));
    QCOMPARE(r.areaMm2, 10000);
    QCOMPARE(r.operatorName, QStringLiteral("Иванов"));
    QCOMPARE(r.machineName, QStringLiteral("Пресс-1"));
    QVERIFY2(r.program.startsWith(QStringLiteral("нагружение до 100 кН со скоростью 5.0 кН/с, выдержка 0 мин")),
             qPrintable(r.program));
    const TTestRecord& record = c.controller().record();
    QCOMPARE(r.fmaxKn, *std::max_element(record.forceN, record.forceN + record.sampleCount) / 1000.0);
    QVERIFY(r.fcMpa && qAbs(*r.fcMpa - r.fmaxKn * 1000 / 10000) < 1e-9);
    QCOMPARE(r.standard, QStringLiteral("EN 12390-3"));
    QVERIFY(QFileInfo(r.filePath).isFile());
    QCOMPARE(r.checksum, fileChecksum(readFile(r.filePath)));

    c.boxes.saveAnswers << c.home.file(QStringLiteral("copy.zqd"));
    c.button("btSaveToFile")->click();
    QCOMPARE(c.boxes.messages, QStringList());
    QTest::qWait(300);
    QCOMPARE(rowsOf(c).size(), 1);
  }

  // A database that cannot be reached: the test is saved all the same, its row waits in
  // the queue in "DBCustom", and the status bar says so.
  void rowQueuedWhileAway() {
    TestConsole c(QString(), QByteArray("[DATABASE]\nURL=postgresql://lab@/results?host=/no/such/folder\n"));
    recordTest(c, 150);
    QVERIFY(waitFor([&] { return c->statusBar()->currentMessage().startsWith(QStringLiteral("База результатов")); },
                    10000));
    QCOMPARE(c->statusBar()->currentMessage(),
             QStringLiteral("База результатов недоступна: испытание записано в очередь (1)"));
    QCOMPARE(QDir(c.home.file(QStringLiteral("DBCustom"))).entryList({QStringLiteral("*.zqd")}).size(), 1);
    QVERIFY(QFileInfo(c.home.file(QStringLiteral("DBCustom/results-queue.jsonl"))).size() > 0);
  }

  // "Импорт результатов...": the files of a folder and its subfolders, known ones skipped
  // the second time, the broken one named; the history shows them and opens one at rest.
  void importAndOpenFromHistory() {
    QTemporaryDir dir;
    const QString folder = fillFolder(dir);
    TestConsole c;
    QString report = importFolder(c, folder);
    QVERIFY2(
        report.startsWith(QStringLiteral("Импортировано испытаний: 3, уже были в базе: 0, повреждённых файлов: 1")),
        qPrintable(report));
    QVERIFY2(report.contains(QDir::toNativeSeparators(folder + QStringLiteral("/broken.zqd"))), qPrintable(report));
    report = importFolder(c, folder);
    QVERIFY2(report.startsWith(QStringLiteral("Импортировано испытаний: 0, уже были в базе: 3")), qPrintable(report));

    trigger(c, "menuHistory");
    auto* history = c->findChild<THistoryForm*>(QStringLiteral("HistoryForm"));
    QVERIFY(history);
    QVERIFY(history->isVisible());
    QVERIFY(waitFor([&] { return history->model()->rowCount() == 3; }, 3000));

    // Not while a program is in force.
    c.acceptLoadKn();
    emit history->openRequested(folder + QStringLiteral("/К-3.zqd"));
    QCOMPARE(c.boxes.messages.size(), 1);
    QCOMPARE(c.controller().record().sampleCount, 0);
    c.button("btFREEclear")->click();
    c.boxes.clear();
    emit history->openRequested(folder + QStringLiteral("/К-3.zqd"));
    QCOMPARE(c.boxes.messages, QStringList());
    QCOMPARE(c.ctl<TEdit>("edFREEmarka")->text(), QStringLiteral("К-3"));
    QVERIFY(c.controller().record().sampleCount > 100);
  }

  // [PRINT] SERIES_PAGE=1: a test of a series of three prints the series on a second page.
  void seriesOnSecondPage() {
    QTemporaryDir dir;
    const QString folder = fillFolder(dir);
    TestConsole c(QString(), QByteArray("[PRINT]\nTO_PDF=1\nSERIES_PAGE=1\n"));
    QVERIFY(!importFolder(c, folder).isEmpty());
    c.boxes.openAnswers << folder + QStringLiteral("/К-1.zqd");
    c.button("btLoadFromFile")->click();
    c.button("btPrintFile")->click();
    QCOMPARE(c.boxes.messages, QStringList());
    const QDir protocols(c.home.file(QStringLiteral("Protocols")));
    const QStringList pdfs = protocols.entryList({QStringLiteral("*.pdf")});
    QCOMPARE(pdfs.size(), 1);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {protocols.filePath(pdfs[0])});
    QVERIFY(info.waitForFinished(10000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\nPages:\\s+2\\n"))), qPrintable(text));
  }
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_app_history.moc"
