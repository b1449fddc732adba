// The settings file: its layout, what is read from it, what the writer keeps, the
// attributes between accesses and a refused write. Each test works in a folder of
// its own (OSTRAK_HOME), so the tests can run in parallel.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <memory>

#include "config/IniFile.h"
#include "config/Settings.h"
#include "platform/FileAttributes.h"
#include "platform/SafeFile.h"

namespace {

const QByteArray kDefaultUser =
    "-\xed\xe5\xe8\xe7\xe2\xe5\xf1\xf2\xed\xfb\xe9 \xef\xee\xeb\xfc\xe7\xee\xe2\xe0\xf2\xe5\xeb\xfc-";
const QByteArray kDefaultMachine = "-\xef\xf0\xe5\xf1\xf1-";

const QByteArray kNewFile =
    "[USER]\n"
    "NAME=" +
    kDefaultUser +
    "\n"
    "MACHINE=" +
    kDefaultMachine +
    "\n"
    "SER_NUM=999\n"
    "FORCE_SCALE=250\n"
    "LEN_SCALE=100\n"
    "LEN_ENABLE=0\n"
    "\n\n"
    "[CONFIG]\n"
    "LINK_PORT=COM1\n"
    "REG_TIME=1\n"
    "\n\n"
    "[LINEAR]\n"
    "FLIN2%=0\n"
    "FLIN10%=0\n"
    "FLIN50%=0\n"
    "FLIN100%=0\n"
    "FORCE_LIN_ENABLE=0\n"
    "LLIN2%=0\n"
    "LLIN10%=0\n"
    "LLIN50%=0\n"
    "LLIN70%=0\n"
    "LLIN100%=0\n"
    "LEN_LIN_ENABLE=0\n";

int refuseEveryWrite(const QString&) { return ENOSPC; }

// A literal with its NUL bytes, without the one that ends it.
template <qsizetype N>
QByteArray bytes(const char (&text)[N]) {
  return QByteArray(text, N - 1);
}

}  // namespace

