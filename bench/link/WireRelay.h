// A serial line at 57600 baud between the console and the press, for the link
// benchmark. The console opens the slave side of a pseudo-terminal (link()); a thread
// here reads what it writes and lets each byte cross the simulated wire in 10 bit
// times (0.174 ms), byte after byte, before passing it on to the controller (the
// simulator's own pseudo-terminal, when one is given). The controller's replies cross
// the same way back: the console finds each reply byte in its port only once its wire
// time has passed. A request counts as arrived when its last byte would have arrived
// (a poll 1.4 ms after it was written, a control frame 3.8 ms), each stamped on its
// own, on the monotonic clock.
//
// What a pseudo-terminal cannot show: the console's own wait for its bytes to leave
// (tcdrain) returns at once here, where a real port takes the wire time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "link/Frame.h"

inline int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class WireRelay {
 public:
  static constexpr int64_t kByteNs = 173611;  // 10 bits at 57600 baud

  struct Request {
    uint8_t code = 0;
    int64_t atNs = 0;  // when its last byte would have arrived
  };

  WireRelay() = default;
  ~WireRelay() { stop(); }
  WireRelay(const WireRelay&) = delete;
  WireRelay& operator=(const WireRelay&) = delete;

  // controllerPath: the slave side of the controller's pseudo-terminal; empty: nobody
  // answers (the requests are still stamped).
  bool start(const QString& controllerPath = QString()) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
    const char* name = ::ptsname(master_);
    if (name == nullptr) return false;
    // Held open, so the master never sees a hang-up when the console lets go.
    keptSlave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (keptSlave_ < 0) return false;
    link_ = dir_.filePath(QStringLiteral("COM1"));
    if (!QFile::link(QString::fromLocal8Bit(name), link_)) return false;
    if (!controllerPath.isEmpty()) {
      controller_ = ::open(QFile::encodeName(controllerPath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (controller_ < 0) return false;
      termios t{};
      if (tcgetattr(controller_, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(controller_, TCSANOW, &t);
      }
    }
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    thread_ = std::thread([this] { run(); });
    return true;
  }

  void stop() {
    if (thread_.joinable()) {
      stop_ = true;
      const char c = 1;
      [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
      thread_.join();
    }
    for (int* fd : {&master_, &keptSlave_, &controller_, &wake_[0], &wake_[1]})
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
  }

  QString link() const { return link_; }

  std::vector<Request> requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_;
  }
  size_t requestCount() const {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_.size();
  }
  // When the relay read the console's first byte; 0 while nothing came.
  int64_t firstByteNs() const { return firstByteNs_.load(); }

 private:
  struct Byte {
    int64_t dueNs;
    uint8_t value;
  };

  // Bytes whose wire time has passed go to fd, in one write.
  static void release(std::deque<Byte>& queue, int fd, int64_t now) {
    uint8_t buf[512];
    size_t n = 0;
    while (!queue.empty() && queue.front().dueNs <= now && n < sizeof buf) {
      buf[n++] = queue.front().value;
      queue.pop_front();
    }
    if (n == 0 || fd < 0) return;
    size_t done = 0;
    for (int tries = 0; done < n && tries < 100; ++tries) {
      const ssize_t w = ::write(fd, buf + done, n - done);
      if (w > 0)
        done += size_t(w);
      else if (w < 0 && errno != EAGAIN && errno != EINTR)
        return;
    }
  }

  void run() {
    std::deque<Byte> toController, toConsole;
    int64_t outFree = 0, backFree = 0;  // when each direction of the wire is free again
    ostrak::FrameAssembler requestFrames;
    while (!stop_) {
      int64_t now = monotonicNs();
      release(toController, controller_, now);
      release(toConsole, master_, now);
      int64_t next = INT64_MAX;
      if (!toController.empty()) next = toController.front().dueNs;
      if (!toConsole.empty()) next = std::min(next, toConsole.front().dueNs);
      const int64_t waitNs = next == INT64_MAX ? 1000000000 : std::max<int64_t>(0, next - now);
      const timespec timeout{time_t(waitNs / 1000000000), long(waitNs % 1000000000)};
      pollfd fds[3] = {{wake_[0], POLLIN, 0}, {master_, POLLIN, 0}, {controller_, POLLIN, 0}};
      const int ready = ::ppoll(fds, controller_ >= 0 ? 3 : 2, &timeout, nullptr);
      if (ready <= 0) continue;
      now = monotonicNs();
      uint8_t buf[512];
      if (fds[1].revents & POLLIN) {
        const ssize_t r = ::read(master_, buf, sizeof buf);
        if (r > 0 && firstByteNs_.load() == 0) firstByteNs_ = now;
        for (ssize_t i = 0; i < r; ++i) {
          outFree = std::max(outFree, now) + kByteNs;
          toController.push_back(Byte{outFree, buf[i]});
          if (requestFrames.push(buf[i])) {
            std::lock_guard<std::mutex> g(mutex_);
            requests_.push_back(Request{requestFrames.frame()[3], outFree});
          }
        }
      }
      if (controller_ >= 0 && (fds[2].revents & POLLIN)) {
        const ssize_t r = ::read(controller_, buf, sizeof buf);
        for (ssize_t i = 0; i < r; ++i) {
          backFree = std::max(backFree, now) + kByteNs;
          toConsole.push_back(Byte{backFree, buf[i]});
        }
      }
      // A side that hung up would wake the poll at once, again and again.
      const short trouble = POLLHUP | POLLERR | POLLNVAL;
      if ((fds[1].revents & trouble) || (controller_ >= 0 && (fds[2].revents & trouble)))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  QTemporaryDir dir_;
  QString link_;
  int master_ = -1;
  int keptSlave_ = -1;
  int controller_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> firstByteNs_{0};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
};
