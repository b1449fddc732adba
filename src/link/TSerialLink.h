// The serial link to the press controller: the link object TSerialLink owns the
// port and the two frame areas; its thread TCOMport works the port in passes
// (read, cut frames, hand each to decoding, ask composition for the next frame,
// write it). Every hand-over to the user-interface thread is a synchronous call,
// so the state it touches needs no locks.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "link/Frame.h"
#include "link/HandOver.h"
#include "platform/SerialPort.h"

class TSerialLink;

// What the link asks of its owner (the press connection). Every call runs on the
// user-interface thread while the link thread waits for it to return.
class ILinkClient {
 public:
  virtual ~ILinkClient() = default;
  virtual void decodeFrame() = 0;   // inside the deliver-frame hand-over; reads link->rxFrame()/rxLength()
  virtual void composeFrame() = 0;  // inside compose-and-hand-over; calls link->buildFrame(...) exactly once
  // The device went away, or why it cannot be opened has changed (an adapter plugged in
  // that the operator may not use). statusText is what the status bar shows.
  virtual void linkLost(const QString& statusText) = 0;
  // The device that was lost, or could not be opened, is open and configured.
  virtual void linkRestored() = 0;
};

// The link thread. Its fields are touched by the user-interface thread only while
// the thread is held or blocked in a hand-over; the flags are atomic.
//
// Working passes start on an absolute 50 ms grid of the monotonic clock, so the time a
// pass takes (the hand-overs, a user-interface thread that is busy, the I/O) is made up
// rather than added; a pass starts at least 10 ms after the previous one ended, and a
// thread more than three periods behind (the user-interface thread blocked) starts the
// grid afresh instead of sending the missed requests in a burst. The first pass after
// the link comes on starts at once. While off or held the thread sleeps until the
// user-interface thread changes that (wake()).
class TCOMport : public QThread {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kPeriod = std::chrono::milliseconds(50);
  static constexpr Clock::duration kMinGap = std::chrono::milliseconds(10);
  static constexpr int kMaxPeriodsBehind = 3;

  TCOMport(TSerialLink* link, QObject* uiContext);

  // Any thread, after changing enable, hold or stopping: a thread asleep looks again.
  void wake();

  std::atomic<bool> enable{false};  // this thread works the port; written by the UI thread only
  std::atomic<bool> hold{false};    // UI thread asks for no port I/O and no hand-over
  std::atomic<bool> inPass{false};  // this thread is between the checks of a pass (see holdThread)
  std::atomic<bool> stopping{false};
  // Raised by the UI thread whenever it closes or replaces the port; a pass that
  // sees it change across a hand-over ends without touching the port.
  std::atomic<uint32_t> generation{0};

  // Back-reference, cleared on the UI thread at release (the thread is held and
  // stopping then, so it no longer works the port).
  std::atomic<TSerialLink*> link{nullptr};

  uint8_t txBuffer[1024] = {};
  uint32_t txCount = 0;
  uint32_t idlePasses = 0;
  ostrak::FrameAssembler assembler;
  HandOver handOvers;

  // While the device is not open: why (None while it is), the full text of it, and the
  // state the user-interface thread has last been told. Written by this thread in
  // working passes and by the UI thread while the thread is held or in a hand-over.
  using Reason = platform::SerialPort::Reason;
  Reason failure = Reason::None;
  QString failureText;
  Reason reported = Reason::None;
  QElapsedTimer retryClock;  // since the last attempt to open the device

  // Turns of the thread's loop (working passes, and each time it woke while off or
  // held): a thread that wakes for nothing shows here.
  std::atomic<uint32_t> loops{0};

 protected:
  void run() override;

 private:
  bool stopOrHold() const { return stopping.load() || hold.load(); }
  bool handOver(const std::function<void()>& fn);
  // Sleeps until `at`; false when woken earlier because the link went off or the
  // thread is stopping.
  bool sleepUntil(Clock::time_point at);
  // Sleeps while the link is off or held; false when the thread is stopping.
  bool sleepWhileIdle();
  // True when its compose hand-over ran (the copy step with it).
  bool workingPass();
  void deviceLost();
  void retryDevice();
  bool reportDeviceState();
  void setPassPriority(QThread::Priority p);

  QThread::Priority priority_ = QThread::InheritPriority;
  std::mutex wakeLock_;
  std::condition_variable wakeUp_;
};

