// What a test comes to, in the window: the strength and loading-rate line after a load, the
// live stress rate coloured against the standard, the recovery file that follows the record
// and goes at a normal end, the automatic save and its names, and a console killed in the
// middle of a recorded test whose test is offered back at the next start.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>

#include "RecordedTest.h"
#include "SimProcess.h"
#include "TMainForm.h"
#include "TestConsole.h"
#include "app/ConsoleStart.h"
#include "link/PressConnection.h"
#include "results/CsvExport.h"
#include "results/Recovery.h"
#include "results/ResultFile.h"
#include "results/TTestRecord.h"

namespace {

constexpr int kCube150 = 22500;  // mm²

QString dbCustom(const TestConsole& c) { return c.home.file(QStringLiteral("DBCustom")); }
QString recoveryPath(const TestConsole& c) { return dbCustom(c) + QLatin1Char('/') + kRecoveryFile; }

// The result files in "DBCustom" (not the recovery file), sorted.
QStringList savedFiles(const TestConsole& c) {
  QStringList files = QDir(dbCustom(c)).entryList({QStringLiteral("*.zqd")}, QDir::Files, QDir::Name);
  files.removeAll(kRecoveryFile);
  return files;
}

// The committed samples of a result file (or a recovery file) as a record.
std::unique_ptr<TTestRecord> samplesIn(const QString& path) {
  auto r = std::make_unique<TTestRecord>();
  if (ResultFile::read(readFile(path), *r).outcome != ResultFile::ReadOutcome::Loaded) r->sampleCount = -1;
  return r;
}

bool sameSamples(const TTestRecord& a, const TTestRecord& b) {
  if (a.sampleCount != b.sampleCount) return false;
  for (int32_t i = 0; i < a.sampleCount; ++i)
    if (a.forceN[i] != b.forceN[i] || a.deformUm[i] != b.deformUm[i] || a.timeMs[i] != b.timeMs[i]) return false;
  return true;
}

void setSpecimen(TestConsole& c, const QString& series, const QString& marking, const QString& area) {
  c.ctl<TEdit>("edSeria")->setText(series);
  c.ctl<TEdit>("edFREEmarka")->setText(marking);
  c.ctl<TEdit>("edFREEsize")->setText(area);
}

// A result file of a loading at rateKn kN/s on a 150 mm cube to 810 kN (36 MPa), sampled
// every 100 ms, then the break.
QByteArray rampFile(double rateKn) {
  auto r = std::make_unique<TTestRecord>();
  const int steps = int(std::lround(810.0 / (rateKn * 0.1)));
  int32_t n = 0;
  for (; n <= steps; ++n) {
    r->timeMs[n] = uint32_t(100 * n);
    r->forceN[n] = int32_t(std::lround(810000.0 * n / steps));
    r->deformUm[n] = 2 * n;
  }
  for (int i = 1; i <= 3; ++i, ++n) {
    r->timeMs[n] = uint32_t(100 * n);
    r->forceN[n] = r->forceN[n - 1] / 3;
    r->deformUm[n] = 2 * n;
  }
  r->sampleCount = n;
  ResultFile::SaveValues v;
  v.dateText = QStringLiteral("12.12.2026");
  v.areaValue = kCube150;
  return ResultFile::fileBytes(
      *r, {QStringLiteral("150x150x150"), QStringLiteral("К-1"), QStringLiteral("Куб"), QStringLiteral("22500")}, v);
}

QColor fontColour(QWidget* w) { return w->palette().color(QPalette::WindowText); }

// ---------------------------------------------------------------------------
// The console killed in the middle of a recorded test: run by this program itself as a
// child process (OSTRAK_STRENGTH_CHILD set), against the simulator at OSTRAK_COM1, in the
// application folder OSTRAK_HOME. It loads a 150 mm cube and prints "committed N" after
// every sample the window has taken, until it is killed.
int recordUntilKilled() {
  std::unique_ptr<TMainForm> form(createConsole());
  const auto ctl = [&](const char* name) { return form->findChild<QWidget*>(QLatin1String(name)); };
  if (!waitFor(
          [&] {
            return form->connection().watchdog() > 0 &&
                   static_cast<TShape*>(ctl("ledBack"))->brushColor() == colors::lime;
          },
          10000))
    return 3;
  static_cast<TEdit*>(ctl("edFREEsize"))->setText(QString::number(kCube150));
  static_cast<TEdit*>(ctl("edSeria"))->setText(QStringLiteral("Куб-7"));
  static_cast<TEdit*>(ctl("edFreeSimpleSetForce"))->setText(QStringLiteral("240"));
  static_cast<TEdit*>(ctl("edFreeSimpleSetSpeed"))->setText(QStringLiteral("13.5"));
  static_cast<TEdit*>(ctl("edFreeSimpleTime"))->setText(QStringLiteral("0"));
  static_cast<QAbstractButton*>(ctl("btFREEsimple"))->click();
  static_cast<QComboBox*>(ctl("cbSelPar"))->setCurrentIndex(0);
  static_cast<QAbstractButton*>(ctl("btFREEnew"))->click();
  static_cast<QAbstractButton*>(ctl("btPUMP"))->click();
  QTest::qWait(300);
  int32_t shown = -1;
  QObject::connect(&form->connection(), &PressConnection::measured, [&] {
    const int32_t n = form->controller().record().sampleCount;
    if (form->controller().recording() && n != shown) {
      shown = n;
      std::printf("committed %d\n", int(n));
      std::fflush(stdout);
    }
  });
  static_cast<QAbstractButton*>(ctl("btPlay"))->click();
  return QApplication::exec();
}

}  // namespace

