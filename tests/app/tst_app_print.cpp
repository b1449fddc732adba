// "Печать" through the window: the protocol of a loaded result file written as a PDF into
// "Protocols" of the application folder (no printer here; the settings force it anyway),
// read back with poppler's pdftotext and pdfinfo; the view and zoom of the screen on paper;
// the guard; the heading shown while printing and hidden after; a write that fails.
#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <cerrno>
#include <clocale>

#include "TMainForm.h"
#include "TestConsole.h"
#include "chart/TChart.h"
#include "platform/SafeFile.h"
#include "results/Protocol.h"

namespace {

const QByteArray kToPdf = "[PRINT]\r\nTO_PDF=1\r\n";

// The specimen of the result file below.
const QString kDate = QStringLiteral("07.03.2026");
const QString kSeries = QStringLiteral("С1-1-1");
const QString kMarking = QStringLiteral("А-7");
const QString kSize = QStringLiteral("100x100x100");
const QString kArea = QStringLiteral("10000");

void putText(QByteArray& b, int offset, const QString& text) {
  QStringEncoder cp1251("windows-1251");
  const QByteArray bytes = cp1251.encode(text);
  b.replace(offset, bytes.size(), bytes);
}

void put32(QByteArray& b, int offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[offset + i] = char((v >> (8 * i)) & 0xFF);
}

// A result file of 150 samples, 50 ms apart, 20 µm a sample; the force peaks at sample 125
// with 152400 N, where the deformation is 2500 µm: Fmax 152.4 kN, Dmax 2.5 mm.
QByteArray resultFile() {
  const int n = 150;
  QByteArray b(120 + 12 * n, '\0');
  putText(b, 0, QStringLiteral("Q-Ark. file v.2"));
  putText(b, 16, kDate);
  b[32] = 100;  // length scale
  b[34] = char(250);
  b[36] = char(10000 & 0xFF);
  b[37] = char(10000 >> 8);
  put32(b, 44, n);
  putText(b, 48, kSize);
  putText(b, 65, kMarking);
  putText(b, 98, kSeries);
  putText(b, 115, kArea);  // five bytes, no terminator
  for (int i = 0; i < n; ++i) {
    put32(b, 120 + 12 * i, uint32_t(i * 20));
    put32(b, 124 + 12 * i, uint32_t(152400 - (i - 125) * (i - 125) * 9));
    put32(b, 128 + 12 * i, uint32_t(i * 50));
  }
  return b;
}

// "Открыть" of the result file, as the operator loads a saved test; "Печать" is then offered.
void loadResult(TestConsole& c) {
  const QString path = c.home.file(QStringLiteral("DBCustom/cube.zqd"));
  QVERIFY(QDir().mkpath(c.home.file(QStringLiteral("DBCustom"))));
  QVERIFY(writeFile(path, resultFile()));
  c.boxes.openAnswers << path;
  c.button("btLoadFromFile")->click();
  QCOMPARE(c.boxes.messages, QStringList());
  QVERIFY(c.button("btPrintFile")->isEnabled());
}

QString protocolsDir(const TestConsole& c) { return c.home.file(QStringLiteral("Protocols")); }

QStringList protocols(const TestConsole& c) {
  return QDir(protocolsDir(c)).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Standard output of a poppler tool; empty when it failed.
QString poppler(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The lines of the PDF's text as pdftotext lays them out, each with its runs of spaces
// made one (the spacing comes from glyph positions, not from the heading's spaces).
QStringList pdfLines(const QString& file) {
  QStringList lines;
  for (const QString& line :
       poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")}).split('\n'))
    lines << line.simplified();
  return lines;
}

}  // namespace

class TstAppPrint : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    std::setlocale(LC_NUMERIC, "C");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
             "poppler-utils missing: run scripts/install-deps.sh");
  }

