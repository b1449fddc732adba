// The console's log: the month's file and its year of keeping; the lines of a whole
// load-to run against the simulator, in order; a log that cannot be written stops nothing.
#include <QDir>
#include <QTest>

#include "SimProcess.h"
#include "TestConsole.h"
#include "platform/Log.h"
#include "platform/ui/Widgets.h"

class TestLog : public QObject {
  Q_OBJECT

  // The lines of the month's log file of the console's home, without their time stamps.
  static QStringList logLines(const TestConsole& c) {
    const QString path = platform::logFilePath(c.home.path() + QLatin1Char('/'), QDateTime::currentDateTime());
    QStringList lines;
    for (const QString& line : QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      lines << line.mid(20);  // "yyyy-MM-dd HH:mm:ss "
    return lines;
  }
  // The index of the first line from `from` on that starts with prefix, or -1.
  static int find(const QStringList& lines, const QString& prefix, int from) {
    for (int i = std::max(from, 0); i < lines.size(); ++i)
      if (lines[i].startsWith(prefix)) return i;
    return -1;
  }

 private slots:
  void init() { platform::openLog(); }
  void cleanup() { platform::closeLog(); }

  void monthFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expired");
    QTest::newRow("this month") << "ostrak-2026-12.log" << false;
    QTest::newRow("eleven months back") << "ostrak-2026-01.log" << false;
    QTest::newRow("a year back") << "ostrak-2025-12.log" << true;
    QTest::newRow("long ago") << "ostrak-2019-06.log" << true;
    QTest::newRow("not ours") << "notes-2019-06.log" << false;
    QTest::newRow("a copy") << "ostrak-2019-06.log.bak" << false;
  }
  void monthFiles() {
    QFETCH(QString, name);
    QFETCH(bool, expired);
    QCOMPARE(platform::logFileExpired(name, QDate(2026, 12, 13)), expired);
    QCOMPARE(platform::logFilePath(QStringLiteral("/h/"), QDateTime(QDate(2026, 3, 7), QTime(14, 5))),
             QStringLiteral("/h/Logs/ostrak-2026-03.log"));
  }

  // A new month's file removes those a year old or more, and nothing else.
  void oldMonthsRemoved() {
    ConsoleHome home;
    QDir(home.path()).mkpath(QStringLiteral("Logs"));
    const QString logs = home.file(QStringLiteral("Logs/"));
    const QDate today = QDate::currentDate();
    const QString old = QStringLiteral("ostrak-%1.log").arg(today.addMonths(-12).toString(QStringLiteral("yyyy-MM")));
    const QString kept = QStringLiteral("ostrak-%1.log").arg(today.addMonths(-11).toString(QStringLiteral("yyyy-MM")));
    for (const QString& name : {old, kept, QStringLiteral("notes.txt")}) QVERIFY(writeFile(logs + name, "x\n"));
    platform::openLog(home.path());
    platform::logLine(QStringLiteral("проверка"));
    QVERIFY(!QFile::exists(logs + old));
    QVERIFY(QFile::exists(logs + kept));
    QVERIFY(QFile::exists(logs + QStringLiteral("notes.txt")));
    QVERIFY(readFile(platform::logFilePath(home.path() + QLatin1Char('/'), QDateTime::currentDateTime()))
                .endsWith(" проверка\n"));
  }

  // A load-to test run as the operator runs it, exported; the log tells it in order.
  void loadToRunLogged() {
    SimProcess sim;
    QVERIFY(sim.start({"--noise", "0"}));
    TestConsole c(sim.link());
    auto* ledBack = c.ctl<TShape>("ledBack");
    QVERIFY(waitFor([&] { return c.connection().watchdog() > 0 && ledBack->brushColor() == colors::lime; }, 10000));
    c.acceptLoadKn(QStringLiteral("40"), QStringLiteral("20"), QStringLiteral("0"));
    c.button("btPUMP")->click();
    QVERIFY(waitFor([&] { return !c.connection().controlRequested(); }, 3000));
    c.button("btPlay")->click();
    QVERIFY(waitFor([&] { return c.controller().testFinished(); }, 60000));
    QVERIFY(waitFor([&] { return ledBack->brushColor() == colors::lime; }, 20000));
    c.button("btToExel")->click();

    const QStringList lines = logLines(c);
    int at = -1;
    for (const QString& step :
         {QStringLiteral("Настройки прочитаны из файла "), QStringLiteral("Возврат в исходное"),
          QStringLiteral("Порт COM1 (%1): порт открыт").arg(sim.link()),
          QStringLiteral("Программа принята: нагружение до 40 кН со скоростью 20.0 кН/с, выдержка 0 мин"),
          QStringLiteral("Старт (АвтоСтоп 250 кН, 50 мм)"), QStringLiteral("Стоп"),
          QStringLiteral("Испытание завершено: выдержка окончена"), QStringLiteral("Возврат в исходное"),
          QStringLiteral("Экспорт CSV: ") + c.home.path()}) {
      at = find(lines, step, at + 1);
      QVERIFY2(at >= 0, qPrintable(step + QStringLiteral(" not after its predecessor in:\n") + lines.join('\n')));
    }
  }

  // Logs/ is a file here: no line can be written, and the console works all the same.
  void unwritableLogStopsNothing() {
    TestConsole c;
    QVERIFY(QDir(c.home.file(QStringLiteral("Logs"))).removeRecursively());
    QVERIFY(writeFile(c.home.file(QStringLiteral("Logs")), "not a folder"));
    c.acceptLoadKn();
    QVERIFY(c.controller().testRunning());
    c.button("btFREEclear")->click();
    QVERIFY(!c.controller().testRunning());
    QCOMPARE(readFile(c.home.file(QStringLiteral("Logs"))), QByteArray("not a folder"));
  }
};

QTEST_MAIN(TestLog)
#include "tst_app_log.moc"
