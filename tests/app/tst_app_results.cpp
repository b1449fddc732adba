// Saving and loading results through the window: a recorded test saved with "Сохранить" and
// loaded with "Открыть" into a fresh console (the same samples, maxima, specimen fields and
// view), the guards of both buttons, and what the operator is told when a file cannot be
// written or trusted.
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <vector>

#include "RecordedTest.h"
#include "TMainForm.h"
#include "TestConsole.h"
#include "chart/TChart.h"
#include "link/Frame.h"
#include "link/Measurement.h"
#include "link/PressConnection.h"
#include "platform/SafeFile.h"
#include "results/ResultFile.h"

namespace {

// Fills the four specimen edits from a SpecimenTexts in the order size, marking, series, area, the
// same order specimenShown reads them back.
void setSpecimen(TestConsole& c, const SpecimenTexts& s) {
  c.ctl<TEdit>("edSize")->setText(s.size);
  c.ctl<TEdit>("edFREEmarka")->setText(s.marking);
  c.ctl<TEdit>("edSeria")->setText(s.series);
  c.ctl<TEdit>("edFREEsize")->setText(s.area);
}

// Reads the four edits back into a SpecimenTexts in member order (size, marking, series, area), so
// it can be compared field by field with what setSpecimen or a file put there.
SpecimenTexts specimenShown(TestConsole& c) {
  return {c.ctl<TEdit>("edSize")->text(), c.ctl<TEdit>("edFREEmarka")->text(), c.ctl<TEdit>("edSeria")->text(),
          c.ctl<TEdit>("edFREEsize")->text()};
}

// Copies of the three sample arrays cut to the record's count, so the defaulted == checks the
// count and every value at once: records of 150 and 151 samples never compare equal.
struct Samples {
  std::vector<int32_t> deform, force;
  std::vector<uint32_t> time;
  bool operator==(const Samples&) const = default;
};

// Takes only the first sampleCount entries of each array; whatever lies past the count in the
// record is ignored.
Samples samplesOf(const TTestRecord& r) {
  return {{r.deformUm, r.deformUm + r.sampleCount},
          {r.forceN, r.forceN + r.sampleCount},
          {r.timeMs, r.timeMs + r.sampleCount}};
}

// What a load shows; a load that is refused must leave all of it.
struct Shown {
  // The specimen texts in the order size, marking, series, area, so one list comparison tells
  // whether a load replaced any of them.
  QStringList fields;
  QString fmax, dmax;
  // The record's count, which can differ from the chart's points when a load is refused.
  int32_t sampleCount;
  // Points in the red series, the F(L) trace; after a load it should hold one point per sample.
  int points;
};

// A snapshot of everything a load changes, taken before and after a load so that a refused load
// can be shown to have left it all.
Shown shown(TestConsole& c) {
  const SpecimenTexts s = specimenShown(c);
  return {{s.size, s.marking, s.series, s.area},
          c.ctl<TStaticText>("stFMAX")->text(),
          c.ctl<TStaticText>("stDMAX")->text(),
          c.controller().record().sampleCount,
          c.ctl<TPointSeries>("srsRed")->count()};
}

// The file dialogs' requests in full; the answers come from the console's TestBoxes.
class DialogSpy : public platform::IMessageBoxes {
 public:
  // Installs itself as the platform's dialog handler; it is declared after its console so it is
  // destroyed first and hands the handler back to boxes that still exist.
  explicit DialogSpy(TestBoxes& boxes) : boxes_(boxes) { platform::setMessageBoxes(this); }
  ~DialogSpy() override { platform::setMessageBoxes(&boxes_); }
  void show(const platform::MessageBoxRequest& r) override { boxes_.show(r); }
  void beep(platform::Beep kind) override { boxes_.beep(kind); }
  QString askSaveFile(const platform::FileDialogRequest& r) override {
    // Keeps the whole request (title, filter, folder, extension, prompt) before forwarding, while
    // the answer still comes from the queue in TestBoxes.
    saves.append(r);
    return boxes_.askSaveFile(r);
  }
  QString askOpenFile(const platform::FileDialogRequest& r) override {
    opens.append(r);
    return boxes_.askOpenFile(r);
  }
  QList<platform::FileDialogRequest> saves, opens;

