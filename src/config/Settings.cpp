#include "config/Settings.h"

#include <QDir>
#include <QFile>

#include "config/IniFile.h"
#include "platform/FileAttributes.h"
#include "platform/Log.h"
#include "platform/Paths.h"

TPressSettings Settings;

namespace {

// The record's defaults, used for every key the file lacks.
const QString kDefaultUserName = QStringLiteral("-неизвестный пользователь-");
const QString kDefaultMachineName = QStringLiteral("-пресс-");
const QString kDefaultLinkPort = QStringLiteral("COM1");
constexpr int16_t kDefaultSerialNumber = 999;
constexpr int16_t kDefaultForceScale = 250;
constexpr int16_t kDefaultLengthScale = 100;
constexpr int16_t kDefaultRegTime = 1;

constexpr const char* kForceLinKeys[4] = {"FLIN2%", "FLIN10%", "FLIN50%", "FLIN100%"};
constexpr const char* kLengthLinKeys[5] = {"LLIN2%", "LLIN10%", "LLIN50%", "LLIN70%", "LLIN100%"};
constexpr const char* kPortKeys[3] = {"COM1", "COM2", "COM3"};

QString lastError;

int16_t readShort(const config::IniFile& ini, const char* section, const char* key, int16_t fallback) {
  return config::lowWord(ini.readInteger(section, key, fallback));
}

// A scale the channels divide by: a hand-edited 0 or negative value takes the default.
int16_t readScale(const config::IniFile& ini, const char* key, int16_t fallback) {
  const int16_t scale = readShort(ini, "USER", key, fallback);
  return scale > 0 ? scale : fallback;
}

// Fills the record from the contents read; an empty store gives every default.
void fillFrom(const config::IniFile& ini) {
  TPressSettings s;
  s.UserName = ini.readString("USER", "NAME", kDefaultUserName);
  s.MachineName = ini.readString("USER", "MACHINE", kDefaultMachineName);
  s.SerialNumber = readShort(ini, "USER", "SER_NUM", kDefaultSerialNumber);
  s.ForceScale = readScale(ini, "FORCE_SCALE", kDefaultForceScale);
  s.LengthScale = readScale(ini, "LEN_SCALE", kDefaultLengthScale);
  s.LengthEnable = ini.readBool("USER", "LEN_ENABLE", false);

  s.LinkPort = ini.readString("CONFIG", "LINK_PORT", kDefaultLinkPort);
  s.RegTime = readShort(ini, "CONFIG", "REG_TIME", kDefaultRegTime);

  for (int i = 0; i < 4; ++i) s.ForceLin[i] = readShort(ini, "LINEAR", kForceLinKeys[i], 0);
  s.ForceLinEnable = ini.readBool("LINEAR", "FORCE_LIN_ENABLE", false);
  for (int i = 0; i < 5; ++i) s.LengthLin[i] = readShort(ini, "LINEAR", kLengthLinKeys[i], 0);
  s.LengthLinEnable = ini.readBool("LINEAR", "LEN_LIN_ENABLE", false);

  // Sections the operator keeps by hand; read only.
  for (int i = 0; i < 3; ++i) s.PortPaths[i] = ini.readString("PORTS", kPortKeys[i], QString());
  s.CheckCrc = ini.readBool("LINK", "CHECK_CRC", true);
  s.ToPdf = ini.readBool("PRINT", "TO_PDF", false);
  s.SeriesPage = ini.readBool("PRINT", "SERIES_PAGE", false);
  s.StandardName = ini.readString("STANDARD", "NAME", QStringLiteral("EN 12390-3"));
  s.AutoSave = ini.readBool("RESULTS", "AUTOSAVE", true);
  s.DatabaseUrl = ini.readString("DATABASE", "URL", QString()).trimmed();
  Settings = s;
}

void writeTo(config::IniFile& ini) {
  const TPressSettings& s = Settings;
  ini.writeString("USER", "NAME", s.UserName);
  ini.writeString("USER", "MACHINE", s.MachineName);
  ini.writeInteger("USER", "SER_NUM", s.SerialNumber);
  ini.writeInteger("USER", "FORCE_SCALE", s.ForceScale);
  ini.writeInteger("USER", "LEN_SCALE", s.LengthScale);
  ini.writeBool("USER", "LEN_ENABLE", s.LengthEnable);

  ini.writeString("CONFIG", "LINK_PORT", s.LinkPort);
  ini.writeInteger("CONFIG", "REG_TIME", s.RegTime);

  for (int i = 0; i < 4; ++i) ini.writeInteger("LINEAR", kForceLinKeys[i], s.ForceLin[i]);
  ini.writeBool("LINEAR", "FORCE_LIN_ENABLE", s.ForceLinEnable);
  for (int i = 0; i < 5; ++i) ini.writeInteger("LINEAR", kLengthLinKeys[i], s.LengthLin[i]);
  ini.writeBool("LINEAR", "LEN_LIN_ENABLE", s.LengthLinEnable);
}

}  // namespace

QString settingsFilePath() { return platform::appHomeDir() + QStringLiteral("OstrakPress.ini"); }

QString lastSettingsError() { return lastError; }

void LoadSettings() {
  const QString path = settingsFilePath();
  config::IniFile ini(path);
  if (!QFile::exists(path)) {
    QFile created(path);
    if (!created.open(QIODevice::WriteOnly)) {
      // A folder the console may not write to: run on the defaults, silently.
      platform::logLine(QStringLiteral("Настройки: файл %1 не создан, действуют значения по умолчанию").arg(path));
      fillFrom(ini);
      return;
    }
  }
  platform::setNormal(path);
  const bool read = ini.load();  // an unreadable file reads as an empty one: every default
  fillFrom(ini);
  platform::setReadOnlySystem(path);
  platform::logLine(read ? QStringLiteral("Настройки прочитаны из файла %1 (шкалы %2 кН, %3 мм, порт %4)")
                               .arg(path)
                               .arg(Settings.ForceScale)
                               .arg(Settings.LengthScale)
                               .arg(Settings.LinkPort)
                         : QStringLiteral("Настройки: файл %1 не прочитан, действуют значения по умолчанию").arg(path));
}

bool SaveSettings() {
  const QString path = settingsFilePath();
  // The process has always worked in the application folder from the first save on;
  // relative paths opened later may count on it.
  QDir::setCurrent(platform::appHomeDir());
  platform::setNormal(path);

  config::IniFile ini(path);
  // The file is rewritten whole, so what it holds must be read first: a file that
  // exists but cannot be read is not overwritten, or its foreign sections would go.
  if (!ini.load() && QFile::exists(path)) {
    lastError = QStringLiteral("Unable to write to %1").arg(path);
    platform::logLine(QStringLiteral("Настройки не сохранены: ") + lastError);
    return false;
  }
  writeTo(ini);
  if (!ini.save()) {
    // The old file is whole and keeps the normal attribute.
    lastError = QStringLiteral("Unable to write to %1").arg(path);
    platform::logLine(QStringLiteral("Настройки не сохранены: ") + lastError);
    return false;
  }
  lastError.clear();
  platform::setReadOnlySystem(path);
  platform::logLine(QStringLiteral("Настройки сохранены в файл %1").arg(path));
  return true;
}
