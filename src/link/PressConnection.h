// The press connection: the conversation with the press controller as one object.
// It owns the serial link and its thread, the request flags, the control block, the
// regulator parameter blocks, the link watchdog, the counts of replies, the frame gap
// clock and the live measurement state. It builds every outgoing frame and decodes
// every reply itself, and tells the rest of the console what happened through its
// signals. It knows no widgets: what a control frame carries comes from a control
// source (the test controller), as a plain value, read when the frame is composed.
//
// Threads: every method runs on the user-interface thread. Composition and decoding
// run there too, inside the link thread's synchronous hand-overs, and the signals are
// emitted from inside them: a receiver connected directly runs while the link thread
// waits, so nothing here needs a lock.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "link/ControlBlock.h"
#include "link/Measurement.h"
#include "link/TSerialLink.h"

class PressConnection : public QObject, private ILinkClient {
  Q_OBJECT

 public:
  using ParameterBlock = std::array<uint8_t, 16>;
  // The write status while a parameter write awaits its answer ("w").
  static constexpr uint8_t kWriteAwaited = 0x77;
  enum class OpenResult { Opened, Failed, UnknownPort };

  // The link thread starts at once and idles until a port is opened and enabled.
  explicit PressConnection(QObject* parent = nullptr);
  ~PressConnection() override;  // releases if release() was not called

  // ---- the port ----
  // Opens "COM1", "COM2" or "COM3" (exact names) on the device behind it; the link is
  // left off (setEnabled turns it on). Any other name opens nothing and leaves the port
  // as it was. On Failed the link's text is in linkStatusText(), the reason in
  // portFailure(); while the link is on the device is tried again about once a second
  // and portRestored is signalled when it opens. A later open gives the old device up.
  OpenResult open(const QString& portName);
  bool setEnabled(bool on);
  // Once, on closing: the link thread stops, the port gets its earlier settings back
  // and is closed. Nothing is sent. Safe inside a hand-over (a receiver of a signal).
  void release();
  bool released() const { return !link_ || link_->released(); }
  // The name given to the last open() that reached the port ("COM1"..).
  QString portName() const { return portName_; }
  // The link's last error text (" COM-port has NO Errors " until there is one).
  QString linkStatusText() const;
  bool portOpen() const { return link_ && link_->isOpen(); }
  // The device has gone away (and is tried again about once a second).
  bool deviceLost() const { return link_ && link_->deviceLost(); }
  // Why the device is not open (None while it is, and before any open).
  platform::SerialPort::Reason portFailure() const {
    return link_ ? link_->failure() : platform::SerialPort::Reason::None;
  }
  // The port's state for the status bar ("Порт COM1 - ОК", "Порт COM1 - ошибка (нет
  // доступа)", "Порт COM1 - нет связи (устройство отключено)") and in full with the
  // device and what to do ("Порт COM1 (/dev/ttyS0): нет доступа — учётная запись
  // оператора должна входить в группу dialout"). Empty until an open reached the port.
  QString portStateText() const { return link_ ? link_->portStateText() : QString(); }
  QString portDetailText() const { return link_ ? link_->portDetailText() : QString(); }

  // ---- what is sent ----
  // Read whenever a control frame is composed.
  void setControlSource(std::function<ControlInputs()> source) { controlSource_ = std::move(source); }
  // A control frame goes with the next pass (the control inputs as they are then).
  void requestControl() { sendControl_ = true; }
  bool controlRequested() const { return sendControl_; }
  // The regulator parameters: a read, or a write of the given block, with the next pass.
  // A write goes before a read, a read before a control frame, a control frame before a poll.
  // A read forgets that an earlier block was received, so a read that never leaves (the
  // port lost) cannot pass for answered; a write marks its status as awaited (0x77, as
  // no answer leaves it) and itself as not yet sent.
  void requestParameterRead();
  void requestParameterWrite(const ParameterBlock& block);
  bool parameterReadRequested() const { return readRegParams_; }
  bool parameterWriteRequested() const { return writeRegParams_; }
  const TControlBlock& controlBlock() const { return controlBlock_; }

  // ---- what was received ----
  TMeasurementState& measurement() { return meas_; }
  const TMeasurementState& measurement() const { return meas_; }
  // 40 on every accepted reply, one less per frame sent, 0: no link.
  int32_t watchdog() const { return linkWatchdog_; }
  // Replies since the last control reply (the status bar's I/O count).
  int32_t ioCount() const { return ioCount_; }
  // Frames the port's driver did not send in time (dropped, so the link goes on).
  uint32_t undrainedWrites() const { return link_ ? link_->undrainedWrites() : 0; }
  // Replies refused by the CRC or length check.
  uint32_t droppedFrames() const { return droppedFrames_; }
  // Control replies since start.
  uint32_t controlReplies() const { return controlReplies_; }
  uint8_t lastReplyKind() const { return lastReplyKind_; }
  bool parametersSent() const { return regParamsSent_; }
  bool parametersReceived() const { return regParamsReceived_; }
  const ParameterBlock& parametersIn() const { return regParamsIn_; }
  const ParameterBlock& parametersOut() const { return regParamsOut_; }
  uint8_t writeStatus() const { return regWriteAck_; }

  // For tests and benchmarks: decodes one received frame as the link would deliver it.
  void decodeReceived(const uint8_t* frame, size_t length);

 signals:
  // A measurement reply was decoded into measurement().
  void measured();
  void parametersRead();
  void parametersWritten(quint8 status);
  void controlAnswered();
  // A reply was refused; droppedFrames() holds the count.
  void frameDropped();
  // The device went away, or why it cannot be opened has changed; text is what the
  // status bar shows (portStateText()).
  void portLost(const QString& text);
  // The device is back, or opened at last after a failed open; a control frame is
  // already requested.
  void portRestored();

 private:
  void decodeFrame() override;
  void composeFrame() override;
  void linkLost(const QString& statusText) override;
  void linkRestored() override;
  void decode(const uint8_t* frame, size_t length);

  std::unique_ptr<TSerialLink> link_;
  QString portName_;
  std::function<ControlInputs()> controlSource_;

  TMeasurementState meas_;
  FrameClock frameClock_;
  TControlBlock controlBlock_;
  bool sendControl_ = false;
  bool readRegParams_ = false;
  bool writeRegParams_ = false;
  bool regParamsSent_ = false;
  bool regParamsReceived_ = false;
  uint8_t regWriteAck_ = 0;
  ParameterBlock regParamsIn_{};
  ParameterBlock regParamsOut_{};
  int32_t linkWatchdog_ = 0;
  int32_t ioCount_ = 0;
  uint8_t lastReplyKind_ = 0;
  uint32_t droppedFrames_ = 0;
  uint32_t controlReplies_ = 0;
};