 private:
  TestBoxes& boxes_;
};

// A result file written by the results library: n samples of a loading curve.
QByteArray resultFile(int n, const SpecimenTexts& specimen, int32_t areaValue) {
  // A fresh record; only the first n entries of each array are set, and n must not exceed
  // TTestRecord::kMaxSamples.
  auto r = std::make_unique<TTestRecord>();
  for (int i = 0; i < n; ++i) {
    // Sample i is 10·i µm, 500·i N at 50·i ms; for i = 3 that is 30 µm, 1500 N, 150 ms.
    // loadFailures checks the last kept force against this 500·i rule.
    r->deformUm[i] = 10 * i;
    r->forceN[i] = 500 * i;
    r->timeMs[i] = 50u * uint32_t(i);
  }
  r->sampleCount = n;
  ResultFile::SaveValues v;
  // A fixed date makes the bytes the same on every run; the area value is passed apart from the
  // area text, and fieldsFromFile shows which of the two the window displays.
  v.dateText = QStringLiteral("01.02.2024");
  v.areaValue = areaValue;
  // The file is built in memory only; callers write it with writeFile.
  return ResultFile::fileBytes(*r, specimen, v);
}

// Queues the path as the open dialog's answer and clicks "Открыть"; it returns true only when the
// answer was taken, i.e. the handler did ask for a file. A refused load leaves the answer queued
// and gives false.
bool loadFile(TestConsole& c, const QString& path) {
  c.boxes.openAnswers << path;
  c.button("btLoadFromFile")->click();
  return c.boxes.openAnswers.isEmpty();
}

// Write-fault hooks for setWriteFaultForTesting: each returns an errno value for the write, 0 for
// none, ENOSPC for a full disk.
int noFault(const QString&) { return 0; }
int diskFull(const QString&) { return ENOSPC; }

}  // namespace

