#include "platform/FileAttributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr char kSystemMark[] = "user.ostrak.system";
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// The umask without changing it: umask() can only be read by setting it, which would
// race with other threads creating files. Linux reports it in /proc/self/status.
mode_t processUmask() {
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value) & 0777;
        break;
      }
    }
    std::fclose(status);
  }
  return mask;
}

bool statFile(const QByteArray& name, struct stat* st) { return ::stat(name.constData(), st) == 0; }

bool markUnsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP || err == EPERM; }

}  // namespace

bool setNormal(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (!statFile(name, &st)) return false;
  // Write back for the owner always, and for group and others where they may read and
  // the umask would have let a new file be writable for them.
  mode_t write = S_IWUSR;
  const mode_t allowed = ~processUmask();
  if ((st.st_mode & S_IRGRP) && (allowed & S_IWGRP)) write |= S_IWGRP;
  if ((st.st_mode & S_IROTH) && (allowed & S_IWOTH)) write |= S_IWOTH;
  if (::chmod(name.constData(), (st.st_mode & 07777) | write) != 0) return false;
  if (::removexattr(name.constData(), kSystemMark) != 0 && errno != ENODATA && !markUnsupported(errno)) return false;
  return true;
}

bool setReadOnlySystem(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (!statFile(name, &st)) return false;
  // The mark goes on first: a file already read-only may still take it, and a file
  // system without user attributes leaves the permissions as the only attribute.
  if (::setxattr(name.constData(), kSystemMark, "1", 1, 0) != 0 && !markUnsupported(errno)) return false;
  return ::chmod(name.constData(), st.st_mode & 07777 & ~kWriteBits) == 0;
}

bool isReadOnly(const QString& path) {
  struct stat st {};
  if (!statFile(QFile::encodeName(path), &st)) return false;
  return (st.st_mode & kWriteBits) == 0;
}

bool isSystem(const QString& path) {
  return ::getxattr(QFile::encodeName(path).constData(), kSystemMark, nullptr, 0) >= 0;
}

bool systemAttributeSupported(const QString& path) {
  if (::getxattr(QFile::encodeName(path).constData(), kSystemMark, nullptr, 0) >= 0) return true;
  return errno == ENODATA;
}

}  // namespace platform
