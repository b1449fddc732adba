// "формат  CSV" through the window: the file in EXELFiles of the application folder, its
// name and bytes, the refusals and their warning, the button while the file is written.
#include <sys/stat.h>

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QTest>
#include <cerrno>

#include "TMainForm.h"
#include "TestConsole.h"
#include "link/Frame.h"
#include "link/Measurement.h"
#include "link/PressConnection.h"
#include "platform/SafeFile.h"
#include "results/CsvExport.h"

namespace {

const QString kNoData = QStringLiteral("Нет данных для сохранения!");
const QString kCannotCreate = QStringLiteral("Невозможно создать файл .CSV !");
const QByteArray kHeader = "   t, milliSecond   ; D, microMeter  ;    F, Nuton    \n";

// A measurement reply through the whole receive path (decoding, recording, indication).
void receive(TestConsole& c, int forceCounts, uint8_t status1, int times = 1) {
  uint8_t payload[12] = {};
  payload[0] = uint8_t(forceCounts & 0xFF);
  payload[1] = uint8_t((forceCounts >> 8) & 0xFF);
  payload[8] = status1;
  uint8_t frame[ostrak::kFrameHeaderSize + ostrak::kMaxPayload + 2];
  const size_t n = ostrak::buildFrame(frame, ostrak::CmdPoll, 0, payload, 12);
  for (int i = 0; i < times; ++i) c.connection().decodeReceived(frame, n);
}

// A record of n committed samples: sample i at i × 50 ms, i × 3 µm, i × 1000 + 7 N; the
// working entry after them holds a value no line may show.
void fillRecord(TestConsole& c, int n) {
  TTestRecord& r = c.controller().record();
  for (int i = 0; i <= n; ++i) {
    r.timeMs[i] = uint32_t(i) * 50;
    r.deformUm[i] = i * 3;
    r.forceN[i] = i * 1000 + 7;
  }
  r.forceN[n] = -424242;
  r.sampleCount = n;
}

// The file of fillRecord(c, 10).
const QByteArray kTenSamples = kHeader +
                               "     0;     0;     7\n"
                               "    50;     3;  1007\n"
                               "   100;     6;  2007\n"
                               "   150;     9;  3007\n"
                               "   200;    12;  4007\n"
                               "   250;    15;  5007\n"
                               "   300;    18;  6007\n"
                               "   350;    21;  7007\n"
                               "   400;    24;  8007\n"
                               "   450;    27;  9007\n";

void setSpecimen(TestConsole& c, const QString& series, const QString& marking) {
  c.ctl<TEdit>("edSeria")->setText(series);
  c.ctl<TEdit>("edFREEmarka")->setText(marking);
}

QString exportDir(TestConsole& c) { return c.home.file(QStringLiteral("EXELFiles")); }

// Every file below the application folder but the settings, hidden ones included (a
// temporary file left behind would show), relative to it.
QStringList filesWritten(TestConsole& c) {
  QStringList out;
  const QDir home(c.home.path());
  QDirIterator it(home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString rel = home.relativeFilePath(it.next());
    if (rel != QStringLiteral("OstrakPress.ini") && rel != QStringLiteral("DBCustom/") + kRecoveryFile) out << rel;
  }
  out.sort();
  return out;
}

// The export's name at a moment, for the specimen on the window.
QString nameAt(TestConsole& c, const QDateTime& moment) {
  return CsvExport::fileName(moment, c.ctl<TEdit>("edSeria")->text(), c.ctl<TEdit>("edFREEmarka")->text());
}

// The console whose button the write fault looks at, and what it saw.
TestConsole* faultConsole = nullptr;
QString faultPath;
bool hiddenWhileWriting = false;

}  // namespace

class TstAppExport : public QObject {
  Q_OBJECT
 private slots:
  void exportOfRecordedTest();
  void sampleCount_data();
  void sampleCount();
  void sameMinuteReplaces();
  void refused_data();
  void refused();
  void whileWriting();
};

// A test recorded from the press's replies, exported: one file in EXELFiles named by the
// minute of the export, the series and the marking, its name UTF-8 on the disk.
void TstAppExport::exportOfRecordedTest() {
  TestConsole c;
  c.acceptLoadKn();
  c.button("btPlay")->click();
  c->controlTick();
  receive(c, 0, 0x03);  // running at the initial position: the recording starts
  const int tenAndHalfKn = qRound(10.5 * kForceFullScaleCounts / 250.0);
  receive(c, tenAndHalfKn, 0x01, 12);  // contact: every reply a sample
  const TTestRecord& r = c.controller().record();
  QCOMPARE(r.sampleCount, 13);
  setSpecimen(c, QStringLiteral("С1-1-1"), QStringLiteral("А-7"));

  const QString before = nameAt(c, QDateTime::currentDateTime());
  c.button("btToExel")->click();
  const QString after = nameAt(c, QDateTime::currentDateTime());

  QCOMPARE(c.boxes.messages, QStringList());
  QVERIFY(!c.button("btToExel")->isHidden());
  const QStringList files = filesWritten(c);
  QCOMPARE(files.size(), 1);
  const QString name = files.first().section(u'/', 1);
  QCOMPARE(files.first(), QStringLiteral("EXELFiles/") + name);
  QVERIFY2(name == before || name == after, qPrintable(name));
  QVERIFY(name.contains(QStringLiteral("_С1-1-1_А-7.csv")));
  struct stat st {};
  QCOMPARE(::stat((exportDir(c) + u'/').toUtf8() + name.toUtf8(), &st), 0);

  const QList<QByteArray> lines = readFile(exportDir(c) + u'/' + name).split('\n');
  QCOMPARE(lines.size(), 13 + 2);  // the header, 13 samples, nothing after the last line feed
  QCOMPARE(lines[0] + '\n', kHeader);
  QCOMPARE(lines[1], QByteArray("     0;     0;     0"));
  QVERIFY2(lines[13].endsWith("; 10500"), lines[13].constData());
  QCOMPARE(lines[14], QByteArray());
}

