// A small tmpfs mounted for one test in a folder of its own, so that a full disk and a
// read-only mount are met for real (permission bits do not stop root). Mounting needs
// CAP_SYS_ADMIN: where it is refused, mounted() is false and error() says why, and the
// test skips with SKIP_WITHOUT_SMALL_FS. The mount lives in a mount namespace of the
// test's own where the system allows one, so a test that dies leaves nothing mounted.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cerrno>

class SmallFileSystem {
 public:
  explicit SmallFileSystem(int kilobytes = 64) {
    if (!dir_.isValid()) {
      error_ = QStringLiteral("no temporary folder");
      return;
    }
    enterOwnMountNamespace();
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    if (::mount("tmpfs", mountPoint().constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
      error_ = qt_error_string(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(mountPoint().constData(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  QString error() const { return error_; }
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }
  static QString ballastName() { return QStringLiteral("ballast"); }

  // Writes a ballast file until the file system has no byte left.
  bool fill() {
    const int fd = ::open(QFile::encodeName(file(ballastName())).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    static const char block[4096] = {};
    size_t chunk = sizeof block;
    bool full = true;
    while (chunk > 0) {
      if (::write(fd, block, chunk) >= 0) continue;
      if (errno != ENOSPC) {
        full = false;
        break;
      }
      chunk /= 2;
    }
    return ::close(fd) == 0 && full;
  }
  bool freeSpace() { return QFile::remove(file(ballastName())); }

  bool remountReadOnly() {
    return ::mount(nullptr, mountPoint().constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   nullptr) == 0;
  }

 private:
  QByteArray mountPoint() const { return QFile::encodeName(dir_.path()); }

  static void enterOwnMountNamespace() {
    static const bool entered = [] {
      return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    Q_UNUSED(entered);  // without one, the mount is visible to the system until unmounted
  }

  QTemporaryDir dir_;
  bool mounted_ = false;
  QString error_;
};

#define SKIP_WITHOUT_SMALL_FS(fs)                                                                          \
  do {                                                                                                     \
    if (!(fs).mounted())                                                                                   \
      QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here (%1); the full and read-only disk " \
                                      "cases need root with CAP_SYS_ADMIN")                                \
                           .arg((fs).error())));                                                           \
  } while (false)
