#include "platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <vector>

namespace platform {

namespace {

WriteFault writeFault = nullptr;

constexpr char kTempInfix[] = ".saving-";
constexpr qsizetype kRandomChars = 6;
constexpr qsizetype kNameMax = 255;  // NAME_MAX of the file systems the console meets
constexpr char kTempAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Why a write failed: the system's text, or ours where the system has none.
struct Failure {
  int error = 0;
  QString text;
};

Failure systemFailure(int error) { return {error, qt_error_string(error)}; }

// Our temporary names without their random part: ".<name>.saving-", the name cut so
// that the whole stays within NAME_MAX.
QByteArray temporaryStem(const QByteArray& name) {
  const qsizetype room = kNameMax - 1 - qsizetype(sizeof kTempInfix - 1) - kRandomChars;
  return '.' + name.left(room) + kTempInfix;
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }

// A temporary file of an earlier save of name that did not finish: ours, or QSaveFile's
// ("<name>." and six random letters of both cases; see the header).
bool isLeftover(const QByteArray& entry, const QByteArray& name, const QByteArray& stem) {
  if (entry.size() == stem.size() + kRandomChars && entry.startsWith(stem)) {
    const QByteArray random = entry.sliced(stem.size());
    return std::all_of(random.begin(), random.end(), isAsciiAlnum);
  }
  if (entry.size() == name.size() + 1 + kRandomChars && entry.startsWith(name) && entry[name.size()] == '.') {
    const QByteArray random = entry.sliced(name.size() + 1);
    bool upper = false, lower = false;
    for (char c : random) {
      if (!isAsciiLetter(c)) return false;
      (c <= 'Z' ? upper : lower) = true;
    }
    return upper && lower;
  }
  return false;
}

// Leftovers take disk space the new file may need: they go first. Only regular files;
// what cannot be removed (a read-only mount) stays, and the write reports its own error.
void removeLeftovers(const QByteArray& dir, const QByteArray& name, const QByteArray& stem) {
  DIR* d = ::opendir(dir.constData());
  if (!d) return;
  std::vector<QByteArray> found;
  while (const dirent* e = ::readdir(d)) {
    const QByteArray entry(e->d_name);
    if (isLeftover(entry, name, stem)) found.push_back(entry);
  }
  const int dfd = ::dirfd(d);
  for (const QByteArray& entry : found) {
    struct stat st {};
    if (::fstatat(dfd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(dfd, entry.constData(), 0);
  }
  ::closedir(d);
}

// Creates a new temporary file "<dir>/<stem>XXXXXX" that no one else has; mode 0666, so
// the umask gives it the permissions of any new file of the process.
int createTemporary(const QByteArray& dir, const QByteArray& stem, QByteArray* tempPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    QByteArray candidate = dir + '/' + stem;
    for (qsizetype i = 0; i < kRandomChars; ++i)
      candidate += kTempAlphabet[QRandomGenerator::global()->bounded(int(sizeof kTempAlphabet - 1))];
    const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *tempPath = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool syncFile(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The rename is on the disk only once the folder is: best effort, as some file systems
// refuse to sync a folder, and the new file is in place either way.
void syncFolder(const QByteArray& dir) {
  const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  syncFile(fd);
  ::close(fd);
}

// The new file takes the old one's owner and permission bits. Best effort: a file system
// without POSIX permissions (a FAT stick) refuses both and the file is still written.
void takeAttributes(int fd, const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    [[maybe_unused]] const int refused = ::fchown(fd, old.st_uid, old.st_gid);  // not root: the file stays ours
  }
  ::fchmod(fd, old.st_mode & 07777);  // after fchown, which clears the set-id bits
}

Failure writeReplacing(const QString& path, QByteArrayView bytes) {
  // A symbolic link stays and the file it names is replaced.
  QString target = path;
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (!resolved.isEmpty()) target = resolved;
  }
  const QFileInfo info(target);
  const QByteArray targetName = QFile::encodeName(target);
  const bool exists = ::stat(targetName.constData(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return systemFailure(EISDIR);
  // Never rename over a device, a pipe or a socket.
  if (exists && !S_ISREG(st.st_mode)) return {EINVAL, QStringLiteral("Not a regular file")};
  const QByteArray name = QFile::encodeName(info.fileName());
  if (name.isEmpty()) return systemFailure(ENOENT);
  const QByteArray dir = QFile::encodeName(info.absolutePath());
  const QByteArray stem = temporaryStem(name);

  removeLeftovers(dir, name, stem);

  QByteArray tempPath;
  const int fd = createTemporary(dir, stem, &tempPath);
  if (fd < 0) return systemFailure(errno);
  const auto fail = [&](int error, bool open) {
    if (open) ::close(fd);
    ::unlink(tempPath.constData());
    return systemFailure(error);
  };
  if (exists) takeAttributes(fd, st);
  if (writeFault) {
    if (const int error = writeFault(path)) return fail(error, true);
  }
  if (!writeAll(fd, bytes.data(), bytes.size())) return fail(errno, true);
  if (!syncFile(fd)) return fail(errno, true);
  // A network file system may report a failed write only here.
  if (::close(fd) != 0 && errno != EINTR) return fail(errno, false);
  if (::rename(tempPath.constData(), targetName.constData()) != 0) return fail(errno, false);
  syncFolder(dir);
  return {};
}

}  // namespace

bool writeAll(int fd, const char* data, qsizetype size, qint64 offset) {
  while (size > 0) {
    const ssize_t n = offset < 0 ? ::write(fd, data, size_t(size)) : ::pwrite(fd, data, size_t(size), off_t(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= n;
    if (offset >= 0) offset += n;
  }
  return true;
}

bool writeFileSafely(const QString& path, QByteArrayView bytes, QString* reason) {
  const Failure failure = writeReplacing(path, bytes);
  if (reason) *reason = failure.text;
  return failure.error == 0;
}

void setWriteFaultForTesting(WriteFault fault) { writeFault = fault; }

QString fileErrorText(const QString& systemText, bool opening) {
  struct Known {
    int error;
    const char* text;
  };
  static const Known known[] = {
      {ENOSPC, "на диске нет места"},
      {EDQUOT, "превышена дисковая квота"},
      {EACCES, "нет доступа"},
      {EPERM, "нет доступа"},
      {EROFS, "диск доступен только для чтения"},
      {EISDIR, "это папка, а не файл"},
      {ENOTDIR, "в пути к файлу нет такой папки"},
      {ENAMETOOLONG, "слишком длинное имя файла"},
      {EIO, "ошибка ввода-вывода"},
  };
  if (systemText == qt_error_string(ENOENT))
    return opening ? QStringLiteral("файл не найден") : QStringLiteral("папка не найдена");
  for (const Known& k : known)
    if (systemText == qt_error_string(k.error)) return QString::fromUtf8(k.text);
  return systemText;
}

}  // namespace platform