  // The protocol of a loaded test: one landscape A4 page titled "chrtSignTraces" in
  // Protocols, named after the moment and the specimen, its seven heading lines and the
  // strength line above the plot; the status bar says where; the heading is hidden again.
  void protocolToPdf() {
    TestConsole c(QString(), kToPdf);
    loadResult(c);
    const QDateTime before = QDateTime::currentDateTime();
    c.button("btPrintFile")->click();
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(c.boxes.messages, QStringList());

    const QStringList files = protocols(c);
    QCOMPARE(files.size(), 1);
    QVERIFY2(files[0] == protocolFileName(before, kSeries, kMarking) ||
                 files[0] == protocolFileName(after, kSeries, kMarking),
             qPrintable(files[0]));
    const QString pdf = QDir(protocolsDir(c)).filePath(files[0]);
    QVERIFY2(c->statusBar()->currentMessage().contains(QDir::toNativeSeparators(pdf)),
             qPrintable(c->statusBar()->currentMessage()));
    const QString keep = qEnvironmentVariable("OSTRAK_PNG_DIR");
    if (!keep.isEmpty()) QFile::copy(pdf, keep + QStringLiteral("/protocol.pdf"));

    const QString info = poppler(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("\\nPages:\\s+1\\n"))), qPrintable(info));
    const QRegularExpressionMatch page =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts \\(A4\\)")).match(info);
    QVERIFY2(page.hasMatch() && page.captured(1).toDouble() > page.captured(2).toDouble(), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+chrtSignTraces\\n"))), qPrintable(info));

    // The heading's text lines in order, each a line of its own, the first lines of the page.
    const QStringList heading = protocolHeading(kDate, {kSize, kMarking, kSeries, kArea}, 2.5, 152.4);
    QVERIFY(heading[5].contains(QStringLiteral("Dmax=  2.50 мм   при   Fmax= 152.40 кН")));
    QStringList text = pdfLines(pdf);
    while (!text.isEmpty() && text.first().isEmpty()) text.removeFirst();
    QVERIFY2(text.size() > 6, qPrintable(text.join('\n')));
    QCOMPARE(text[0], heading[0].simplified());
    QCOMPARE(text[1], heading[1].simplified());
    QCOMPARE(text[2], QString());  // the blank lines of the heading
    QCOMPARE(text[3], heading[3].simplified());
    QCOMPARE(text[4], QString());
    QCOMPARE(text[5], heading[5].simplified());

    // The eighth line: the strength and the loading rate, judged against EN 12390-3 (the
    // default); the load of this record rises ever more slowly, so the rate is not constant.
    auto* chart = c.ctl<TChart>("chrtSignTraces");
    QVERIFY(!chart->isTitleVisible());
    const QStringList lines = chart->titleLines();
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines.mid(0, 7), heading);
    QVERIFY2(lines[7].startsWith(QString(20, u' ') + QStringLiteral("fc = 15.240 МПа;  EN 12390-3: скорость ")),
             qPrintable(lines[7]));
    QVERIFY2(
        lines[7].contains(QStringLiteral("постоянство ±")) && lines[7].contains(QStringLiteral(" — не соответствует")),
        qPrintable(lines[7]));
    QVERIFY2(text.size() > 7, qPrintable(text.join('\n')));
    QCOMPARE(text[6], QString());
    QCOMPARE(text[7], lines[7].simplified());
  }

  // Whatever the view and zoom on screen, the page shows the same: the bottom axis' title
  // and its labels, which follow only the range and the increment.
  void viewAndZoomAsOnScreen_data() {
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("narrowings");  // "X+" clicks
    QTest::addColumn<QString>("bottomTitle");
    QTest::newRow("F(t)") << "btFT" << 0 << "Время, с";
    QTest::newRow("L(t), X+ twice") << "btET" << 2 << "Время, с";
    QTest::newRow("F(L), X+ once") << "btFE" << 1 << "Деформация, мм";
  }
  void viewAndZoomAsOnScreen() {
    QFETCH(QString, view);
    QFETCH(int, narrowings);
    QFETCH(QString, bottomTitle);
    TestConsole c(QString(), kToPdf);
    loadResult(c);
    auto* chart = c.ctl<TChart>("chrtSignTraces");
    c.button(qPrintable(view))->click();
    for (int i = 0; i < narrowings; ++i) c.button("Button2")->click();
    chart->finishAnimation();
    chart->replotNow();
    const QStringList labels = chart->xAxis->tickVectorLabels().toList();
    QVERIFY(labels.size() >= 3);
    c.button("btPrintFile")->click();
    QCOMPARE(protocols(c).size(), 1);
    const QStringList text = pdfLines(QDir(protocolsDir(c)).filePath(protocols(c)[0]));
    QVERIFY2(text.contains(labels.join(' ')), qPrintable(labels.join(' ') + " in\n" + text.join('\n')));
    QVERIFY2(text.contains(bottomTitle), qPrintable(text.join('\n')));
  }

  // "Печать" acts only at the initial position with no test program accepted: with one
  // accepted, or while "Старт" or "Стоп" is down, nothing is printed and nothing is shown.
  // The button, which those states disable, is enabled here to reach the handler.
  void nothingWhileATestIsOn_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("down");
    QTest::addColumn<bool>("printed");
    QTest::newRow("initial position, nothing accepted") << "" << int(RunButton::Return) << true;
    QTest::newRow("program accepted") << "accepted" << int(RunButton::Return) << false;
    QTest::newRow("Старт down") << "btPlay" << int(RunButton::Start) << false;
    QTest::newRow("Стоп down") << "btStop" << int(RunButton::Stop) << false;
  }
  void nothingWhileATestIsOn() {
    QFETCH(QString, state);
    QFETCH(int, down);
    QFETCH(bool, printed);
    TestConsole c(QString(), kToPdf);
    c.controller().record().forceMax = 12.5;
    if (!state.isEmpty()) c.acceptLoadKn();
    c->controlTick();
    if (state == "btPlay" || state == "btStop") c.button("btPlay")->click();
    if (state == "btStop") c.button("btStop")->click();
    QCOMPARE(int(c.controller().runButton()), down);
    auto* chart = c.ctl<TChart>("chrtSignTraces");
    c.button("btPrintFile")->setEnabled(true);
    c.button("btPrintFile")->click();
    QCOMPARE(protocols(c).size(), printed ? 1 : 0);
    QVERIFY(!chart->isTitleVisible());
    QCOMPARE(chart->titleLines().isEmpty(), !printed);
    QCOMPARE(c.boxes.messages, QStringList());
    QCOMPARE(c->statusBar()->currentMessage().isEmpty(), !printed);
  }

  // A PDF that cannot be written (the folder refuses it): the message names the file and
  // the reason, nothing is left in the folder, the heading, shown while the page was being
  // made, is hidden again, and the status bar claims nothing.
  void failedWriteIsReported() {
    TestConsole c(QString(), kToPdf);
    loadResult(c);
    static TChart* chart = nullptr;
    static bool headingShownWhileWriting = false;
    static QString writtenPath;
    chart = c.ctl<TChart>("chrtSignTraces");
    const auto guard = qScopeGuard([] {  // off again before the console saves its settings
      platform::setWriteFaultForTesting(nullptr);
      chart = nullptr;
    });
    platform::setWriteFaultForTesting([](const QString& path) {
      writtenPath = path;
      headingShownWhileWriting = chart->isTitleVisible();
      const QString keep = qEnvironmentVariable("OSTRAK_PNG_DIR");
      if (!keep.isEmpty()) chart->grab().save(keep + QStringLiteral("/protocol-heading-on-screen.png"));
      return EACCES;
    });
    c.button("btPrintFile")->click();
    platform::setWriteFaultForTesting(nullptr);

    QVERIFY(headingShownWhileWriting);
    QVERIFY(!chart->isTitleVisible());
    QCOMPARE(c.boxes.messages.size(), 1);
    const QString message = c.boxes.messages[0];
    QVERIFY2(message.startsWith(QStringLiteral("Не удалось записать протокол в файл ") +
                                QDir::toNativeSeparators(writtenPath) + QStringLiteral(": ")),
             qPrintable(message));
    QVERIFY2(message.contains(platform::fileErrorText(qt_error_string(EACCES))), qPrintable(message));  // "нет доступа"
    QCOMPARE(protocols(c), QStringList());
    QVERIFY2(!c->statusBar()->currentMessage().contains(QStringLiteral("Протокол")),
             qPrintable(c->statusBar()->currentMessage()));

    // The next print, the folder willing again, goes through.
    c.boxes.clear();
    c.button("btPrintFile")->click();
    QCOMPARE(c.boxes.messages, QStringList());
    QCOMPARE(protocols(c).size(), 1);
  }
};

QTEST_MAIN(TstAppPrint)
#include "tst_app_print.moc"
