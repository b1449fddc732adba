// The serial port to the press controller, on POSIX termios: exclusive open,
// raw 57600 8N1 without flow control, non-blocking byte reads, write-and-drain,
// and the port's earlier settings written back when it is given up. A failure is kept
// as a reason the operator can act on, with its text in Russian.
#pragma once

#include <termios.h>

#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

class SerialPort {
 public:
  // Failures a test can force, since tests run as root and permissions do not stop them.
  // OpenRefused is refused permission (EACCES); NeverDrains: a driver whose output
  // queue never empties.
  enum class Fault { None, OpenRefused, ConfigureRefused, NeverDrains };
  // Applies to every port of the process until set back to None. Any thread.
  static void injectFault(Fault fault);

  // Why the port is not usable.
  enum class Reason {
    None,
    NoDevice,              // nothing behind the path, or no hardware behind the device node
    NoPermission,          // the operator's account may not open it
    Busy,                  // another program (or another opener here) holds it
    ConfigurationRefused,  // it opened but does not take the settings (or is no terminal)
    DeviceLost,            // it went away while open: adapter pulled, line hung up
    Other,
  };
  // The reason as the operator reads it, short enough for the status bar: "нет доступа".
  static QString reasonText(Reason reason);
  // The reason in full, with what the operator can do about it: "нет доступа — учётная
  // запись оператора должна входить в группу dialout".
  static QString reasonDescription(Reason reason);

  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the device for exclusive use. False when it does not exist, cannot be
  // opened or is already held by another opener; reason() and errorText() say why.
  bool open(const QString& devicePath);
  // Saves the port's present settings and sets raw 57600 8N1, no flow control,
  // DTR and RTS off, both queues discarded. False when the device refuses
  // (reason() is then ConfigurationRefused).
  bool configure();
  // Writes the saved settings back (if configure() saved any) and closes.
  // Safe to call when closed. A device that went away refuses the settings; that
  // is ignored.
  void close();

  bool isOpen() const { return fd_ >= 0; }
  // True once a call has found the device gone (unplugged, hung up). The port
  // stays unusable until it is closed and opened again.
  bool lost() const { return lost_; }
  // The last failure; None after a successful open.
  Reason reason() const { return reason_; }
  // The last failure in full: its reasonDescription, for Other with the error number.
  QString errorText() const;

  // Bytes waiting in the input queue; -1 when the device is gone.
  int bytesWaiting();
  // Reads one byte: 1 read, 0 nothing there, -1 the device is gone.
  int readByte(uint8_t& byte);
  // Writes all bytes and waits until the driver has passed them on, at most
  // kDrainLimitMs: a driver that has not sent them by then has what is left dropped, and
  // the write counts as undrained. False when not everything could be written or sent;
  // lost() tells whether the device is gone.
  bool write(const uint8_t* data, size_t count);
  static constexpr int kDrainLimitMs = 100;
  // Writes whose bytes the driver had not sent within the limit. Any thread.
  uint32_t undrainedWrites() const { return undrained_.load(); }

 private:
  void fail(Reason reason, int err);
  bool markLostIf(int err);
  bool drain();

  int fd_ = -1;
  bool saved_ = false;
  bool lost_ = false;
  std::atomic<uint32_t> undrained_{0};
  termios savedSettings_{};
  Reason reason_ = Reason::None;
  int errno_ = 0;
};

}  // namespace platform