class TSerialLink {
 public:
  // uiContext: an object living on the user-interface thread; hand-overs run in
  // its thread. The client must outlive the link (or its Release).
  TSerialLink(QObject* uiContext, ILinkClient* client);
  ~TSerialLink();  // releases if Release was not called
  TSerialLink(const TSerialLink&) = delete;
  TSerialLink& operator=(const TSerialLink&) = delete;

  // All of these run on the user-interface thread. None of them lets events run:
  // a wait for the link thread is a wait for it to leave its pass, which it does at
  // once when it is only waiting for a hand-over.
  // portName ("COM1") is used in the texts, devicePath is the real device. False when
  // the device cannot be opened or configured: StatusText() and failure() say why, the
  // failure goes to standard error, and while the link is on its thread tries the
  // device again about once a second (linkRestored when it opens). Another Open gives
  // the old device up, and its retries with it.
  bool Open(const QString& portName, const QString& devicePath);
  // On: a pass works the port at once (10 ms after the last one at the earliest), then
  // every 50 ms. Off: returns once the link thread is out of its working pass, so
  // nothing more is read or written.
  bool SetEnable(bool on);
  QString StatusText() const { return statusText_; }
  // Once; afterwards every operation does nothing. Safe inside a hand-over.
  void Release();
  bool released() const { return released_; }

  // Called by composition (UI thread, inside the compose hand-over): builds the
  // frame into the transmit-frame area and marks it ready.
  void buildFrame(uint8_t code, uint8_t param, const uint8_t* payload, int count);
  // The last complete received frame; valid inside decodeFrame.
  const uint8_t* rxFrame() const { return rxFrame_; }
  uint16_t rxLength() const { return rxLength_; }
  // The port is open, configured and not lost.
  bool isOpen() const { return assigned_.load() && !waiting_.load(); }
  QString portName() const { return portName_; }
  QString devicePath() const { return devicePath_; }
  // Frames the port's driver had not sent within the write's time limit (their rest was
  // dropped). Any thread.
  uint32_t undrainedWrites() const { return port_.undrainedWrites(); }
  // The link thread's turns so far (see TCOMport::loops); for tests.
  uint32_t threadLoops() const { return thread_ ? thread_->loops.load() : 0; }
  // Why the device is not open, as last reported to this thread; None while it is.
  platform::SerialPort::Reason failure() const { return failure_; }
  // The device was open and went away (rather than never opened since Open).
  bool deviceLost() const { return failure_ != platform::SerialPort::Reason::None && hadDevice_; }
  // The port's state for the status bar: "Порт COM1 - ОК", "Порт COM1 - ошибка (нет
  // доступа)", "Порт COM1 - нет связи (устройство отключено)"; empty before an Open.
  QString portStateText() const;
  // The same in full, with the device: "Порт COM1 (/dev/ttyS0): нет доступа — учётная
  // запись оператора должна входить в группу dialout"; "Порт COM1 (/dev/ttyS0)" when open.
  QString portDetailText() const;

 private:
  friend class TCOMport;

  void copyStep();
  void applyEnable();
  void holdThread();
  void letThreadGo() {
    thread_->hold = false;
    thread_->wake();
  }

  // Hand-over bodies, run on the UI thread while the link thread waits.
  void deliverFrame(const uint8_t* frame, size_t length);
  void takeTransmitFrame();
  void noteDeviceState(platform::SerialPort::Reason reason, const QString& text);
  QString failureStatusText() const;
  // One line on standard error with the local time: "2026-12-12 22:10:38 <text>".
  void logPortEvent() const;

  QObject* uiContext_;
  ILinkClient* client_;
  TCOMport* thread_ = nullptr;
  bool released_ = false;
  int handOverDepth_ = 0;  // UI thread: >0 while a hand-over body runs

  QString statusText_;
  QString portName_;
  QString devicePath_;
  platform::SerialPort port_;  // link thread in working passes, UI thread while held
  // A device is assigned by Open: the link works it, or waits for it.
  std::atomic<bool> assigned_{false};
  // The assigned device is not open (it went away, or never opened): the link thread
  // tries it again about once a second. Written by the link thread in working passes,
  // by the UI thread while held.
  std::atomic<bool> waiting_{false};
  bool enableRequest_ = false;
  // UI thread: what it was last told about the device.
  platform::SerialPort::Reason failure_ = platform::SerialPort::Reason::None;
  QString failureText_;
  bool hadDevice_ = false;

  uint8_t rxFrame_[4096] = {};
  uint16_t rxLength_ = 0;
  uint8_t txFrame_[4096] = {};
  bool txReady_ = false;
  uint16_t txLength_ = 0;
};
