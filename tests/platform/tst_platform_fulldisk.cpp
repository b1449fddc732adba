// The console's files on a full disk (a small tmpfs filled up): the settings save and
// the journal's save report the failure in their own words and leave the old file as it
// was; the settings save works again once there is room, foreign sections kept.
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>
#include <cerrno>

#include "SmallFileSystem.h"
#include "TestBoxes.h"
#include "TestUtil.h"
#include "app/TnoteForm.h"
#include "config/Settings.h"
#include "control/TestController.h"
#include "link/Measurement.h"
#include "platform/FileAttributes.h"

namespace {

// A file that cannot be read reads as a text no file of the tests holds.
QByteArray readAll(const QString& path) {
  const QByteArray bytes = readFile(path);
  return bytes.isEmpty() && !QFile::exists(path) ? QByteArray("<unreadable>") : bytes;
}

// The folder's entries in byte order.
QStringList entries(const QString& dir) {
  QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

}  // namespace

class TestFullDisk : public QObject {
  Q_OBJECT

  QByteArray previousHome_;
  QString previousDir_;

 private slots:
  void init() {
    previousHome_ = qgetenv("OSTRAK_HOME");
    previousDir_ = QDir::currentPath();
  }
  void cleanup() {
    qputenv("OSTRAK_HOME", previousHome_);
    QDir::setCurrent(previousDir_);  // a save makes the settings folder the current one
  }

  void settings() {
    SmallFileSystem fs;
    SKIP_WITHOUT_SMALL_FS(fs);
    qputenv("OSTRAK_HOME", QFile::encodeName(fs.path()));
    const QString path = fs.file("OstrakPress.ini");
    const QByteArray old =
        "[PORTS]\r\nCOM1=/dev/serial/by-id/usb-adapter\r\n[USER]\r\nNAME=Old\r\n[LINK]\r\nCHECK_CRC=0\r\n";
    QVERIFY(writeFile(path, old));
    LoadSettings();
    QCOMPARE(Settings.UserName, QStringLiteral("Old"));
    Settings.UserName = QStringLiteral("New");

    QVERIFY(fs.fill());
    QVERIFY(!SaveSettings());
    QCOMPARE(lastSettingsError(), QStringLiteral("Unable to write to ") + path);
    QCOMPARE(readAll(path), old);
    QVERIFY(!platform::isReadOnly(path));  // lifted for the save, and the save failed
    QCOMPARE(entries(fs.path()), (QStringList{"OstrakPress.ini", SmallFileSystem::ballastName()}));

    QVERIFY(fs.freeSpace());
    QVERIFY(SaveSettings());
    const QByteArray saved = readAll(path);
    QVERIFY(saved.startsWith("[PORTS]\nCOM1=/dev/serial/by-id/usb-adapter\n"));
    QVERIFY(saved.contains("\nNAME=New\n"));
    QVERIFY(saved.contains("[LINK]\nCHECK_CRC=0\n"));
    QVERIFY(platform::isReadOnly(path));
    LoadSettings();
    QCOMPARE(Settings.UserName, QStringLiteral("New"));
    QVERIFY(!Settings.CheckCrc);
  }

  // The journal built alone, as the console builds it, its save answered by the test.
  void journal() {
    SmallFileSystem fs;
    SKIP_WITHOUT_SMALL_FS(fs);
    TestBoxes boxes;
    TMeasurementState live{};
    TestController controller(live, Settings);
    TnoteForm journal(controller, live, nullptr);
    journal.noteMemo->appendPlainText(QStringLiteral(" [001]  F=  1.500 кН"));
    const QString path = fs.file("journal.txt");
    const QByteArray old = " [001]  old line\r\n";
    QVERIFY(writeFile(path, old));
    QVERIFY(fs.fill());

    const QString message = QStringLiteral("Cannot create file \"%1\". %2").arg(path, qt_error_string(ENOSPC));
    QString error;
    QVERIFY(!journal.saveLines(path, &error));
    QCOMPARE(error, message);
    boxes.saveAnswers << path;
    journal.btSave->click();
    QCOMPARE(boxes.messages, QStringList{message});
    QCOMPARE(readAll(path), old);
    QCOMPARE(entries(fs.path()), (QStringList{SmallFileSystem::ballastName(), "journal.txt"}));
    QCOMPARE(journal.lines(), QStringList{QStringLiteral(" [001]  F=  1.500 кН")});  // the lines stay
  }
};

QTEST_MAIN(TestFullDisk)
#include "tst_platform_fulldisk.moc"
