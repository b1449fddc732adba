/*
 * Serves the simulator's line from a pseudo-terminal: open() checks the link path, opens and
 * unlocks the master, opens the slave itself, makes both raw and publishes the slave's name
 * through a symbolic link. close() drops only the descriptors and keeps the paths, so a later
 * open() can hang up and reconnect, and removeLink() deletes the link only when it still names the
 * last slave.
 */
#include "PtyLink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ostrak::sim {

namespace {
std::string errorText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void makeRaw(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return;
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, B57600);
  cfsetospeed(&tio, B57600);
  tcsetattr(fd, TCSANOW, &tio);
}
}  // namespace

PtyLink::~PtyLink() { close(); }

bool PtyLink::open(const std::string& linkPath, std::string* error) {
  close();
  struct stat st {};
  // lstat does not follow the link, so a stale link whose target is gone still counts as a link
  // and is replaced; a path that does not exist passes too.
  if (lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    if (error) *error = linkPath + ": exists and is not a symbolic link";
    return false;
  }

  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) {
    if (error) *error = errorText("posix_openpt");
    return false;
  }
  char name[128] = {};
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
    if (error) *error = errorText("pseudo-terminal");
    close();
    return false;
  }
  slavePath_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    if (error) *error = errorText(name);
    close();
    return false;
  }
  // Raw on both sides: no byte of a frame may be translated or echoed.
  makeRaw(slave_);
  makeRaw(master_);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  // The link is first made under a name holding the process id and then renamed over linkPath, so
  // a reader never finds the path missing or half made.
  const std::string temp = linkPath + ".new" + std::to_string(getpid());
  ::unlink(temp.c_str());
  if (::symlink(name, temp.c_str()) != 0 || ::rename(temp.c_str(), linkPath.c_str()) != 0) {
    if (error) *error = errorText(linkPath.c_str());
    ::unlink(temp.c_str());
    close();
    return false;
  }
  linkPath_ = linkPath;
  return true;
}

void PtyLink::close() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  slave_ = master_ = -1;
}

void PtyLink::removeLink() {
  if (linkPath_.empty()) return;
  char target[256] = {};
  const ssize_t len = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
  if (len > 0 && slavePath_ == std::string(target, size_t(len))) ::unlink(linkPath_.c_str());
  linkPath_.clear();
}

}  // namespace ostrak::sim
