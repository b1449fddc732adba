#include "platform/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace platform {

namespace {

std::atomic<int> g_fault{int(SerialPort::Fault::None)};

SerialPort::Fault currentFault() { return SerialPort::Fault(g_fault.load()); }

// Errors that mean the device itself is gone: an unplugged USB adapter answers
// EIO or ENXIO/ENODEV, a hung-up line EIO.
bool isLostError(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EBADF; }

// Why open(2) refused. A device node without its hardware (a ttyS with no UART, an
// adapter's node left behind) answers EIO, ENXIO or ENODEV: to the operator that is a
// missing device as much as a missing path is.
SerialPort::Reason openReason(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
    case EIO:
      return SerialPort::Reason::NoDevice;
    case EACCES:
    case EPERM:
    case EROFS:
      return SerialPort::Reason::NoPermission;
    case EBUSY:
      return SerialPort::Reason::Busy;  // TIOCEXCL held by another program
    default:
      return SerialPort::Reason::Other;
  }
}

}  // namespace

void SerialPort::injectFault(Fault fault) { g_fault.store(int(fault)); }

QString SerialPort::reasonText(Reason reason) {
  switch (reason) {
    case Reason::None:
      return QString();
    case Reason::NoDevice:
      return QStringLiteral("нет устройства");
    case Reason::NoPermission:
      return QStringLiteral("нет доступа");
    case Reason::Busy:
      return QStringLiteral("порт занят");
    case Reason::ConfigurationRefused:
      return QStringLiteral("не настраивается");
    case Reason::DeviceLost:
      return QStringLiteral("отключён");
    case Reason::Other:
      break;
  }
  return QStringLiteral("сбой устройства");
}

QString SerialPort::reasonDescription(Reason reason) {
  switch (reason) {
    case Reason::None:
      return QString();
    case Reason::NoDevice:
      return QStringLiteral("нет такого устройства");
    case Reason::NoPermission:
      return QStringLiteral("нет доступа — учётная запись оператора должна входить в группу dialout");
    case Reason::Busy:
      return QStringLiteral("порт занят другой программой");
    case Reason::ConfigurationRefused:
      return QStringLiteral("устройство не принимает настройки порта");
    case Reason::DeviceLost:
      return QStringLiteral("устройство отключено");
    case Reason::Other:
      break;
  }
  return QStringLiteral("сбой устройства");
}

QString SerialPort::errorText() const {
  QString text = reasonDescription(reason_);
  if (reason_ == Reason::Other) text += QStringLiteral(" (код ошибки %1)").arg(errno_);
  return text;
}

SerialPort::~SerialPort() { close(); }

void SerialPort::fail(Reason reason, int err) {
  reason_ = reason;
  errno_ = err;
}

bool SerialPort::markLostIf(int err) {
  if (!isLostError(err)) return false;
  if (!lost_) fail(Reason::DeviceLost, err);
  lost_ = true;
  return true;
}

bool SerialPort::open(const QString& devicePath) {
  close();
  if (currentFault() == Fault::OpenRefused) {
    fail(Reason::NoPermission, EACCES);
    return false;
  }
  const QByteArray path = devicePath.toLocal8Bit();
  const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    fail(openReason(err), err);
    return false;
  }
  // flock holds even against root and against a second opener in this process;
  // TIOCEXCL keeps out other non-root programs that do not take the lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    fail(err == EWOULDBLOCK ? Reason::Busy : Reason::Other, err);
    return false;
  }
  (void)::ioctl(fd, TIOCEXCL);
  fd_ = fd;
  lost_ = false;
  saved_ = false;
  reason_ = Reason::None;
  errno_ = 0;
  return true;
}

