// The settings file "OstrakPress.ini" read from arbitrary bytes: the INI reader alone,
// then the console's own load and save of the file in an application folder of the run's.
//
// Invariants:
// - the INI reader: what it reads from a file it has written is what it read from the
//   original (every settings key and the hand-kept [PORTS], [LINK] and [PRINT] keys: there
//   or not, byte for byte), and the file settles: after one rewrite (which may move blank
//   lines around the lines kept as they stand) writing it again gives the same bytes;
// - the console: read, save, read gives the same settings record; the save succeeds and
//   keeps the hand-kept keys; the file settles: saving a saved file again changes it no
//   more after the first time (that one may move blank lines around the sections it added).
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "config/IniFile.h"
#include "config/Settings.h"

namespace {

// Every key the console reads: its own and those the operator keeps by hand.
const std::vector<std::pair<const char*, const char*>> kKeys = {
    {"USER", "NAME"},
    {"USER", "MACHINE"},
    {"USER", "SER_NUM"},
    {"USER", "FORCE_SCALE"},
    {"USER", "LEN_SCALE"},
    {"USER", "LEN_ENABLE"},
    {"CONFIG", "LINK_PORT"},
    {"CONFIG", "REG_TIME"},
    {"LINEAR", "FLIN2%"},
    {"LINEAR", "FLIN10%"},
    {"LINEAR", "FLIN50%"},
    {"LINEAR", "FLIN100%"},
    {"LINEAR", "LLIN2%"},
    {"LINEAR", "LLIN10%"},
    {"LINEAR", "LLIN50%"},
    {"LINEAR", "LLIN70%"},
    {"LINEAR", "LLIN100%"},
    {"LINEAR", "FORCE_LIN_ENABLE"},
    {"LINEAR", "LEN_LIN_ENABLE"},
    {"PORTS", "COM1"},
    {"PORTS", "COM2"},
    {"PORTS", "COM3"},
    {"LINK", "CHECK_CRC"},
    {"PRINT", "TO_PDF"},
};
constexpr size_t kHandKept = 5;  // the last keys of kKeys: never written by the console

using Values = std::vector<QByteArray>;  // per key: "-" when missing, else "=" and the value

Values valuesOf(const config::IniFile& ini) {
  Values v;
  for (const auto& [section, key] : kKeys)
    v.push_back(ini.hasKey(section, key) ? "=" + ini.readBytes(section, key) : QByteArray("-"));
  return v;
}

bool sameRecord(const TPressSettings& a, const TPressSettings& b) {
  bool same = a.UserName == b.UserName && a.MachineName == b.MachineName && a.SerialNumber == b.SerialNumber &&
              a.ForceScale == b.ForceScale && a.LengthScale == b.LengthScale && a.LengthEnable == b.LengthEnable &&
              a.LinkPort == b.LinkPort && a.RegTime == b.RegTime && a.ForceLinEnable == b.ForceLinEnable &&
              a.LengthLinEnable == b.LengthLinEnable && a.CheckCrc == b.CheckCrc && a.ToPdf == b.ToPdf;
  for (int i = 0; i < 4; ++i) same = same && a.ForceLin[i] == b.ForceLin[i];
  for (int i = 0; i < 5; ++i) same = same && a.LengthLin[i] == b.LengthLin[i];
  for (int i = 0; i < 3; ++i) same = same && a.PortPaths[i] == b.PortPaths[i];
  return same;
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QTemporaryDir* home = nullptr;
QString startFolder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  new QCoreApplication(*argc, *argv);
  startFolder = QDir::currentPath();
  // A memory file system where there is one: every save syncs its file.
  const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
  home = new QTemporaryDir(base + QStringLiteral("/ostrak-fuzz-settings-XXXXXX"));
  if (!home->isValid()) std::abort();
  qputenv("OSTRAK_HOME", home->path().toLocal8Bit());
  std::atexit([] { delete home; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const GuardedBytes input(data, size);
  const QByteArrayView bytes(input.chars(), qsizetype(input.size()));

  // The reader alone: a file it wrote reads as the original did, and settles (the first
  // rewrite may still move blank lines around the lines it keeps as they stand).
  config::IniFile first(QString{});
  first.loadBytes(bytes);
  const Values read = valuesOf(first);
  QByteArray written = first.toBytes();
  for (int round = 0; round < 2; ++round) {
    config::IniFile again(QString{});
    again.loadBytes(written);
    FUZZ_CHECK(valuesOf(again) == read);
    const QByteArray rewritten = again.toBytes();
    if (round == 1 && rewritten != written)
      std::fprintf(stderr, "written:\n%s\nwritten again:\n%s\n", written.toHex(' ').constData(),
                   rewritten.toHex(' ').constData());
    if (round == 1) FUZZ_CHECK(rewritten == written);
    written = rewritten;
  }

  // The console's load and save, through the file.
  const QString path = settingsFilePath();
  QFile::remove(path);  // the console leaves it read-only
  {
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly) && f.write(bytes.data(), bytes.size()) == bytes.size());
  }
  LoadSettings();
  const TPressSettings loaded = Settings;
  FUZZ_CHECK(SaveSettings());
  LoadSettings();
  FUZZ_CHECK(sameRecord(Settings, loaded));
  config::IniFile reread(path);
  FUZZ_CHECK(reread.load());
  const Values after = valuesOf(reread);
  for (size_t i = kKeys.size() - kHandKept; i < kKeys.size(); ++i) {
    if (after[i] != read[i])
      std::fprintf(stderr, "[%s] %s: read %s, after saving %s\n", kKeys[i].first, kKeys[i].second,
                   read[i].toHex(' ').constData(), after[i].toHex(' ').constData());
    FUZZ_CHECK(after[i] == read[i]);
  }
  // The file settles: the second save may still move blank lines around a section the
  // first one added, a third writes what the second did.
  FUZZ_CHECK(SaveSettings());
  const QByteArray secondSave = fileBytes(path);
  FUZZ_CHECK(SaveSettings());
  const QByteArray thirdSave = fileBytes(path);
  if (thirdSave != secondSave)
    std::fprintf(stderr, "saved:\n%s\nsaved again:\n%s\n", secondSave.toHex(' ').constData(),
                 thirdSave.toHex(' ').constData());
  FUZZ_CHECK(thirdSave == secondSave);
  // The console's save moves into the application folder; a fuzzer keeps relative paths.
  QDir::setCurrent(startFolder);
  return 0;
}