void TstAppExport::sampleCount_data() {
  QTest::addColumn<int>("samples");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<QByteArray>("file");  // empty: none

  QTest::newRow("none") << 0 << QStringList{kNoData} << QByteArray();
  QTest::newRow("9") << 9 << QStringList{kNoData} << QByteArray();
  QTest::newRow("10: 11 lines") << 10 << QStringList() << kTenSamples;
}

void TstAppExport::sampleCount() {
  QFETCH(int, samples);
  QFETCH(QStringList, messages);
  QFETCH(QByteArray, file);
  TestConsole c;
  setSpecimen(c, QStringLiteral("S"), QStringLiteral("M"));
  fillRecord(c, samples);
  c.button("btToExel")->click();
  QCOMPARE(c.boxes.messages, messages);
  QVERIFY(!c.button("btToExel")->isHidden());
  const QStringList files = filesWritten(c);
  if (file.isEmpty()) {
    QCOMPARE(files, QStringList());
  } else {
    QCOMPARE(files.size(), 1);
    QCOMPARE(readFile(c.home.file(files.first())), file);
  }
}

// A file of the same name (the same specimen within the same minute) is replaced.
void TstAppExport::sameMinuteReplaces() {
  TestConsole c;
  setSpecimen(c, QStringLiteral("С1-1-1"), QStringLiteral("А-7"));
  fillRecord(c, 10);
  // The export takes this minute or, at a turn of the minute, the next: both are there.
  const QDateTime now = QDateTime::currentDateTime();
  const QString names[2] = {nameAt(c, now), nameAt(c, now.addSecs(60))};
  for (const QString& n : names) QVERIFY(writeFile(exportDir(c) + u'/' + n, "an earlier export\r\n"));
  c.button("btToExel")->click();
  QCOMPARE(c.boxes.messages, QStringList());
  const QByteArray first = readFile(exportDir(c) + u'/' + names[0]);
  const QByteArray second = readFile(exportDir(c) + u'/' + names[1]);
  QVERIFY((first == kTenSamples) != (second == kTenSamples));
  QCOMPARE(filesWritten(c).size(), 2);
}

void TstAppExport::refused_data() {
  QTest::addColumn<QString>("series");
  QTest::addColumn<QString>("marking");
  QTest::addColumn<int>("writeError");  // refused by the system with this error; 0: not
  QTest::addColumn<bool>("folderMissing");

  const QString series = QStringLiteral("С1-1-1"), marking = QStringLiteral("А-7");
  // Characters a file name cannot hold; on Linux the backslash and the colon would write.
  QTest::newRow("backslash in the series") << QStringLiteral("С1\\1") << marking << 0 << false;
  QTest::newRow("slash in the series") << QStringLiteral("../..") << marking << 0 << false;
  QTest::newRow("colon in the marking") << series << QStringLiteral("А:7") << 0 << false;
  QTest::newRow("tab in the marking") << series << QStringLiteral("А\t7") << 0 << false;
  QTest::newRow("disk full") << series << marking << ENOSPC << false;
  QTest::newRow("no EXELFiles folder") << series << marking << 0 << true;
}

void TstAppExport::refused() {
  QFETCH(QString, series);
  QFETCH(QString, marking);
  QFETCH(int, writeError);
  QFETCH(bool, folderMissing);
  TestConsole c;
  static int error = 0;
  error = writeError;
  struct FaultGuard {  // off again before the console saves its settings on closing
    ~FaultGuard() { platform::setWriteFaultForTesting(nullptr); }
  } guard;
  platform::setWriteFaultForTesting([](const QString&) { return error; });
  if (folderMissing) QVERIFY(QDir(exportDir(c)).removeRecursively());
  setSpecimen(c, series, marking);
  fillRecord(c, 10);
  c.button("btToExel")->click();
  QCOMPARE(c.boxes.messages, QStringList{kCannotCreate});
  QVERIFY(!c.button("btToExel")->isHidden());
  QCOMPARE(filesWritten(c), QStringList());
}

// While the file is written the button is hidden, and samples committed meanwhile (as
// replies would) are not in the file: it holds the record as it stood at the click. The
// button gets its focus back.
void TstAppExport::whileWriting() {
  TestConsole c;
  faultConsole = &c;
  struct FaultGuard {
    ~FaultGuard() {
      platform::setWriteFaultForTesting(nullptr);
      faultConsole = nullptr;
    }
  } guard;
  platform::setWriteFaultForTesting([](const QString& path) {
    faultPath = path;
    hiddenWhileWriting = faultConsole->button("btToExel")->isHidden();
    fillRecord(*faultConsole, 20);
    return 0;
  });
  setSpecimen(c, QStringLiteral("S"), QStringLiteral("M"));
  fillRecord(c, 10);
  c->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(c.form.get()));
  c.button("btToExel")->setFocus();
  QVERIFY(c.button("btToExel")->hasFocus());

  c.button("btToExel")->click();
  QVERIFY(hiddenWhileWriting);
  QCOMPARE(QFileInfo(faultPath).absolutePath(), QFileInfo(exportDir(c)).absoluteFilePath());
  QCOMPARE(readFile(faultPath), kTenSamples);
  QCOMPARE(c.controller().record().sampleCount, 20);
  QCOMPARE(c.boxes.messages, QStringList());
  QVERIFY(!c.button("btToExel")->isHidden());
  QVERIFY(c.button("btToExel")->hasFocus());
}

QTEST_MAIN(TstAppExport)
#include "tst_app_export.moc"
