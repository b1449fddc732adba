// A scripted press controller on a pseudo-terminal, for the end-to-end tests
// and the link benchmark. A thread of its own reads every request the console
// writes, notes it with the time it arrived, and answers the way it is told: a
// measurement to a poll, 0x70 to a control frame, the parameter block to 0x60,
// the acknowledgement byte to 0x50. The test can silence it, corrupt replies,
// write frames of its own at any time, and hang the line up and bring it back
// behind the same path.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "link/Frame.h"

class ScriptedController {
 public:
  struct Request {
    QByteArray bytes;
    qint64 atNs = 0;  // arrival, on the controller's monotonic clock
  };

  ScriptedController() { clock_.start(); }
  ~ScriptedController() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    closeFds();
  }
  ScriptedController(const ScriptedController&) = delete;
  ScriptedController& operator=(const ScriptedController&) = delete;

  // Creates the pseudo-terminal and the path the console is given (link()), and
  // starts answering. keepSlave holds a descriptor of the slave side too, so
  // its settings can be read after the console has let it go.
  bool start(bool keepSlave = false) {
    link_ = dir_.filePath(QStringLiteral("COM1"));
    if (!openPty(keepSlave)) return false;
    thread_ = std::thread([this] { run(); });
    return true;
  }
  QString link() const { return link_; }
  int slaveFd() const { return slave_; }

  // ---- what the controller answers ----
  std::atomic<bool> answerPolls{true};
  std::atomic<bool> answerOthers{true};
  std::atomic<int> corruptNext{0};   // the next N replies go out with a wrong CRC
  std::atomic<uint8_t> writeAck{0};  // parameter byte of the 0x50 reply
  std::atomic<bool> chatter{false};  // also send a measurement every 2 ms, unasked

  void setMeasurement(int16_t force, int16_t position, uint8_t s1 = 0, uint8_t s2 = 0, uint8_t s3 = 0, uint8_t s4 = 0) {
    std::lock_guard<std::mutex> g(mutex_);
    measurement_ = measurementPayload(force, position, s1, s2, s3, s4);
  }
  void setParams(const QByteArray& block16) {
    std::lock_guard<std::mutex> g(mutex_);
    std::memcpy(params_.data(), block16.constData(), 16);
  }

  static std::array<uint8_t, 12> measurementPayload(int16_t force, int16_t position, uint8_t s1 = 0, uint8_t s2 = 0,
                                                    uint8_t s3 = 0, uint8_t s4 = 0) {
    std::array<uint8_t, 12> p{};
    p[0] = uint8_t(force & 0xFF);
    p[1] = uint8_t((uint16_t(force) >> 8) & 0xFF);
    p[4] = uint8_t(position & 0xFF);
    p[5] = uint8_t((uint16_t(position) >> 8) & 0xFF);
    p[8] = s1;
    p[9] = s2;
    p[10] = s3;
    p[11] = s4;
    return p;
  }
  static QByteArray frame(uint8_t code, uint8_t param, const uint8_t* payload, int count, bool badCrc = false) {
    uint8_t out[ostrak::kFrameHeaderSize + ostrak::kMaxPayload + 2];
    const size_t n = ostrak::buildFrame(out, code, param, payload, count);
    if (badCrc && count > 0) out[n - 1] ^= 0x5A;
    return QByteArray(reinterpret_cast<const char*>(out), qsizetype(n));
  }
  static QByteArray measurementFrame(int16_t force, int16_t position, uint8_t s1 = 0, uint8_t s2 = 0, uint8_t s3 = 0,
                                     uint8_t s4 = 0, bool badCrc = false) {
    const auto p = measurementPayload(force, position, s1, s2, s3, s4);
    return frame(ostrak::CmdPoll, 0, p.data(), 12, badCrc);
  }

  // Writes bytes to the console now, whatever it asked.
  void send(const QByteArray& bytes) {
    std::lock_guard<std::mutex> g(fdMutex_);
    writeLocked(bytes);
  }

  // ---- what the console sent ----
  QList<Request> requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_;
  }
  int requestCount() const {
    std::lock_guard<std::mutex> g(mutex_);
    return int(requests_.size());
  }
  // Requests from index `from` on.
  QList<Request> requestsFrom(int from) const {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_.mid(from);
  }

  // ---- the line ----
  // Closes both sides: the console sees a hang-up. Nothing is behind the path
  // meanwhile.
  void hangUp() {
    std::lock_guard<std::mutex> g(fdMutex_);
    closeFds();
    QFile::remove(link_);
    QFile::link(dir_.filePath(QStringLiteral("absent")), link_);
  }
  // A new pseudo-terminal behind the same path.
  bool comeBack() {
    std::lock_guard<std::mutex> g(fdMutex_);
    return openPty(false);
  }

 private:
  bool openPty(bool keepSlave) {
    closeFds();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
    const char* name = ::ptsname(master_);
    if (name == nullptr) return false;
    if (keepSlave) {
      slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (slave_ < 0) return false;
    }
    assembler_ = ostrak::FrameAssembler();
    QFile::remove(link_);
    return QFile::link(QString::fromLocal8Bit(name), link_);
  }
  void closeFds() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
  }
  void writeLocked(const QByteArray& bytes) {
    qsizetype done = 0;
    int waits = 0;
    while (master_ >= 0 && done < bytes.size() && waits < 200) {
      const ssize_t w = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
      if (w > 0) {
        done += w;
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        return;
      } else {
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 5);
        ++waits;
      }
    }
  }

  void answer(const QByteArray& req) {
    const uint8_t code = uint8_t(req[3]);
    QByteArray reply;
    {
      std::lock_guard<std::mutex> g(mutex_);
      if (code == ostrak::CmdPoll) {
        if (!answerPolls) return;
        reply = frame(code, 0, measurement_.data(), 12);
      } else {
        if (!answerOthers) return;
        if (code == ostrak::CmdReadParams)
          reply = frame(code, 0, params_.data(), 16);
        else if (code == ostrak::CmdWriteParams)
          reply = frame(code, writeAck.load(), nullptr, 0);
        else if (code == ostrak::CmdControl)
          reply = frame(code, 0, nullptr, 0);
        else
          return;
      }
    }
    if (corruptNext.load() > 0 && reply.size() > 8) {
      --corruptNext;
      reply[reply.size() - 1] = char(reply[reply.size() - 1] ^ 0x5A);
    }
    writeLocked(reply);
  }

  void run() {
    QElapsedTimer chatterClock;
    chatterClock.start();
    while (!stop_) {
      std::unique_lock<std::mutex> g(fdMutex_);
      if (master_ < 0) {
        g.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      pollfd p{master_, POLLIN, 0};
      const int r = ::poll(&p, 1, 1);
      if (r > 0 && (p.revents & POLLIN)) {
        char buf[512];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        const qint64 now = clock_.nsecsElapsed();
        for (ssize_t i = 0; i < n; ++i) {
          if (!assembler_.push(uint8_t(buf[i]))) continue;
          const QByteArray req(reinterpret_cast<const char*>(assembler_.frame()), qsizetype(assembler_.frameLength()));
          {
            std::lock_guard<std::mutex> lg(mutex_);
            requests_.append(Request{req, now});
          }
          answer(req);
        }
      }
      if (chatter && chatterClock.elapsed() >= 2) {
        chatterClock.restart();
        std::array<uint8_t, 12> m;
        {
          std::lock_guard<std::mutex> lg(mutex_);
          m = measurement_;
        }
        writeLocked(frame(ostrak::CmdPoll, 0, m.data(), 12));
      }
      const bool hungUp = r > 0 && !(p.revents & POLLIN);  // no slave open: do not spin
      g.unlock();
      if (hungUp) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  QTemporaryDir dir_;
  QString link_;
  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  QElapsedTimer clock_;
  mutable std::mutex mutex_;  // requests, measurement, params
  std::mutex fdMutex_;        // the descriptors
  ostrak::FrameAssembler assembler_;
  QList<Request> requests_;
  std::array<uint8_t, 12> measurement_{};
  std::array<uint8_t, 16> params_{};
};