class TestSettings : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> home;

  QString iniPath() const { return home->filePath("OstrakPress.ini"); }

  void writeIni(const QByteArray& bytes) {
    if (QFile::exists(iniPath())) platform::setNormal(iniPath());
    QFile f(iniPath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
  }

  QByteArray readIni() const {
    QFile f(iniPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  }

  void verifyReadOnlySystem() {
    QVERIFY(platform::isReadOnly(iniPath()));
    if (platform::systemAttributeSupported(home->path())) QVERIFY(platform::isSystem(iniPath()));
  }

  static int field(const QString& name) {
    const TPressSettings& s = Settings;
    if (name == "SerialNumber") return s.SerialNumber;
    if (name == "ForceScale") return s.ForceScale;
    if (name == "LengthScale") return s.LengthScale;
    if (name == "RegTime") return s.RegTime;
    if (name == "ForceLin0") return s.ForceLin[0];
    if (name == "LengthLin3") return s.LengthLin[3];
    if (name == "LengthEnable") return s.LengthEnable;
    if (name == "ForceLinEnable") return s.ForceLinEnable;
    if (name == "LengthLinEnable") return s.LengthLinEnable;
    if (name == "CheckCrc") return s.CheckCrc;
    if (name == "AutoSave") return s.AutoSave;
    if (name == "SeriesPage") return s.SeriesPage;
    qFatal("unknown field %s", qPrintable(name));
  }

 private slots:
  void init() {
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
    qputenv("OSTRAK_HOME", QFile::encodeName(home->path()));
    Settings = TPressSettings{};
    platform::setWriteFaultForTesting(nullptr);
  }

  void cleanup() {
    platform::setWriteFaultForTesting(nullptr);
    if (home && QFile::exists(iniPath())) platform::setNormal(iniPath());
    home.reset();
  }

  // No file: loading creates it empty and gives the defaults; the first save writes
  // the three sections with every key in order; a second save works on the
  // read-only file and leaves it the same.
  void newFile() {
    QCOMPARE(settingsFilePath(), iniPath());
    LoadSettings();
    QVERIFY(QFile::exists(iniPath()));
    QCOMPARE(QFileInfo(iniPath()).size(), 0);
    verifyReadOnlySystem();

    QCOMPARE(Settings.UserName, QStringLiteral("-неизвестный пользователь-"));
    QCOMPARE(Settings.MachineName, QStringLiteral("-пресс-"));
    QCOMPARE(Settings.LinkPort, QStringLiteral("COM1"));
    QCOMPARE(Settings.SerialNumber, int16_t(999));
    QCOMPARE(Settings.ForceScale, int16_t(250));
    QCOMPARE(Settings.LengthScale, int16_t(100));
    QCOMPARE(Settings.RegTime, int16_t(1));
    for (int16_t v : Settings.ForceLin) QCOMPARE(v, int16_t(0));
    for (int16_t v : Settings.LengthLin) QCOMPARE(v, int16_t(0));
    QVERIFY(!Settings.LengthEnable && !Settings.ForceLinEnable && !Settings.LengthLinEnable);
    for (const QString& p : Settings.PortPaths) QVERIFY(p.isEmpty());
    QVERIFY(Settings.CheckCrc);

    QVERIFY(SaveSettings());
    QCOMPARE(lastSettingsError(), QString());
    QCOMPARE(readIni(), kNewFile);
    verifyReadOnlySystem();

    QVERIFY(SaveSettings());
    QCOMPARE(readIni(), kNewFile);
    verifyReadOnlySystem();
    QCOMPARE(QDir::currentPath(), QDir(home->path()).absolutePath());
  }

  // An operator's file: CRLF lines, foreign sections before and after ours, a foreign
  // key and a comment among ours, keys out of order, some missing. The writer keeps
  // all of it in place, adds what is missing at the end of its section, and writes LF.
  void existingFileKeepsItsLayout() {
    writeIni(
        "[PORTS]\r\n"
        "COM1=/dev/ttyUSB0\r\n"
        "COM3=/dev/ttyS2\r\n"
        "\r\n"
        "[USER]\r\n"
        "SER_NUM=12\r\n"
        "; the lab's own note\r\n"
        "SHIFT=2\r\n"
        "NAME=\r\n"
        "FORCE_SCALE=500\r\n"
        "[LINEAR]\r\n"
        "FORCE_LIN_ENABLE=5\r\n"
        "FLIN10%=7\r\n"
        "\r\n"
        "[LINK]\r\n"
        "CHECK_CRC=0\r\n");
    LoadSettings();
    verifyReadOnlySystem();
    QCOMPARE(Settings.PortPaths[0], QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(Settings.PortPaths[1], QString());
    QCOMPARE(Settings.PortPaths[2], QStringLiteral("/dev/ttyS2"));
    QVERIFY(!Settings.CheckCrc);
    QCOMPARE(Settings.UserName, QString());  // an empty value is not a missing key
    QCOMPARE(Settings.MachineName, QStringLiteral("-пресс-"));
    QCOMPARE(Settings.SerialNumber, int16_t(12));
    QCOMPARE(Settings.ForceScale, int16_t(500));
    QCOMPARE(Settings.ForceLin[1], int16_t(7));
    QVERIFY(Settings.ForceLinEnable);

    Settings.PortPaths[0] = "/dev/changed";  // read only: never written back
    Settings.CheckCrc = true;
    QVERIFY(SaveSettings());
    QCOMPARE(readIni(), QByteArray("[PORTS]\n"
                                   "COM1=/dev/ttyUSB0\n"
                                   "COM3=/dev/ttyS2\n"
                                   "\n\n"
                                   "[USER]\n"
                                   "SER_NUM=12\n"
                                   "\n"
                                   "; the lab's own note\n"
                                   "SHIFT=2\n"
                                   "NAME=\n"
                                   "FORCE_SCALE=500\n"
                                   "MACHINE=" +
                                   kDefaultMachine +
                                   "\n"
                                   "LEN_SCALE=100\n"
                                   "LEN_ENABLE=0\n"
                                   "\n\n"
                                   "[LINEAR]\n"
                                   "FORCE_LIN_ENABLE=1\n"
                                   "FLIN10%=7\n"
                                   "FLIN2%=0\n"
                                   "FLIN50%=0\n"
                                   "FLIN100%=0\n"
                                   "LLIN2%=0\n"
                                   "LLIN10%=0\n"
                                   "LLIN50%=0\n"
                                   "LLIN70%=0\n"
                                   "LLIN100%=0\n"
                                   "LEN_LIN_ENABLE=0\n"
                                   "\n\n"
                                   "[LINK]\n"
                                   "CHECK_CRC=0\n"
                                   "\n\n"
                                   "[CONFIG]\n"
                                   "LINK_PORT=COM1\n"
                                   "REG_TIME=1\n"));
  }

  void numericValues_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("expected");
    // 16-bit fields keep the low 16 bits.
    QTest::newRow("70000 wraps") << QByteArray("[USER]\nSER_NUM=70000\n") << "SerialNumber" << 4464;
    QTest::newRow("40000 wraps") << QByteArray("[USER]\nSER_NUM=40000\n") << "SerialNumber" << -25536;
    QTest::newRow("negative") << QByteArray("[LINEAR]\nFLIN2%=-12\n") << "ForceLin0" << -12;
    QTest::newRow("plus sign") << QByteArray("[CONFIG]\nREG_TIME=+3\n") << "RegTime" << 3;
    // Hexadecimal after "0x" or "$".
    QTest::newRow("0x") << QByteArray("[USER]\nSER_NUM=0x1F\n") << "SerialNumber" << 31;
    QTest::newRow("$") << QByteArray("[USER]\nSER_NUM=$ff\n") << "SerialNumber" << 255;
    QTest::newRow("$ 32-bit pattern") << QByteArray("[USER]\nSER_NUM=$FFFFFFFF\n") << "SerialNumber" << -1;
    QTest::newRow("negative hex") << QByteArray("[USER]\nSER_NUM=-$10\n") << "SerialNumber" << -16;
    // Not an integer: the default.
    QTest::newRow("letters") << QByteArray("[USER]\nSER_NUM=abc\n") << "SerialNumber" << 999;
    QTest::newRow("trailing letters") << QByteArray("[USER]\nSER_NUM=12abc\n") << "SerialNumber" << 999;
    QTest::newRow("decimal point") << QByteArray("[USER]\nSER_NUM=1.5\n") << "SerialNumber" << 999;
    QTest::newRow("empty") << QByteArray("[USER]\nSER_NUM=\n") << "SerialNumber" << 999;
    QTest::newRow("lone sign") << QByteArray("[USER]\nSER_NUM=-\n") << "SerialNumber" << 999;
    QTest::newRow("lone $") << QByteArray("[USER]\nSER_NUM=$\n") << "SerialNumber" << 999;
    QTest::newRow("beyond 32 bits") << QByteArray("[USER]\nSER_NUM=4294967296\n") << "SerialNumber" << 999;
    QTest::newRow("hex beyond 32 bits") << QByteArray("[USER]\nSER_NUM=0x100000000\n") << "SerialNumber" << 999;
    QTest::newRow("key in other case") << QByteArray("[user]\nser_num=7\n") << "SerialNumber" << 7;
    QTest::newRow("LLIN70%") << QByteArray("[LINEAR]\nLLIN70%=-321\n") << "LengthLin3" << -321;
    // Scales the channels divide by: 0 or below falls back to the default.
    QTest::newRow("force scale 0") << QByteArray("[USER]\nFORCE_SCALE=0\n") << "ForceScale" << 250;
    QTest::newRow("force scale negative") << QByteArray("[USER]\nFORCE_SCALE=-5\n") << "ForceScale" << 250;
    QTest::newRow("force scale wrapping to 0") << QByteArray("[USER]\nFORCE_SCALE=65536\n") << "ForceScale" << 250;
    QTest::newRow("force scale wrapping negative") << QByteArray("[USER]\nFORCE_SCALE=40000\n") << "ForceScale" << 250;
    QTest::newRow("force scale 1 kept") << QByteArray("[USER]\nFORCE_SCALE=1\n") << "ForceScale" << 1;
    QTest::newRow("length scale 0") << QByteArray("[USER]\nLEN_SCALE=0\n") << "LengthScale" << 100;
    QTest::newRow("length scale 2000") << QByteArray("[USER]\nLEN_SCALE=2000\n") << "LengthScale" << 2000;
    // Flags: any integer but 0 is on, tested on the full 32-bit value.
    QTest::newRow("flag 5") << QByteArray("[LINEAR]\nFORCE_LIN_ENABLE=5\n") << "ForceLinEnable" << 1;
    QTest::newRow("flag -1") << QByteArray("[USER]\nLEN_ENABLE=-1\n") << "LengthEnable" << 1;
    QTest::newRow("flag 65536") << QByteArray("[LINEAR]\nLEN_LIN_ENABLE=65536\n") << "LengthLinEnable" << 1;
    QTest::newRow("flag 0") << QByteArray("[LINEAR]\nFORCE_LIN_ENABLE=0\n") << "ForceLinEnable" << 0;
    QTest::newRow("flag text") << QByteArray("[LINEAR]\nFORCE_LIN_ENABLE=yes\n") << "ForceLinEnable" << 0;
    QTest::newRow("crc check missing") << QByteArray("[LINK]\n") << "CheckCrc" << 1;
    QTest::newRow("crc check off") << QByteArray("[LINK]\nCHECK_CRC=0\n") << "CheckCrc" << 0;
    QTest::newRow("crc check text") << QByteArray("[LINK]\nCHECK_CRC=off\n") << "CheckCrc" << 1;
    QTest::newRow("autosave missing") << QByteArray("[RESULTS]\n") << "AutoSave" << 1;
    QTest::newRow("autosave off") << QByteArray("[RESULTS]\nAUTOSAVE=0\n") << "AutoSave" << 0;
    QTest::newRow("series page on") << QByteArray("[PRINT]\nSERIES_PAGE=1\n") << "SeriesPage" << 1;
  }
  void numericValues() {
    QFETCH(QByteArray, file);
    QFETCH(QString, field);
    QFETCH(int, expected);
    writeIni(file);
    LoadSettings();
    QCOMPARE(this->field(field), expected);
  }

  // Every field written by a save comes back into the same field, the five
  // displacement points included.
  void roundTrip() {
    LoadSettings();
    Settings.UserName = QStringLiteral("Иванов Ёж №5");
    Settings.MachineName = QStringLiteral("Пресс-1");
    Settings.SerialNumber = -7;
    Settings.ForceScale = 3000;
    Settings.LengthScale = 1500;
    Settings.LengthEnable = true;
    Settings.LinkPort = QStringLiteral("COM3");
    Settings.RegTime = 32767;
    const int16_t force[4] = {11, -22, 33, -32768};
    const int16_t length[5] = {1, 2, 3, 4, 5};
    std::copy(std::begin(force), std::end(force), Settings.ForceLin);
    std::copy(std::begin(length), std::end(length), Settings.LengthLin);
    Settings.ForceLinEnable = true;
    Settings.LengthLinEnable = true;
    const TPressSettings saved = Settings;
    QVERIFY(SaveSettings());

    const QByteArray bytes = readIni();
    QVERIFY(
        bytes.contains("NAME=\xc8\xe2\xe0\xed\xee\xe2 \xa8\xe6 \xb9"
                       "5\n"));
    QVERIFY(bytes.contains("MACHINE=\xcf\xf0\xe5\xf1\xf1-1\n"));
    QVERIFY(bytes.contains("LLIN70%=4\n"));
    QVERIFY(bytes.contains("FLIN100%=-32768\n"));

    Settings = TPressSettings{};
    LoadSettings();
    QCOMPARE(Settings.UserName, saved.UserName);
    QCOMPARE(Settings.MachineName, saved.MachineName);
    QCOMPARE(Settings.SerialNumber, saved.SerialNumber);
    QCOMPARE(Settings.ForceScale, saved.ForceScale);
    QCOMPARE(Settings.LengthScale, saved.LengthScale);
    QCOMPARE(Settings.LengthEnable, saved.LengthEnable);
    QCOMPARE(Settings.LinkPort, saved.LinkPort);
    QCOMPARE(Settings.RegTime, saved.RegTime);
    for (int i = 0; i < 4; ++i) QCOMPARE(Settings.ForceLin[i], saved.ForceLin[i]);
    for (int i = 0; i < 5; ++i) QCOMPARE(Settings.LengthLin[i], saved.LengthLin[i]);
    QCOMPARE(Settings.ForceLinEnable, saved.ForceLinEnable);
    QCOMPARE(Settings.LengthLinEnable, saved.LengthLinEnable);
  }

  // Texts the file cannot hold as they are: a character outside the code page is
  // written as '?', a line break as a space (it would otherwise start a key of its
  // own), so nothing typed into a name can change another setting.
  void unsafeTexts() {
    LoadSettings();
    Settings.UserName = QStringLiteral("A\u4e2d\U0001F600B");
    Settings.MachineName = QStringLiteral("M\nFORCE_SCALE=1\r\nX");
    QVERIFY(SaveSettings());
    const QByteArray bytes = readIni();
    QVERIFY(bytes.contains("\nNAME=A??B\n"));
    QVERIFY(bytes.contains("\nMACHINE=M FORCE_SCALE=1  X\n"));
    LoadSettings();
    QCOMPARE(Settings.UserName, QStringLiteral("A??B"));
    QCOMPARE(Settings.ForceScale, int16_t(250));
  }

  // The file is read line by line: a NUL byte, a broken or repeated header, a line that
  // is no key, comment or header costs at most its own line's reading. Every such line
  // survives saving as it stood, what is read stays read, and a second save writes the
  // same bytes as the first.
  void linesKeptAsTheyStand_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("checkCrc");  // [LINK] CHECK_CRC as read
    QTest::addColumn<QString>("com1");   // [PORTS] COM1 as read
    QTest::addColumn<QByteArrayList>("kept");
    const QByteArray link = "[LINK]\r\nCHECK_CRC=0\r\n";
    QTest::newRow("NUL in a value") << bytes("[USER]\r\nNAME=Iva\0nov\r\n") + link << false << ""
                                    << QByteArrayList{"NAME=Ivanov", "CHECK_CRC=0"};
    QTest::newRow("NUL line") << bytes("[PORTS]\nCOM1=/dev/a\n\0\n") + link << false << "/dev/a"
                              << QByteArrayList{"CHECK_CRC=0"};
    QTest::newRow("NUL in a comment") << bytes("[LINK]\n; a\0b\nCHECK_CRC=0\n") << false << ""
                                      << QByteArrayList{"; ab", "CHECK_CRC=0"};
    // The lines under a header without its "]" belong to no section.
    QTest::newRow("unclosed header first")
        << "[PORTS\r\nCOM1=/dev/a\r\n" + link << false << "" << QByteArrayList{"[PORTS", "COM1=/dev/a"};
    QTest::newRow("unclosed header last") << link + "[PORTS\nCOM1=/dev/a\nCHECK_CRC=1\n"
                                          << false << "" << QByteArrayList{"[PORTS", "COM1=/dev/a", "CHECK_CRC=1"};
    QTest::newRow("empty section name") << "[]\nCHECK_CRC=1\n" + link << false << ""
                                        << QByteArrayList{"[]", "CHECK_CRC=1"};
    QTest::newRow("text after a header") << QByteArray("[PORTS] ; the USB adapter\nCOM1=/dev/a\n") + link << false
                                         << "/dev/a" << QByteArrayList{"[PORTS] ; the USB adapter", "COM1=/dev/a"};
    QTest::newRow("no =") << link + "switched off by hand\n"
                          << false << "" << QByteArrayList{"switched off by hand", "CHECK_CRC=0"};
    QTest::newRow("empty key") << QByteArray("[LINK]\n=0\n  = 1\n") << true << "" << QByteArrayList{"=0", "  = 1"};
    // Of two equal keys the first is read; the second is kept.
    QTest::newRow("repeated key") << link + "check_crc=1\n" << false << "" << QByteArrayList{"check_crc=1"};
    QTest::newRow("repeated section") << link + "[PORTS]\nCOM1=/dev/a\n[link]\nCHECK_CRC=1\n"
                                      << false << "/dev/a" << QByteArrayList{"[link]", "CHECK_CRC=1"};
    QTest::newRow("comment at the end") << link + "; last line\n" << false << "" << QByteArrayList{"; last line"};
    QTest::newRow("CR line ends") << QByteArray("[LINK]\rCHECK_CRC=0\r[PORTS]\rCOM1=/dev/a\r") << false << "/dev/a"
                                  << QByteArrayList{"CHECK_CRC=0", "COM1=/dev/a"};
    QTest::newRow("control bytes") << "[PORTS]\n;\x01H[LINK]\n\x01=\n[\x01]\nCOM1=/dev/a\n" + link << false << "/dev/a"
                                   << QByteArrayList{";\x01H[LINK]", "\x01=", "[\x01]"};
  }
  void linesKeptAsTheyStand() {
    QFETCH(QByteArray, file);
    QFETCH(bool, checkCrc);
    QFETCH(QString, com1);
    QFETCH(QByteArrayList, kept);
    writeIni(file);
    const auto loadAndSave = [&] {
      LoadSettings();
      QCOMPARE(Settings.CheckCrc, checkCrc);
      QCOMPARE(Settings.PortPaths[0], com1);
      QVERIFY(SaveSettings());
    };
    loadAndSave();
    if (QTest::currentTestFailed()) return;
    const QByteArray saved = readIni();
    for (const QByteArray& line : kept)
      QVERIFY2(("\n" + saved).contains("\n" + line + "\n"), line.toPercentEncoding(" ;=[]").constData());
    QVERIFY(saved.contains("\nLINK_PORT=COM1\n"));  // the writer's own keys are all there
    loadAndSave();
    QCOMPARE(readIni(), saved);
  }

  // A folder the file cannot be created in: every field takes its default, nothing
  // is reported, nothing is left behind.
  void uncreatableFile() {
    qputenv("OSTRAK_HOME", QFile::encodeName(home->filePath("missing/folder")));
    Settings.ForceScale = 7;
    Settings.UserName = "stale";
    Settings.PortPaths[1] = "stale";
    Settings.CheckCrc = false;
    LoadSettings();
    QCOMPARE(Settings.ForceScale, int16_t(250));
    QCOMPARE(Settings.UserName, QStringLiteral("-неизвестный пользователь-"));
    QCOMPARE(Settings.PortPaths[1], QString());
    QVERIFY(Settings.CheckCrc);
    QVERIFY(!QFile::exists(home->filePath("missing")));
  }

  // A write the platform refuses: false, the message with the full path, the old
  // file whole and writable, no temporary file left; the next save works.
  void refusedWrite() {
    const QByteArray old = "[USER]\nNAME=Old\nSER_NUM=5\n";
    writeIni(old);
    LoadSettings();
    verifyReadOnlySystem();
    Settings.UserName = "New";

    platform::setWriteFaultForTesting(refuseEveryWrite);
    QVERIFY(!SaveSettings());
    QCOMPARE(lastSettingsError(), QStringLiteral("Unable to write to ") + iniPath());
    QVERIFY(lastSettingsError().startsWith("Unable to write to /"));
    QCOMPARE(readIni(), old);
    QVERIFY(!platform::isReadOnly(iniPath()));
    QVERIFY(!platform::isSystem(iniPath()));
    QCOMPARE(QDir(home->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"OstrakPress.ini"});

    platform::setWriteFaultForTesting(nullptr);
    QVERIFY(SaveSettings());
    QCOMPARE(lastSettingsError(), QString());
    QVERIFY(readIni().startsWith("[USER]\nNAME=New\nSER_NUM=5\n"));
    verifyReadOnlySystem();
  }

  // The attribute layer alone: the marks come and go, the read permissions stay.
  void fileAttributes() {
    writeIni("x");
    QVERIFY(
        QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(!platform::isReadOnly(iniPath()));
    QVERIFY(!platform::isSystem(iniPath()));
    QVERIFY(platform::setReadOnlySystem(iniPath()));
    verifyReadOnlySystem();
    QCOMPARE(QFile::permissions(iniPath()) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QVERIFY(platform::setReadOnlySystem(iniPath()));  // twice is harmless
    QVERIFY(platform::setNormal(iniPath()));
    QVERIFY(!platform::isReadOnly(iniPath()));
    QVERIFY(!platform::isSystem(iniPath()));
    QVERIFY(QFile::permissions(iniPath()) & QFile::WriteOwner);
    QVERIFY(platform::setNormal(iniPath()));  // twice is harmless

    QVERIFY(!platform::setNormal(home->filePath("none")));
    QVERIFY(!platform::setReadOnlySystem(home->filePath("none")));
    QVERIFY(!platform::isReadOnly(home->filePath("none")));
  }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_config_settings.moc"
