#include "platform/Paths.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

QString withSlash(QString dir) {
  if (!dir.endsWith('/')) dir += '/';
  return dir;
}

// The installed tree's data folder for an executable in <prefix>/bin.
QString sharedDataRoot(const QString& exeDir) {
  return withSlash(QDir::cleanPath(withSlash(exeDir) + QStringLiteral("../share/ostrak")));
}

// access() rather than the permission bits: it answers for this process, so a
// read-only mount refuses root too.
bool writableFolder(const QString& dir) { return ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0; }

AppHome currentAppHome() {
  AppHomeInputs in;
  in.envHome = QString::fromLocal8Bit(qgetenv("OSTRAK_HOME"));
  if (in.envHome.isEmpty()) {
    in.exeDir = exeDir();
    in.exeDirWritable = writableFolder(in.exeDir);
    in.installed = isInstalledTree(in.exeDir);
    in.userHome = QDir::homePath();
  }
  return chooseAppHome(in);
}

}  // namespace

QString exeDir() {
  QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  if (dir.isEmpty()) dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
  return withSlash(dir);
}

QString dataDirFor(const QString& exeDir, const QString& name) {
  const QString beside = withSlash(withSlash(exeDir) + name);
  if (QFileInfo(beside).isDir()) return beside;
  const QString installed = withSlash(sharedDataRoot(exeDir) + name);
  return QFileInfo(installed).isDir() ? installed : beside;
}

QString dataDir(const QString& name) { return dataDirFor(exeDir(), name); }

bool isInstalledTree(const QString& exeDir) {
  return !QFileInfo(withSlash(exeDir) + QStringLiteral("Res")).isDir() && QFileInfo(sharedDataRoot(exeDir)).isDir();
}

AppHome chooseAppHome(const AppHomeInputs& in) {
  if (!in.envHome.isEmpty()) return {withSlash(QDir(in.envHome).absolutePath()), false};
  if (in.exeDirWritable && !in.installed) return {withSlash(in.exeDir), false};
  return {withSlash(QDir(in.userHome).absoluteFilePath(QStringLiteral("Ostrak"))), true};
}

QString appHomeDir() {
  const AppHome home = currentAppHome();
  // Only the fallback is made here: a named or the executable's folder exists already.
  if (home.fallback && !QFileInfo(home.dir).isDir()) QDir().mkpath(home.dir);
  return home.dir;
}

bool appHomeIsFallback() { return currentAppHome().fallback; }

}  // namespace platform