class TestStrengthWindow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }

  // After "Открыть": the line under the stress, its colour by the verdict, and the whole
  // account in the status bar and as the hint of the line and the status bar.
  void strengthAfterLoad_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<double>("rateKn");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("0.6 MPa/s") << QByteArray() << 13.5 << QStringLiteral("fc = 36.000 МПа   v = 0.600 МПа/с ✓")
                               << colors::darkGreen;
    QTest::newRow("0.9 MPa/s") << QByteArray() << 20.25 << QStringLiteral("fc = 36.000 МПа   v = 0.900 МПа/с ✗")
                               << colors::red;
    QTest::newRow("0.25 MPa/s to ASTM C39")
        << QByteArray("[STANDARD]\nNAME=ASTM C39\n") << 5.625 << QStringLiteral("fc = 36.000 МПа   v = 0.250 МПа/с ✓")
        << colors::darkGreen;
    QTest::newRow("no standard") << QByteArray("[STANDARD]\nNAME=none\n") << 20.25
                                 << QStringLiteral("fc = 36.000 МПа   v = 0.900 МПа/с") << colors::black;
  }
  void strengthAfterLoad() {
    QFETCH(QByteArray, ini);
    QFETCH(double, rateKn);
    QFETCH(QString, line);
    QFETCH(QColor, colour);
    TestConsole c(QString(), ini.isEmpty() ? QByteArray("") : ini);
    const QString path = c.home.file(QStringLiteral("cube.zqd"));
    QVERIFY(writeFile(path, rampFile(rateKn)));
    auto* strength = c.ctl<TStaticText>("stStrength");
    QCOMPARE(strength->text(), QString());
    c.boxes.openAnswers << path;
    c.button("btLoadFromFile")->click();
    QCOMPARE(c.boxes.messages, QStringList());
    QCOMPARE(strength->text(), line);
    QCOMPARE(fontColour(strength), colour);
    const QString report = c->statusBar()->currentMessage();
    QVERIFY2(report.startsWith(QStringLiteral("fc = 36.000 МПа;  ")), qPrintable(report));
    QCOMPARE(strength->toolTip(), report);
    QCOMPARE(c->statusBar()->toolTip(), report);
    // "Сброс" clears it.
    c.button("btFREEclear")->click();
    QCOMPARE(strength->text(), QString());
  }

  // The live stress rate under the force rate: MPa/s of the accepted area, coloured while
  // the press loads by the standard's range, plain otherwise.
  void liveStressRate_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<double>("forceRate");
    QTest::addColumn<bool>("returning");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("13.5 kN/s: 0.6") << QByteArray() << 13.5 << false << "0.60" << colors::darkGreen;
    QTest::newRow("20.25 kN/s: too fast") << QByteArray() << 20.25 << false << "0.90" << colors::red;
    QTest::newRow("5 kN/s: too slow") << QByteArray() << 5.0 << false << "0.22" << colors::red;
    QTest::newRow("5.625 kN/s to ASTM C39")
        << QByteArray("[STANDARD]\nNAME=ASTM C39\n") << 5.625 << false << "0.25" << colors::darkGreen;
    QTest::newRow("no standard") << QByteArray("[STANDARD]\nNAME=none\n") << 20.25 << false << "0.90" << colors::black;
    QTest::newRow("returning") << QByteArray() << 20.25 << true << "0.90" << colors::black;
  }
  void liveStressRate() {
    QFETCH(QByteArray, ini);
    QFETCH(double, forceRate);
    QFETCH(bool, returning);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    TestConsole c(QString(), ini.isEmpty() ? QByteArray("") : ini);
    c.ctl<TEdit>("edFREEsize")->setText(QString::number(kCube150));
    acceptAndStart(c);
    if (returning) c.button("btBack")->click();
    c.meas().forceRate = forceRate;
    emit c.connection().measured();  // the window shows the live state as it stands
    auto* rate = c.ctl<TStaticText>("stRateR");
    QCOMPARE(rate->text().trimmed(), text);
    QCOMPARE(fontColour(rate), colour);
  }

  // The recovery file holds the record's committed samples with the specimen texts while
  // the test records, stays after an end that saved nothing, and goes once the test is
  // saved at rest or dropped by "Принять" or "Сброс"; closing the console keeps it.
  void recoveryFollowsTheRecord_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("kept");
    QTest::newRow("saved") << "save" << false;
    QTest::newRow("Сброс") << "reset" << false;
    QTest::newRow("a new Принять") << "accept" << false;
    QTest::newRow("closed") << "close" << true;
  }
  void recoveryFollowsTheRecord() {
    QFETCH(QString, end);
    QFETCH(bool, kept);
    auto c = std::make_unique<TestConsole>(QString(), kManualSave);
    setSpecimen(*c, QStringLiteral("Серия 5"), QStringLiteral("М-1"), QStringLiteral("10000"));
    recordLoading(*c, 120);
    const TTestRecord& record = c->controller().record();
    const QString path = recoveryPath(*c);
    QVERIFY(sameSamples(*samplesIn(path), record));
    const std::optional<Recovery::Pending> p = Recovery::pending(path);
    QVERIFY(p);
    QCOMPARE(p->series, QStringLiteral("Серия 5"));
    QCOMPARE(p->samples, uint32_t(record.sampleCount));
    QVERIFY(qAbs(p->started.secsTo(QDateTime::currentDateTime())) < 60);

    c->button("btBack")->click();
    receive(*c, kN(0.5), 1000, 0x02);  // at rest: the recording ends, nothing saved
    QVERIFY(!c->controller().recording());
    QVERIFY(sameSamples(*samplesIn(path), record));

    if (end == QStringLiteral("save")) {
      c->boxes.saveAnswers << c->home.file(QStringLiteral("DBCustom/kept.zqd"));
      c->button("btSaveToFile")->click();
      QCOMPARE(c->boxes.messages, QStringList());
    } else if (end == QStringLiteral("reset")) {
      c->button("btFREEclear")->click();
    } else if (end == QStringLiteral("accept")) {
      // "Принять" is offered again after "Сброс", which drops the file itself: it is put
      // back to see the acceptance drop it.
      const QByteArray bytes = readFile(path);
      c->button("btFREEclear")->click();
      QVERIFY(!QFileInfo::exists(path));
      QVERIFY(writeFile(path, bytes));
      c->acceptLoadKn();
      QVERIFY(c->controller().testAccepted());
    } else {
      c->form->close();
      QVERIFY(waitFor([&] { return c->form->closed(); }, 2000));
    }
    QCOMPARE(QFileInfo::exists(path), kept);
    QVERIFY(!QDir(dbCustom(*c) + QStringLiteral("/Unsaved")).exists());
  }

  // With the automatic save on (the default), a test that ends at rest is saved into
  // "DBCustom" under the export's naming, a number added when the name is taken; its
  // recovery file goes, "Сохранить" still offers a copy, a short test is not saved.
  void autoSave() {
    TestConsole c;
    setSpecimen(c, QStringLiteral("С1/2"), QStringLiteral("А-7"), QStringLiteral("10000"));
    const QDateTime before = QDateTime::currentDateTime();
    recordTest(c, 150);
    QVERIFY(waitFor([&] { return savedFiles(c).size() == 1; }, 3000));  // saved from the event loop
    recordTest(c, 150);
    QVERIFY(waitFor([&] { return savedFiles(c).size() == 2; }, 3000));
    const QDateTime after = QDateTime::currentDateTime();
    const QStringList files = savedFiles(c);
    QCOMPARE(files.size(), 2);
    QString name = files[0].chopped(4);
    QVERIFY2(
        name + QStringLiteral(".csv") == CsvExport::fileName(before, QStringLiteral("С1_2"), QStringLiteral("А-7")) ||
            name + QStringLiteral(".csv") == CsvExport::fileName(after, QStringLiteral("С1_2"), QStringLiteral("А-7")),
        qPrintable(files.join(' ')));
    if (before.time().minute() == after.time().minute()) QCOMPARE(files[1], name + QStringLiteral("_2.zqd"));
    QVERIFY(sameSamples(*samplesIn(dbCustom(c) + QLatin1Char('/') + files[1]), c.controller().record()));
    QVERIFY(!QFileInfo::exists(recoveryPath(c)));
    QVERIFY2(c->statusBar()->currentMessage().startsWith(QStringLiteral("Испытание сохранено в файл ")),
             qPrintable(c->statusBar()->currentMessage()));
    QVERIFY(c.button("btSaveToFile")->isEnabled());
    QVERIFY(c.button("btPrintFile")->isEnabled());

    recordTest(c, 60);  // too short to be saved: kept for recovery only
    QTest::qWait(100);
    QCOMPARE(savedFiles(c).size(), 2);
    QVERIFY(QFileInfo::exists(recoveryPath(c)));
  }

  // The console killed (SIGKILL) in the middle of a test recorded from the simulator: the
  // next start offers the test; "Да" loads every sample committed up to the last second
  // before the kill and keeps the file until the test is saved; a recovered test dropped
  // by "Сброс" unsaved, or refused with "Нет", goes to "DBCustom/Unsaved".
  void killedConsoleOffersItsTest() {
    SimProcess sim;
    QVERIFY(sim.start({"--noise", "0"}));
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OSTRAK_STRENGTH_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("OSTRAK_HOME"), home.path());
    env.insert(QStringLiteral("OSTRAK_COM1"), sim.link());
    env.insert(QStringLiteral("OSTRAK_MESSAGE_LOG"), home.filePath(QStringLiteral("messages.txt")));
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    QVERIFY(child.waitForStarted(5000));

    // Reads the child's lines; the last count it printed.
    QString pending;
    int32_t last = -1;
    const auto readLines = [&] {
      pending += QString::fromLatin1(child.readAllStandardOutput());
      const qsizetype cut = pending.lastIndexOf(QLatin1Char('\n'));
      if (cut < 0) return;
      for (const QString& l : pending.left(cut).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (l.startsWith(QStringLiteral("committed "))) last = l.mid(10).toInt();
      pending = pending.mid(cut + 1);
    };
    QVERIFY(waitFor(
        [&] {
          readLines();
          return last >= 150;
        },
        30000));
    QTest::qWait(1000);
    readLines();
    const int32_t secondBefore = last;
    QTest::qWait(1000);
    child.kill();  // SIGKILL: nothing of the console's close runs
    QVERIFY(child.waitForFinished(5000));
    readLines();
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const QString path = home.filePath(QStringLiteral("DBCustom/") + kRecoveryFile);
    const std::optional<Recovery::Pending> p = Recovery::pending(path);
    QVERIFY(p);
    QVERIFY2(
        int32_t(p->samples) >= secondBefore && int32_t(p->samples) <= last + 1,
        qPrintable(
            QStringLiteral("%1 in the file, %2 a second before, %3 last").arg(p->samples).arg(secondBefore).arg(last)));
    const QByteArray bytes = readFile(path);
    const QString copy = home.filePath(QStringLiteral("recovery-copy"));
    QVERIFY(writeFile(copy, bytes));
    const QRegularExpression offer(QStringLiteral("^Восстановить незаписанное испытание от \\d\\d\\.\\d\\d\\.\\d{4} "
                                                  "\\d\\d:\\d\\d \\(серия Куб-7, %1 точек\\)\\?$")
                                       .arg(p->samples));

    {  // "Да", then saved: the file goes.
      TestConsole c(QString(), kManualSave, home.path(), {true});
      QCOMPARE(c.boxes.questions.size(), 1);
      QVERIFY2(offer.match(c.boxes.questions[0]).hasMatch(), qPrintable(c.boxes.questions[0]));
      QCOMPARE(c.controller().record().sampleCount, int32_t(p->samples));
      QVERIFY(sameSamples(c.controller().record(), *samplesIn(copy)));
      QCOMPARE(c.ctl<TEdit>("edSeria")->text(), QStringLiteral("Куб-7"));
      QVERIFY(!c.ctl<TStaticText>("stStrength")->text().isEmpty());
      QVERIFY(QFileInfo::exists(path));
      QVERIFY(c.button("btSaveToFile")->isEnabled());
      c.boxes.saveAnswers << home.filePath(QStringLiteral("DBCustom/recovered.zqd"));
      c.button("btSaveToFile")->click();
      QCOMPARE(c.boxes.messages, QStringList());
      QVERIFY(!QFileInfo::exists(path));
      QVERIFY(sameSamples(*samplesIn(home.filePath(QStringLiteral("DBCustom/recovered.zqd"))), *samplesIn(copy)));
    }
    const QString unsaved = home.filePath(QStringLiteral("DBCustom/Unsaved"));
    QVERIFY(writeFile(path, bytes));
    {  // "Да", then "Сброс" without saving (before a new "Принять"): put aside.
      TestConsole c(QString(), kManualSave, home.path(), {true});
      c.button("btFREEclear")->click();
      QVERIFY(!QFileInfo::exists(path));
      QCOMPARE(QDir(unsaved).entryList(QDir::Files).size(), 1);
    }
    QVERIFY(writeFile(path, bytes));
    {  // "Нет": put aside under another name, nothing loaded.
      TestConsole c(QString(), kManualSave, home.path(), {false});
      QCOMPARE(c.boxes.questions.size(), 1);
      QCOMPARE(c.controller().record().sampleCount, 0);
      QVERIFY(!QFileInfo::exists(path));
      const QStringList aside = QDir(unsaved).entryList(QDir::Files, QDir::Name);
      QCOMPARE(aside.size(), 2);
      for (const QString& f : aside) QCOMPARE(readFile(unsaved + QLatin1Char('/') + f), bytes);
    }
    {  // Nothing left: nothing asked.
      TestConsole c(QString(), kManualSave, home.path());
      QCOMPARE(c.boxes.questions, QStringList());
    }
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (qEnvironmentVariableIsSet("OSTRAK_STRENGTH_CHILD")) return recordUntilKilled();
  TestStrengthWindow test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_app_strength.moc"
