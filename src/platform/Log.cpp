/*
 * Writes each log line, stamped with the local time, to standard error and appends it to a
 * per-month file in the Logs folder of the application home. One mutex guards the shared state, so
 * any thread may log. Nothing is written before openLog or after closeLog. Whenever a line goes to
 * a different file from the previous one, the folder is created and files twelve or more months
 * old are deleted.
 */
#include "platform/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>
#include <mutex>

#include "platform/Paths.h"

namespace platform {

namespace {
std::mutex logMutex;
bool logOpen = false;
QString logHome;   // with a trailing '/'; empty: the application folder of the moment
QString lastFile;  // the file the previous line went to: a new one is a new month

void writeAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    // A partial write moves the pointer on and loops, and EINTR retries. Any other error, or a
    // write of zero bytes, drops the rest without notice.
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= n;
  }
}

// A new month's file: the files of months more than a year back go.
void removeExpired(const QString& logDir, const QDate& today) {
  const QStringList names = QDir(logDir).entryList({QStringLiteral("ostrak-*.log")}, QDir::Files);
  for (const QString& name : names)
    if (logFileExpired(name, today)) QFile::remove(logDir + QLatin1Char('/') + name);
}
}  // namespace

QString logFilePath(const QString& appHome, const QDateTime& when) {
  return appHome + QStringLiteral("Logs/ostrak-") + when.toString(QStringLiteral("yyyy-MM")) + QStringLiteral(".log");
}

bool logFileExpired(const QString& fileName, const QDate& now) {
  static const QRegularExpression name(QStringLiteral("^ostrak-(\\d{4})-(\\d{2})\\.log$"));
  const QRegularExpressionMatch m = name.match(fileName);
  if (!m.hasMatch()) return false;
  // Counts whole months between the two. A file from the same month a year earlier gives 12 and
  // has expired; one from the month after that gives 11 and stays.
  const int months = now.year() * 12 + now.month() - (m.captured(1).toInt() * 12 + m.captured(2).toInt());
  return months >= 12;
}

void openLog(const QString& appHome) {
  const std::lock_guard<std::mutex> lock(logMutex);
  logHome = appHome;
  // logFilePath appends directly onto the home folder, so the slash is needed.
  if (!logHome.isEmpty() && !logHome.endsWith(QLatin1Char('/'))) logHome += QLatin1Char('/');
  // The next line then creates the folder and prunes old files again, even within the same month.
  lastFile.clear();
  logOpen = true;
}

void closeLog() {
  const std::lock_guard<std::mutex> lock(logMutex);
  logOpen = false;
}

void logLine(const QString& text) {
  const QDateTime now = QDateTime::currentDateTime();
  const QByteArray line = (now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + text + QLatin1Char('\n')).toUtf8();
  const std::lock_guard<std::mutex> lock(logMutex);
  if (!logOpen) return;
  writeAll(STDERR_FILENO, line);
  const QString home = logHome.isEmpty() ? appHomeDir() : logHome;
  const QString path = logFilePath(home, now);
  if (path != lastFile) {
    QDir(home).mkpath(QStringLiteral("Logs"));
    removeExpired(home + QStringLiteral("Logs"), now.date());
    lastFile = path;
  }
  // The file is opened and closed for every line, so a deleted file is created again by the next
  // line.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  writeAll(fd, line);
  ::close(fd);
}

}  // namespace platform
