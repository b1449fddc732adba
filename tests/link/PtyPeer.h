// The controller's end of a pseudo-terminal: the test writes replies into the
// master side and reads the requests the link wrote to the slave side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <cerrno>

class PtyPeer {
 public:
  PtyPeer() = default;
  ~PtyPeer() { close(); }
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  // keepSlave: also hold a slave descriptor, so the pair (and its settings)
  // outlives the link's own descriptor and reads here never see EIO.
  bool open(bool keepSlave = true) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
    const char* name = ::ptsname(master_);
    if (name == nullptr) return false;
    slavePath_ = QString::fromLocal8Bit(name);
    if (keepSlave) {
      slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (slave_ < 0) return false;
    }
    return true;
  }
  void close() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
  }
  QString slavePath() const { return slavePath_; }
  int slaveFd() const { return slave_; }

  void write(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t w = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
      if (w > 0) {
        done += w;
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        return;
      } else {
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 10);
      }
    }
  }
  // Everything the link has written so far.
  QByteArray readAll() {
    QByteArray out;
    char buf[512];
    for (;;) {
      const ssize_t r = ::read(master_, buf, sizeof buf);
      if (r <= 0) break;
      out.append(buf, r);
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  QString slavePath_;
};

inline bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b) &&
         memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
