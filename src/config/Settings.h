// The settings record and its INI file "OstrakPress.ini" in the application folder.
#pragma once

#include <QString>
#include <cstdint>

struct TPressSettings {
  QString UserName;
  QString MachineName;
  int16_t SerialNumber = 0;
  int16_t ForceScale = 0;   // kN at 26214 force counts
  int16_t LengthScale = 0;  // mm at 65535 position counts
  bool LengthEnable = false;
  QString LinkPort;
  int16_t RegTime = 0;
  int16_t ForceLin[4] = {0, 0, 0, 0};  // newtons at 2, 10, 50, 100 % of full scale
  bool ForceLinEnable = false;
  int16_t LengthLin[5] = {0, 0, 0, 0, 0};
  bool LengthLinEnable = false;

  // Read from sections the settings writer does not own (they are kept as they are):
  // [PORTS] COM1..COM3 = device paths, [LINK] CHECK_CRC = 0 switches the reply CRC check off.
  QString PortPaths[3];
  bool CheckCrc = true;
  // [PRINT] TO_PDF = 1: the loading protocol goes to a PDF file even where a printer is installed.
  bool ToPdf = false;
  // [PRINT] SERIES_PAGE = 1: a protocol of a test in a series of three or more prints the
  // series table on a second page.
  bool SeriesPage = false;
  // [STANDARD] NAME: the standard the loading rate is judged against, "EN 12390-3" (the
  // default), "ASTM C39" or "none".
  QString StandardName;
  // [RESULTS] AUTOSAVE = 0 switches off the automatic save of every recorded test.
  bool AutoSave = true;
  // [DATABASE] URL: the results database; empty for the one in the application folder.
  QString DatabaseUrl;
};

// The one record, alive for the whole process. Read and written on the user-interface
// thread only; the workers see it only inside their hand-overs to that thread.
extern TPressSettings Settings;

// Fills Settings from the file, creating an empty file when it is missing. Never reports.
void LoadSettings();
// Writes every field. Returns false when the platform refused the write; the error text
// ("Unable to write to <path>") is then in lastSettingsError(). The caller shows it.
bool SaveSettings();
QString lastSettingsError();

// Full path of the settings file in the application folder.
QString settingsFilePath();
