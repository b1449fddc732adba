// The console as a process: one per desktop, termination signals that close it through
// its close path, and a start-up stopped by a missing button picture. Each console runs
// with a home, a lock folder and a message log of its own, its boxes answered at once.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "SimProcess.h"
#include "TestUtil.h"
#include "platform/FileAttributes.h"

namespace {

const QString kBusyLine = QStringLiteral(" Внимание: | Приложение уже запущено ! ");

QString binDir() { return QCoreApplication::applicationDirPath(); }

// One console process with its own folders.
class Console {
 public:
  // lockDir: the single-instance lock folder, shared by consoles that are to see each other.
  Console(const QString& lockDir, const QString& com1, const QString& exe = binDir() + QStringLiteral("/ostrak")) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("OSTRAK_HOME"), home_.path());
    env.insert(QStringLiteral("OSTRAK_COM1"), com1.isEmpty() ? home_.filePath(QStringLiteral("no-such-tty")) : com1);
    env.insert(QStringLiteral("OSTRAK_MESSAGE_LOG"), log());
    env.insert(QStringLiteral("OSTRAK_LOCK_DIR"), lockDir);
    proc_.setProcessEnvironment(env);
    proc_.setProgram(exe);
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  }
  ~Console() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.kill();
      proc_.waitForFinished(3000);
    }
  }
  bool start() {
    proc_.start();
    return proc_.waitForStarted(5000);
  }
  // Up: the settings are loaded, the folders made and the window built (the port's
  // message, when there is one, comes after the folders); then a generous pause.
  bool waitUntilUp() {
    if (!waitFor([&] { return QFileInfo(home_.filePath(QStringLiteral("EXELFiles"))).isDir(); }, 10000)) return false;
    QTest::qWait(1500);
    return proc_.state() == QProcess::Running;
  }
  bool waitForExit(int ms = 10000) { return proc_.state() == QProcess::NotRunning || proc_.waitForFinished(ms); }
  QStringList messages() const {
    const QString text = QString::fromUtf8(readFile(log()));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  QString log() const { return home_.filePath(QStringLiteral("messages.log")); }
  QString ini() const { return home_.filePath(QStringLiteral("OstrakPress.ini")); }
  QString homePath() const { return home_.path(); }
  QProcess& process() { return proc_; }

 private:
  QTemporaryDir home_;
  QProcess proc_;
};

}  // namespace

class TestAppProcess : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QFileInfo(binDir() + QStringLiteral("/ostrak")).isExecutable(), "ostrak beside the test");
  }
  void secondStartRefused();
  void terminationSignals_data();
  void terminationSignals();
  void missingPicture_data();
  void missingPicture();
};

void TestAppProcess::secondStartRefused() {
  QTemporaryDir lockDir;
  Console first(lockDir.path(), QString());
  QVERIFY(first.start());
  QVERIFY(first.waitUntilUp());

  Console second(lockDir.path(), QString());
  QVERIFY(second.start());
  QVERIFY(second.waitForExit());
  QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
  QCOMPARE(second.process().exitCode(), 0);
  QCOMPARE(second.messages(), QStringList{kBusyLine});
  // Nothing else was created by the refused start.
  QCOMPARE(QDir(second.homePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
           QStringList{QStringLiteral("messages.log")});
  // The first runs on, untouched.
  QTest::qWait(300);
  QCOMPARE(first.process().state(), QProcess::Running);

  // Once the first has ended, a new start is the console again.
  first.process().terminate();
  QVERIFY(first.waitForExit());
  Console third(lockDir.path(), QString());
  QVERIFY(third.start());
  QVERIFY(third.waitUntilUp());
  QVERIFY(!third.messages().contains(kBusyLine));
  third.process().terminate();
  QVERIFY(third.waitForExit());
  QCOMPARE(third.process().exitCode(), 0);
}

void TestAppProcess::terminationSignals_data() {
  QTest::addColumn<int>("signal");
  QTest::addColumn<bool>("early");  // sent as soon as start-up has loaded the settings
  QTest::newRow("SIGTERM") << int(SIGTERM) << false;
  QTest::newRow("SIGINT") << int(SIGINT) << false;
  QTest::newRow("SIGHUP") << int(SIGHUP) << false;
  QTest::newRow("SIGTERM during start-up") << int(SIGTERM) << true;
}

void TestAppProcess::terminationSignals() {
  QFETCH(int, signal);
  QFETCH(bool, early);
  SimProcess sim;
  QVERIFY(sim.start());
  QTemporaryDir lockDir;
  Console console(lockDir.path(), sim.link());
  QVERIFY(console.start());
  if (early)
    QVERIFY(waitFor([&] { return QFile::exists(console.ini()); }, 10000));
  else
    QVERIFY(console.waitUntilUp());
  QCOMPARE(::kill(pid_t(console.process().processId()), signal), 0);
  QVERIFY2(console.waitForExit(), "the console did not end");
  QCOMPARE(console.process().exitStatus(), QProcess::NormalExit);
  QCOMPARE(console.process().exitCode(), 0);
  // The close path ran: the settings were written in full and made read-only again.
  const QByteArray text = readFile(console.ini());
  QVERIFY2(text.contains("[USER]") && text.contains("[CONFIG]") && text.contains("[LINEAR]"), text.constData());
  QVERIFY(platform::isReadOnly(console.ini()));
  QCOMPARE(console.messages(), QStringList());
  // The port was let go: another console opens it without a word.
  Console next(lockDir.path(), sim.link());
  QVERIFY(next.start());
  QVERIFY(next.waitUntilUp());
  QCOMPARE(next.messages(), QStringList());
}

void TestAppProcess::missingPicture_data() {
  QTest::addColumn<QString>("missing");  // "" : no Res folder at all
  QTest::newRow("no Res folder") << "";
  QTest::newRow("play1.bmp") << "play1.bmp";
  QTest::newRow("stop2.bmp") << "stop2.bmp";
  QTest::newRow("down2.bmp") << "down2.bmp";
}

void TestAppProcess::missingPicture() {
  QFETCH(QString, missing);
  QTemporaryDir exeDir;
  const QString exe = exeDir.filePath(QStringLiteral("ostrak"));
  QVERIFY(QFile::copy(binDir() + QStringLiteral("/ostrak"), exe));
  QString missingPath = exeDir.filePath(QStringLiteral("Res/play1.bmp"));  // the first one looked for
  if (!missing.isEmpty()) {
    QVERIFY(QDir(exeDir.path()).mkdir(QStringLiteral("Res")));
    const QDir res(binDir() + QStringLiteral("/Res"));
    for (const QString& name : res.entryList(QDir::Files))
      if (name != missing) QVERIFY(QFile::copy(res.filePath(name), exeDir.filePath(QStringLiteral("Res/") + name)));
    missingPath = exeDir.filePath(QStringLiteral("Res/") + missing);
  }
  QTemporaryDir lockDir;
  Console console(lockDir.path(), QString(), exe);
  QVERIFY(console.start());
  QVERIFY(console.waitForExit());
  QCOMPARE(console.process().exitStatus(), QProcess::NormalExit);
  QCOMPARE(console.process().exitCode(), 0);
  const QStringList messages = console.messages();
  QCOMPARE(messages.size(), 1);
  QVERIFY2(messages.first().contains(missingPath), qPrintable(messages.first()));
}

QTEST_MAIN(TestAppProcess)
#include "tst_app_process.moc"
