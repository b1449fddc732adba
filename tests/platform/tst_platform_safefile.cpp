// The writer every saved file goes through: the new bytes whole or the old file as it
// was, on a real full disk and a real read-only mount (a small tmpfs), a missing folder
// and a folder in the way; permissions and links kept; what a killed save left removed.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <optional>

#include "SmallFileSystem.h"
#include "TestUtil.h"
#include "platform/SafeFile.h"

namespace {

// A file that cannot be read reads as a text no file of the tests holds.
QByteArray readAll(const QString& path) {
  const QByteArray bytes = readFile(path);
  return bytes.isEmpty() && !QFile::exists(path) ? QByteArray("<unreadable>") : bytes;
}

mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The folder's entries in byte order.
QStringList entries(const QString& dir) {
  QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

int refuseWithEio(const QString&) { return EIO; }

}  // namespace

class TestSafeFile : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { platform::setWriteFaultForTesting(nullptr); }

  // A new file gets the permissions any new file of the process gets; a replaced one
  // keeps its own, read-only included; only the file itself is left in the folder.
  void replacesWholeKeepingPermissions() {
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.txt");
    QVERIFY(writeFile(dir.filePath("plain"), "x"));
    QString reason = "stale";
    QVERIFY(platform::writeFileSafely(path, "first\r\n", &reason));
    QCOMPARE(reason, QString());
    QCOMPARE(readAll(path), QByteArray("first\r\n"));
    QCOMPARE(modeOf(path), modeOf(dir.filePath("plain")));

    for (mode_t mode : {mode_t(0640), mode_t(0444)}) {
      QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
      QVERIFY(platform::writeFileSafely(path, QByteArray(5000, 'a')));
      QCOMPARE(readAll(path), QByteArray(5000, 'a'));
      QCOMPARE(modeOf(path), mode);
    }
    QVERIFY(platform::writeFileSafely(path, QByteArray()));
    QCOMPARE(QFileInfo(path).size(), 0);
    QCOMPARE(entries(dir.path()), (QStringList{"journal.txt", "plain"}));
  }

  // A link stays a link; the file it names takes the bytes.
  void writesThroughALink() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("real"));
    const QString target = dir.filePath("real/OstrakPress.ini");
    QVERIFY(writeFile(target, "old"));
    QVERIFY(QFile::link(target, dir.filePath("OstrakPress.ini")));
    QVERIFY(platform::writeFileSafely(dir.filePath("OstrakPress.ini"), "new"));
    QVERIFY(QFileInfo(dir.filePath("OstrakPress.ini")).isSymLink());
    QCOMPARE(readAll(target), QByteArray("new"));
    QCOMPARE(entries(dir.filePath("real")), QStringList{"OstrakPress.ini"});
  }

  // The temporary name of a name as long as a file system allows still fits.
  void longestName() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QString(255, 'n'));
    QString reason;
    QVERIFY2(platform::writeFileSafely(path, "x", &reason), qPrintable(reason));
    QCOMPARE(readAll(path), QByteArray("x"));
    QCOMPARE(entries(dir.path()).size(), 1);
  }

  // Every refusal: false with the system's reason, the old file byte for byte, no
  // temporary file left beside it.
  void refused_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("error");
    QTest::newRow("full disk") << "full" << ENOSPC;
    QTest::newRow("read-only mount") << "read-only" << EROFS;
    QTest::newRow("missing folder") << "missing" << ENOENT;
    QTest::newRow("folder in the way") << "folder" << EISDIR;
    QTest::newRow("refused by the platform hook") << "hook" << EIO;
  }
  void refused() {
    QFETCH(QString, where);
    QFETCH(int, error);
    std::optional<SmallFileSystem> fs;
    if (where == "full" || where == "read-only") {
      fs.emplace();
      SKIP_WITHOUT_SMALL_FS(*fs);
    }
    QTemporaryDir plainDir;
    const QString dir = fs ? fs->path() : plainDir.path();

    QString path = dir + "/OstrakPress.ini";
    const QByteArray old = "[PORTS]\r\nCOM1=/dev/ttyUSB0\r\n";
    if (where == "folder")
      QVERIFY(QDir(dir).mkdir("OstrakPress.ini"));
    else
      QVERIFY(writeFile(path, old));
    if (where == "missing") path = dir + "/missing/OstrakPress.ini";
    if (where == "hook") platform::setWriteFaultForTesting(refuseWithEio);
    if (where == "read-only") QVERIFY(fs->remountReadOnly());
    if (where == "full") QVERIFY(fs->fill());
    const QStringList before = entries(dir);

    QString reason;
    QVERIFY(!platform::writeFileSafely(path, QByteArray(3000, 'n'), &reason));
    QCOMPARE(reason, qt_error_string(error));
    QCOMPARE(entries(dir), before);
    if (where != "folder") QCOMPARE(readAll(dir + "/OstrakPress.ini"), old);

    if (where == "full") {  // the same write once there is room
      QVERIFY(fs->freeSpace());
      QVERIFY(platform::writeFileSafely(path, QByteArray(3000, 'n')));
      QCOMPARE(readAll(path), QByteArray(3000, 'n'));
    }
  }

  // What a killed save left beside the file goes with the next save of that file: its
  // own temporary files and QSaveFile's. Nothing else does, an operator's copy with a
  // six-letter suffix included.
  void leftoversRemoved() {
    QTemporaryDir dir;
    const QStringList leftovers = {"OstrakPress.ini.AbCdEf", "OstrakPress.ini.qWERTY", ".OstrakPress.ini.saving-x1Y2z3",
                                   ".OstrakPress.ini.saving-ZZZZZZ"};
    const QStringList others = {"OstrakPress.ini.backup",  "OstrakPress.ini.BACKUP",       "OstrakPress.ini.AbCdE",
                                "OstrakPress.ini.AbCdEfG", "OstrakPress.ini.AbC1Ef",       "OstrakPress.iniAbCdEf",
                                "Other.ini.AbCdEf",        ".OstrakPress.ini.saving-x1Y2z"};
    for (const QString& name : leftovers + others) QVERIFY(writeFile(dir.filePath(name), "left"));
    QVERIFY(QDir(dir.path()).mkdir("OstrakPress.ini.XyZwVu"));  // a folder is never taken
    QVERIFY(platform::writeFileSafely(dir.filePath("OstrakPress.ini"), "new"));
    QStringList expected = others + QStringList{"OstrakPress.ini", "OstrakPress.ini.XyZwVu"};
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
  }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_platform_safefile.moc"
