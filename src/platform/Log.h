// The console's log: one line per event, with the local time, to standard error (a
// desktop session's journal keeps it) and to the month's file "Logs/ostrak-YYYY-MM.log"
// in the application folder. Files of months a year old or older are removed when a new
// month's file is begun. A log that cannot be written is skipped: it never stops the
// console. Any thread. Nothing is written until the process opens the log (the parts
// of the console built in-process by tests and tools log nowhere unless they open it).
#pragma once

#include <QDateTime>
#include <QString>

namespace platform {

// From now on lines go to standard error and to the files under appHome (empty: the
// application folder as it is when the line is written); closeLog() stops both.
void openLog(const QString& appHome = QString());
void closeLog();
void logLine(const QString& text);

// For tests: the file the line of this moment goes to, in the given application folder.
QString logFilePath(const QString& appHome, const QDateTime& when);
// Whether a log file of that name belongs to a month a year or more before `now`.
bool logFileExpired(const QString& fileName, const QDate& now);

}  // namespace platform