bool SerialPort::configure() {
  // Every refusal here is the device not taking the settings (a plain file or a
  // device that is no terminal answers ENOTTY).
  const Reason refused = Reason::ConfigurationRefused;
  if (fd_ < 0) {
    fail(refused, EBADF);
    return false;
  }
  if (currentFault() == Fault::ConfigureRefused) {
    fail(refused, EIO);
    return false;
  }
  termios old{};
  if (::tcgetattr(fd_, &old) != 0) {
    fail(refused, errno);
    return false;
  }
  savedSettings_ = old;
  saved_ = true;

  termios t = old;
  ::cfmakeraw(&t);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK | PARMRK | IGNPAR);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, B57600);
  ::cfsetospeed(&t, B57600);
  if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
    fail(refused, errno);
    return false;
  }
  // tcsetattr succeeds when any one change took; read back what the driver kept.
  termios check{};
  if (::tcgetattr(fd_, &check) != 0) {
    fail(refused, errno);
    return false;
  }
  const tcflag_t cmask = CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD;
  const bool same = (check.c_cflag & cmask) == (t.c_cflag & cmask) && (check.c_iflag & (IXON | IXOFF)) == 0 &&
                    (check.c_lflag & (ICANON | ECHO | ISIG)) == 0 && ::cfgetispeed(&check) == B57600 &&
                    ::cfgetospeed(&check) == B57600 && check.c_cc[VMIN] == 0 && check.c_cc[VTIME] == 0;
  if (!same) {
    fail(refused, EINVAL);
    return false;
  }
  // DTR and RTS off. A pseudo-terminal has no modem lines and refuses the call.
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(fd_, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
    fail(refused, errno);
    return false;
  }
  (void)::tcflush(fd_, TCIOFLUSH);
  return true;
}

void SerialPort::close() {
  if (fd_ < 0) return;
  // A device that has gone away refuses both; there is nothing left to restore.
  if (saved_) (void)::tcsetattr(fd_, TCSANOW, &savedSettings_);
  (void)::ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // also drops the flock
  fd_ = -1;
  saved_ = false;
}

int SerialPort::bytesWaiting() {
  if (fd_ < 0 || lost_) return -1;
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0) {
    const int err = errno;
    if (markLostIf(err)) return -1;
    return 0;
  }
  if (n > 0) return n;
  // Nothing queued: a hang-up (the far side of a pseudo-terminal closed, the
  // adapter pulled) shows only in poll, and read would return 0 forever.
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
    markLostIf(EIO);
    return -1;
  }
  return 0;
}

int SerialPort::readByte(uint8_t& byte) {
  if (fd_ < 0 || lost_) return -1;
  for (;;) {
    const ssize_t r = ::read(fd_, &byte, 1);
    if (r == 1) return 1;
    if (r == 0) return 0;
    if (errno == EINTR) continue;
    if (markLostIf(errno)) return -1;
    return 0;  // EAGAIN and line errors: nothing read this time
  }
}

bool SerialPort::write(const uint8_t* data, size_t count) {
  if (fd_ < 0 || lost_) return false;
  size_t done = 0;
  int waits = 0;
  while (done < count) {
    const ssize_t w = ::write(fd_, data + done, count - done);
    if (w > 0) {
      done += size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && markLostIf(errno)) return false;
    // The driver's queue is full: wait a little for room, but never for long.
    if (++waits > 10) {
      fail(Reason::Other, w < 0 ? errno : EAGAIN);
      return false;
    }
    pollfd p{fd_, POLLOUT, 0};
    (void)::poll(&p, 1, 20);
  }
  return drain();
}

// Waits for the output queue to empty, a little longer each time than its bytes take at
// 57600 baud (0.174 ms each), at most kDrainLimitMs in all. A driver that never sends
// would otherwise hold the link thread for ever (as a wait for the drain without a
// time limit does): what it still holds then is dropped.
bool SerialPort::drain() {
  int waited = 0;
  for (;;) {
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
      if (errno == EINTR) continue;
      markLostIf(errno);
      return false;
    }
    if (SerialPort::Fault(g_fault.load()) == Fault::NeverDrains) queued = std::max(queued, 1);
    if (queued <= 0) return true;
    if (waited >= kDrainLimitMs) {
      ::tcflush(fd_, TCOFLUSH);
      ++undrained_;
      return false;
    }
    const int ms = std::clamp(queued * 174 / 1000 + 1, 1, kDrainLimitMs - waited);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    waited += ms;
  }
}

}  // namespace platform