// Every slot builds its own console; QTest runs each _data slot first and the matching slot once
// per row.
class TestResultsWindow : public QObject {
  Q_OBJECT
 private slots:
  // Sets the C runtime's decimal point to '.', so numbers formatted through it, here and in the
  // window, use the same separator as the expected texts.
  void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }
  // Runs after every test function, so a fault hook installed by saveFailures never reaches the
  // next test.
  void cleanup() { platform::setWriteFaultForTesting(nullptr); }

  // A recorded test saved over an older, longer file and loaded into a fresh console: the
  // same samples, maxima, specimen fields, and the F(L) view fitted in the colours of
  // recording.
  void savedTestLoadsBack() {
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("cube.zqd"));
    // An older file of 1000 samples (120 + 12 × 1000 = 12120 bytes), far longer than the
    // 150-sample save that goes over it.
    QVERIFY(writeFile(path, resultFile(1000, {}, 0)));
    const SpecimenTexts specimen{QStringLiteral("100х100х100"), QStringLiteral("М-7"), QStringLiteral("Серия 12"),
                                 QStringLiteral("10000")};
    Samples saved;
    {
      // The recording console lives only in this block; it is gone before the loading console is
      // made, so nothing carries over but the file.
      TestConsole c(QString(), kManualSave);
      DialogSpy spy(c.boxes);
      setSpecimen(c, specimen);
      recordTest(c, 150);
      QCOMPARE(c.controller().record().sampleCount, 150);
      QVERIFY(c.button("btSaveToFile")->isEnabled());
      QVERIFY(!c.button("btPrintFile")->isEnabled());
      saved = samplesOf(c.controller().record());

      // The date is read before and after the save, so a save across midnight still matches one of
      // the two.
      const QDate before = QDate::currentDate();
      c.boxes.saveAnswers << path;
      c.button("btSaveToFile")->click();
      const QDate after = QDate::currentDate();
      QCOMPARE(spy.saves.size(), 1);
      const platform::FileDialogRequest& rq = spy.saves[0];
      QCOMPARE(rq.title, QStringLiteral("Сохранить результаты пробного нагружения..."));
      QCOMPARE(rq.filter, QStringLiteral("Файлы результатов испытаний (*.zqd)|*.zqd"));
      QCOMPARE(rq.filterIndex, 1);
      QCOMPARE(rq.initialDir, c.home.path() + QStringLiteral("/DBCustom"));
      QVERIFY(rq.fileName.isEmpty());
      QCOMPARE(rq.defaultExt, QStringLiteral("zqd"));
      QVERIFY(rq.overwritePrompt);
      QVERIFY(c.boxes.messages.isEmpty());
      QVERIFY(!c.button("btSaveToFile")->isEnabled());
      QVERIFY(c.button("btPrintFile")->isEnabled());

      const QByteArray bytes = readFile(path);
      // 120 header bytes plus 12 per sample (three 4-byte values): 120 + 1800 = 1920. A write in
      // place would have left the old length of 12120.
      QCOMPARE(bytes.size(), 120 + 12 * 150);  // the longer file replaced, not overwritten in part
      // The header keeps the save date as ten characters dd.MM.yyyy from byte 16.
      const QByteArray date = bytes.mid(16, 10);
      QVERIFY2(date == before.toString("dd.MM.yyyy").toLatin1() || date == after.toString("dd.MM.yyyy").toLatin1(),
               date.constData());
    }

    TestConsole c(QString(), kManualSave);
    DialogSpy spy(c.boxes);
    // A fresh console starts in the F(T) view; the load must switch it to F(L).
    QVERIFY(c.button("btFT")->isChecked());
    QVERIFY(loadFile(c, path));
    QCOMPARE(spy.opens.size(), 1);
    const platform::FileDialogRequest& rq = spy.opens[0];
    QCOMPARE(rq.title, QStringLiteral("Открыть файл с результатами пробного испытания..."));
    QCOMPARE(rq.filter, QStringLiteral("Файлы результатов испытаний (*.zqd)|*.zqd"));
    QCOMPARE(rq.filterIndex, 1);
    QCOMPARE(rq.initialDir, c.home.path() + QStringLiteral("/DBCustom"));
    // Unlike the save request, the open request has no default extension and no overwrite prompt.
    QVERIFY(rq.defaultExt.isEmpty());
    QVERIFY(!rq.overwritePrompt);
    QVERIFY(c.boxes.messages.isEmpty());

    QVERIFY(samplesOf(c.controller().record()) == saved);
    // The maxima of the samples as the file keeps them (whole newtons and micrometres); the
    // platen advanced with the force, so Dmax is the deformation of the first peak sample.
    const auto peak = std::max_element(saved.force.begin(), saved.force.end());
    const int32_t maxForce = *peak;
    const int32_t maxDeform = *std::max_element(saved.deform.begin(), saved.deform.end());
    // Guards that recordTest produced a real loading, so the comparisons below are not made on
    // zeros.
    QVERIFY(maxForce > 70000 && maxDeform > 300);
    // Force in kN, three decimals, width 7: 75123 N would show as " 75.123".
    QCOMPARE(c.ctl<TStaticText>("stFMAX")->text(), QString::asprintf("%7.3f", maxForce / 1000.0));
    // Deformation in mm, two decimals, width 6, taken at the peak sample: 412 µm would show as "
    // 0.41".
    QCOMPARE(c.ctl<TStaticText>("stDMAX")->text(),
             QString::asprintf("%6.2f", saved.deform[size_t(peak - saved.force.begin())] / 1000.0));
    const SpecimenTexts back = specimenShown(c);
    QCOMPARE(back.size, specimen.size);
    QCOMPARE(back.marking, specimen.marking);
    QCOMPARE(back.series, specimen.series);
    QCOMPARE(back.area, specimen.area);

    // F(L) shown and fitted; every series holds every sample in the colours of recording.
    auto* srsRed = c.ctl<TPointSeries>("srsRed");
    auto* srsFT = c.ctl<TPointSeries>("srsFT");
    auto* srsLT = c.ctl<TPointSeries>("srsLT");
    QVERIFY(c.button("btFE")->isChecked() && !c.button("btFT")->isChecked() && !c.button("btET")->isChecked());
    QVERIFY(srsRed->isVisible() && !srsFT->isVisible() && !srsLT->isVisible());
    QCOMPARE(srsRed->colour(), colors::red);
    QCOMPARE(srsFT->colour(), colors::blue);
    QCOMPARE(srsLT->colour(), colors::darkGreen);
    for (TPointSeries* s : {srsRed, srsFT, srsLT}) QCOMPARE(s->count(), 150);
    // The red series plots force in kN against deformation in mm; the green series' Y holds
    // deformation in mm.
    QCOMPARE(srsRed->maxY(), maxForce / 1000.0);
    QCOMPARE(srsRed->maxX(), maxDeform / 1000.0);
    QCOMPARE(srsLT->maxY(), maxDeform / 1000.0);
    auto* chart = c.ctl<TChart>("chrtSignTraces");
    // The axes are fitted with headroom: 10 % above the force maximum and 5 % past the deformation
    // maximum, e.g. a peak of 80 kN gives a left axis of 88. qFuzzyCompare because these are
    // products of doubles.
    QVERIFY(qFuzzyCompare(chart->maximum(TChart::Left), srsRed->maxY() * 1.1));
    QVERIFY(qFuzzyCompare(chart->maximum(TChart::Bottom), srsRed->maxX() * 1.05));
    QCOMPARE(chart->title(TChart::Bottom), QStringLiteral("Деформация, мм"));

    // A loaded test is only shown: nothing runs, "new" is off, while reset and print are offered.
    QVERIFY(!c.controller().testRunning());
    QVERIFY(!c.button("btFREEnew")->isEnabled());
    QVERIFY(c.button("btFREEclear")->isEnabled());
    QVERIFY(c.button("btPrintFile")->isEnabled());
  }

  // "Сохранить" acts only at the initial position with more than 100 samples (the button is
  // forced on here, so that the handler's own guard is what is tested).
  void saveGuard_data() {
    QTest::addColumn<QString>("run");
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("saves");
    // The boundary of the sample guard: 100 samples are refused, 101 saved.
    QTest::newRow("returned, 100 samples") << "return" << 100 << false;
    QTest::newRow("returned, 101 samples") << "return" << 101 << true;
    QTest::newRow("started, 101 samples") << "start" << 101 << false;
    QTest::newRow("stopped, 5000 samples") << "stop" << 5000 << false;
  }
  void saveGuard() {
    QFETCH(QString, run);
    QFETCH(int, samples);
    QFETCH(bool, saves);
    TestConsole c(QString(), kManualSave);
    // acceptAndStart leaves the test running; "return" then brings it back with btBack, "stop"
    // stops it, "start" leaves it as it is.
    acceptAndStart(c);
    if (run == "return") c.button("btBack")->click();
    if (run == "stop") c.button("btStop")->click();
    // Only the count is changed; the guard looks at the count, not at the sample values.
    c.controller().record().sampleCount = samples;
    c.button("btSaveToFile")->setEnabled(true);
    const QString path = c.home.file(QStringLiteral("DBCustom/guard.zqd"));
    c.boxes.saveAnswers << path;
    c.button("btSaveToFile")->click();
    // A refused save never opens the dialog.
    QCOMPARE(c.boxes.saveRequests.size(), saves ? 1 : 0);
    // A missing file has size 0 by QFileInfo, so one comparison covers both outcomes.
    QCOMPARE(QFileInfo(path).size(), qint64(saves ? 1332 : 0));  // 120 + 12 × 101
    // A refusal is silent: no message is shown.
    QVERIFY(c.boxes.messages.isEmpty());
  }

  // "Открыть" acts only at the initial position with no test program in force.
  void loadGuard_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("asks");
    QTest::newRow("at start-up") << "start-up" << true;
    QTest::newRow("program accepted") << "accepted" << false;
    QTest::newRow("program started") << "started" << false;
    QTest::newRow("started, then returned") << "returned" << false;
    QTest::newRow("program reset") << "reset" << true;
    QTest::newRow("started, then reset") << "started-reset" << false;
  }
  void loadGuard() {
    QFETCH(QString, state);
    QFETCH(bool, asks);
    TestConsole c(QString(), kManualSave);
    // Every row but start-up accepts a program first, and every row past "accepted" starts it.
    if (state != "start-up") c.acceptLoadKn();
    if (state != "start-up" && state != "accepted") c.button("btPlay")->click();
    if (state == "returned" || state == "reset") c.button("btBack")->click();
    if (state == "reset") c->controlTick();  // the set-up page opens at the initial position
    if (state == "reset" || state == "started-reset") c.button("btFREEclear")->click();
    // A program is in force for exactly the accepted, started and returned rows. The reset and
    // started-reset rows both clear the program, yet only reset, which also went back and let a
    // control tick pass, asks for a file, so the initial position is checked too.
    QCOMPARE(c.controller().testRunning(), state == "accepted" || state == "started" || state == "returned");
    c.button("btLoadFromFile")->click();
    QCOMPARE(c.boxes.openRequests.size(), asks ? 1 : 0);
  }

  // The area edit as the file gives it, and texts longer than the edits' typing limits whole.
  void fieldsFromFile_data() {
    QTest::addColumn<QString>("areaText");
    QTest::addColumn<int>("areaValue");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no area text: the value") << QString() << 1500 << QStringLiteral("1500");
    // When the file has an area text, that text is shown and the value is ignored.
    QTest::newRow("text before value") << QStringLiteral("12345") << 999 << QStringLiteral("12345");
    // The row expects the stored text, not the number, when both are present and differ.
    QTest::newRow("70000 stored as 4464") << QStringLiteral("70000") << 70000 << QStringLiteral("70000");
  }
  void fieldsFromFile() {
    QFETCH(QString, areaText);
    QFETCH(int, areaValue);
    QFETCH(QString, shown);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("a.zqd"));
    const QString marking = QStringLiteral("Маркировка-16-сим").left(16);  // the edit's typing limit is 8
    QVERIFY(writeFile(path,
                      resultFile(120, {QStringLiteral("150x150"), marking, QStringLiteral("С"), areaText}, areaValue)));
    TestConsole c(QString(), kManualSave);
    QVERIFY(loadFile(c, path));
    QCOMPARE(c.ctl<TEdit>("edFREEsize")->text(), shown);
    QCOMPARE(c.ctl<TEdit>("edFREEmarka")->text(), marking);
    QCOMPARE(c.ctl<TEdit>("edSize")->text(), QStringLiteral("150x150"));
    QVERIFY(c.boxes.messages.isEmpty());
  }

  // A force mean that peaked at 152.3456 kN is kept in whole newtons: 152.345 after a load.
  void maximaInWholeNewtons() {
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("peak.zqd"));
    {
      TestConsole c(QString(), kManualSave);
      // Accepted, started and returned, so the save handler's guard lets the save through.
      acceptAndStart(c);
      c.button("btBack")->click();
      TTestRecord& r = c.controller().record();
      // Empties the record so that only the frames below are in it.
      r.resetForRecording();
      // 200 frames at 50 ms steps, all at 100 kN except 152.3456 kN at t = 5000 ms; deformation is
      // t/4000, so 1.25 at the peak and 2.5 at the end. 152345.6 N is kept as 152345, so 152.345
      // is shown rather than 152.346.
      for (uint32_t t = 50; t <= 10000; t += 50) r.recordFrame(t == 5000 ? 152.3456 : 100.0, t / 4000.0, t, true);
      c.boxes.saveAnswers << path;
      c.button("btSaveToFile")->click();
      QVERIFY(QFile::exists(path));
    }
    TestConsole c(QString(), kManualSave);
    QVERIFY(loadFile(c, path));
    QCOMPARE(c.ctl<TStaticText>("stFMAX")->text(), QStringLiteral("152.345"));
    QCOMPARE(c.ctl<TStaticText>("stDMAX")->text(), QStringLiteral("  1.25"));  // at the peak, not after it
  }

  // A save that fails names the file and the reason, keeps the old file and the record, and
  // leaves "Сохранить" offered: the next try succeeds.
  void saveFailures_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("reason");
    // A path inside a folder that does not exist; no file was there before.
    QTest::newRow("folder missing") << "no-such-folder/r.zqd" << false << QStringLiteral("папка не найдена");
    QTest::newRow("disk full") << "DBCustom/r.zqd" << true << QStringLiteral("на диске нет места");
  }
  void saveFailures() {
    QFETCH(QString, where);
    QFETCH(bool, full);
    QFETCH(QString, reason);
    TestConsole c(QString(), kManualSave);
    recordTest(c, 120);
    const Samples before = samplesOf(c.controller().record());
    const QString path = c.home.file(where);
    const QByteArray old = "an older file";
    if (full) {
      // The old file is written before the fault hook goes in, so only the save is hit by ENOSPC.
      QVERIFY(writeFile(path, old));
      platform::setWriteFaultForTesting(diskFull);
    }
    c.boxes.saveAnswers << path;
    c.button("btSaveToFile")->click();
    QCOMPARE(c.boxes.messages.size(), 1);
    QCOMPARE(
        c.boxes.messages[0],
        QStringLiteral("Не удалось сохранить результаты в файл %1: %2.").arg(QDir::toNativeSeparators(path), reason));
    // On a full disk the older bytes are still there, unchanged; for the missing folder the
    // expected result is empty.
    QCOMPARE(readFile(path), full ? old : QByteArray());
    // Hidden files are listed too, so a leftover temporary file would count; the recovery file
    // lives in DBCustom and is taken out of the count.
    QStringList left = QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(kRecoveryFile);
    QCOMPARE(left.size(), full ? 1 : 0);
    QVERIFY(samplesOf(c.controller().record()) == before);
    QVERIFY(c.button("btSaveToFile")->isEnabled());
    QVERIFY(!c.button("btPrintFile")->isEnabled());

    // A hook that reports no fault, so the retry can only succeed if the save was left offered.
    platform::setWriteFaultForTesting(noFault);
    const QString good = c.home.file(QStringLiteral("DBCustom/retry.zqd"));
    c.boxes.saveAnswers << good;
    c.button("btSaveToFile")->click();
    // 120 + 12 × 120 = 1560 bytes.
    QCOMPARE(readFile(good).size(), 120 + 12 * 120);
    QVERIFY(!c.button("btSaveToFile")->isEnabled());
    QVERIFY(c.button("btPrintFile")->isEnabled());
  }

  // An area that is not an integer stops the save with the conversion error before a file
  // is chosen or touched.
  void areaNotAnInteger_data() {
    QTest::addColumn<QString>("area");
    QTest::newRow("letters") << QStringLiteral("12a");
    // An empty edit is refused as well; the message then quotes an empty string.
    QTest::newRow("empty") << QString();
  }
  void areaNotAnInteger() {
    QFETCH(QString, area);
    TestConsole c(QString(), kManualSave);
    recordTest(c, 110);
    c.ctl<TEdit>("edFREEsize")->setText(area);
    const QString path = c.home.file(QStringLiteral("DBCustom/old.zqd"));
    QVERIFY(writeFile(path, "old"));
    c.boxes.saveAnswers << path;
    c.button("btSaveToFile")->click();
    QCOMPARE(c.boxes.messages, QStringList{QStringLiteral("'%1' is not a valid integer value").arg(area)});
    // The conversion error comes before the dialog: no file was chosen.
    QVERIFY(c.boxes.saveRequests.isEmpty());
    QCOMPARE(readFile(path), QByteArray("old"));
    // DBCustom still holds only the old file and the recovery file, so nothing was written beside
    // them.
    QCOMPARE(QDir(c.home.file(QStringLiteral("DBCustom"))).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("old.zqd"), kRecoveryFile}));
    QCOMPARE(c.controller().record().sampleCount, 110);
    QVERIFY(c.button("btSaveToFile")->isEnabled());
  }

  // Files that cannot be trusted: what the operator is told and what stays as it was. The
  // console shows a loaded test of 150 samples before each.
  void loadFailures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");  // null: no file of that name
    QTest::addColumn<QString>("message");   // %1: the path
    QTest::addColumn<int>("taken");         // -1: nothing taken
    QTest::addColumn<bool>("fieldsTaken");
    // A sound file of 500 samples; the failing rows are cut or altered copies of it.
    const QByteArray good = resultFile(500, {QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("R"), "77"}, 77);
    QByteArray wrongTag = good;
    // One header byte changed: the row expects the format message, yet also expects the specimen
    // fields to have been taken.
    wrongTag[14] = '1';
    // A file of kMaxSamples samples followed by room for five more of 12 bytes each.
    QByteArray huge = resultFile(TTestRecord::kMaxSamples, {}, 0) + QByteArray(12 * 5, '\0');
    // Writes 40000 little-endian at byte 44; the row's message reports it as the count the file
    // declares.
    qToLittleEndian<uint32_t>(40000u, huge.data() + 44);
    QTest::newRow("missing") << "none.zqd" << QByteArray()
                             << QStringLiteral("Не удалось открыть файл %1: файл не найден.") << -1 << false;
    QTest::newRow("a folder") << "DBCustom" << QByteArray()
                              << QStringLiteral("Не удалось открыть файл %1: это папка, а не файл.") << -1 << false;
    // 119 bytes, one short of the 120-byte header: nothing is taken, not even the fields.
    QTest::newRow("header short") << "short.zqd" << good.left(119) << QStringLiteral(" Неверный формат файла ! ") << -1
                                  << false;
    QTest::newRow("wrong tag") << "tag.zqd" << wrongTag << QStringLiteral(" Неверный формат файла ! ") << -1 << true;
    // The header, 300 whole samples and 5 stray bytes: 300 samples are taken out of the 500
    // declared.
    QTest::newRow("short file") << "cut.zqd" << good.left(120 + 12 * 300 + 5)
                                << QStringLiteral("Файл %1 прочитан не полностью: загружено измерений 300 из 500.")
                                << 300 << true;
    // A declared count above the record's capacity: only kMaxSamples samples are taken.
    QTest::newRow("count above the record")
        << "huge.zqd" << huge << QStringLiteral("Файл %1 прочитан не полностью: загружено измерений 32767 из 40000.")
        << int(TTestRecord::kMaxSamples) << true;
  }
  void loadFailures() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(int, taken);
    QFETCH(bool, fieldsTaken);
    QTemporaryDir files;
    const QString before = files.filePath(QStringLiteral("before.zqd"));
    // A first good load gives a state that each failing load is compared with.
    QVERIFY(writeFile(
        before,
        resultFile(150, {QStringLiteral("100"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("900")},
                   900)));
    TestConsole c(QString(), kManualSave);
    QVERIFY(loadFile(c, before));
    const Shown earlier = shown(c);
    const Samples earlierSamples = samplesOf(c.controller().record());
    // Drops the messages and answers of that first load, so only the failing load's message is
    // compared.
    c.boxes.clear();

    // The folder row points at DBCustom in the console's home; the others use the temporary
    // folder.
    const QString path = name == "DBCustom" ? c.home.file(name) : files.filePath(name);
    // A null byte array writes nothing, so the path is missing or is the folder itself.
    if (!bytes.isNull()) QVERIFY(writeFile(path, bytes));
    // Even a file that fails is first asked for; the dialog's answer must be taken.
    QVERIFY(loadFile(c, path));
    QCOMPARE(c.boxes.messages, QStringList{message.arg(QDir::toNativeSeparators(path))});
    const Shown now = shown(c);
    // The fields stay exactly when the row says they are not taken.
    QCOMPARE(now.fields == earlier.fields, !fieldsTaken);
    // Nothing taken: the samples, the Fmax text and the chart points stay as they were.
    if (taken < 0) {
      QVERIFY(samplesOf(c.controller().record()) == earlierSamples);
      QCOMPARE(now.fmax, earlier.fmax);
      QCOMPARE(now.points, earlier.points);
    } else {
      QCOMPARE(now.sampleCount, taken);
      QCOMPARE(now.points, taken);
      // The last kept sample follows resultFile's rule: with 300 taken, forceN[299] is 500 × 299 =
      // 149500 N.
      QCOMPARE(c.controller().record().forceN[taken - 1], 500 * (taken - 1));
    }
  }
};

// Builds the application and runs every private slot of TestResultsWindow.
QTEST_MAIN(TestResultsWindow)
#include "tst_app_results.moc"
