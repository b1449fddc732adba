#include "platform/SingleInstance.h"

#include <signal.h>

#include <QDir>
#include <QLockFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <cerrno>

namespace platform {

namespace {
// The folder of the lock: the user's runtime folder, so two desktop users do not
// block each other. OSTRAK_LOCK_DIR overrides it (tests).
QString lockDir() {
  QByteArray dir = qgetenv("OSTRAK_LOCK_DIR");
  if (dir.isEmpty()) dir = qgetenv("XDG_RUNTIME_DIR");
  if (dir.isEmpty()) return QDir::tempPath();
  return QString::fromLocal8Bit(dir);
}
}  // namespace

SingleInstance::SingleInstance(const QString& title) {
  QString name = title;
  name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
  path_ = lockDir() + QLatin1Char('/') + name + QStringLiteral(".lock");
  lock_ = std::make_unique<QLockFile>(path_);
  lock_->setStaleLockTime(0);  // a crashed console's lock is taken over (its pid is gone)
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() { return lock_->tryLock(0); }

bool SingleInstance::heldElsewhere(const QString& title) {
  // Only looked at, never taken: a probe that took the lock for a moment would make a
  // holder starting at that moment believe another one runs, and give up.
  SingleInstance probe(title);
  qint64 pid = 0;
  QString host, app;
  if (!probe.lock_->getLockInfo(&pid, &host, &app) || pid <= 0) return false;
  if (!host.isEmpty() && host != QSysInfo::machineHostName()) return false;
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace platform
