#include "link/PressConnection.h"

#include <QDateTime>
#include <cstring>

#include "config/Linearizer.h"
#include "config/PortNames.h"
#include "config/Settings.h"
#include "link/Frame.h"

PressConnection::PressConnection(QObject* parent) : QObject(parent) {
  ILinkClient* client = this;  // a private base: converted here, where it is accessible
  link_ = std::make_unique<TSerialLink>(this, client);
}

PressConnection::~PressConnection() { release(); }

PressConnection::OpenResult PressConnection::open(const QString& portName) {
  const int n = comPortNumber(portName);
  if (n == 0 || released()) return OpenResult::UnknownPort;
  portName_ = portName;
  return link_->Open(portName, comDevicePath(n)) ? OpenResult::Opened : OpenResult::Failed;
}

bool PressConnection::setEnabled(bool on) { return !released() && link_->SetEnable(on); }

void PressConnection::release() {
  if (link_) link_->Release();
}

QString PressConnection::linkStatusText() const { return link_ ? link_->StatusText() : QString(); }

void PressConnection::requestParameterRead() {
  readRegParams_ = true;
  regParamsReceived_ = false;
}

void PressConnection::requestParameterWrite(const ParameterBlock& block) {
  regParamsOut_ = block;
  regWriteAck_ = kWriteAwaited;
  regParamsSent_ = false;
  writeRegParams_ = true;
}

// Inside the compose hand-over: the highest-priority request becomes the frame.
void PressConnection::composeFrame() {
  if (writeRegParams_) {
    writeRegParams_ = false;
    link_->buildFrame(ostrak::CmdWriteParams, 0, regParamsOut_.data(), int(regParamsOut_.size()));
    regParamsSent_ = true;
  } else if (readRegParams_) {
    readRegParams_ = false;
    link_->buildFrame(ostrak::CmdReadParams, 0, nullptr, 0);
    regParamsReceived_ = false;
  } else if (sendControl_) {
    sendControl_ = false;
    const ControlInputs in = controlSource_ ? controlSource_() : ControlInputs{};
    fillControlBlock(controlBlock_, in);
    uint8_t bytes[kControlBlockSize];
    controlBlock_.toBytes(bytes);
    link_->buildFrame(ostrak::CmdControl, 0, bytes, kControlBlockSize);
  } else {
    link_->buildFrame(ostrak::CmdPoll, 0, nullptr, 0);
  }
  if (linkWatchdog_ > 0) --linkWatchdog_;
}

void PressConnection::decodeFrame() { decode(link_->rxFrame(), link_->rxLength()); }

void PressConnection::decodeReceived(const uint8_t* frame, size_t length) { decode(frame, length); }

// Inside the deliver-frame hand-over: every reply re-arms the watchdog and moves the
// frame clock; a measurement lands in the live state before anyone hears of it.
void PressConnection::decode(const uint8_t* frame, size_t length) {
  // A corrupted or truncated reply must not drive the automatic stops or the programs.
  if (ostrak::checkReply(frame, length, Settings.CheckCrc) != ostrak::ReplyCheck::Ok) {
    ++droppedFrames_;
    emit frameDropped();
    return;
  }
  linkWatchdog_ = 40;
  setFrameTime(meas_, localTimeNow());
  applyFrameGap(meas_, frameClock_.nextGap());
  lastReplyKind_ = frame[3];
  const uint8_t* payload = frame + ostrak::kFrameHeaderSize;

  switch (lastReplyKind_) {
    case ostrak::CmdPoll: {
      ++ioCount_;
      static const std::function<int32_t(int32_t)> linearize = [](int32_t raw) { return LinearizeForce(raw); };
      applyMeasurement(meas_, payload, Settings.ForceScale, Settings.LengthScale,
                       Settings.ForceLinEnable ? &linearize : nullptr);
      emit measured();
      break;
    }
    case ostrak::CmdReadParams:
      ++ioCount_;
      std::memcpy(regParamsIn_.data(), payload, regParamsIn_.size());
      regParamsReceived_ = true;
      emit parametersRead();
      break;
    case ostrak::CmdWriteParams:
      ++ioCount_;
      regWriteAck_ = frame[6];
      emit parametersWritten(regWriteAck_);
      break;
    case ostrak::CmdControl:
      ioCount_ = 0;
      ++controlReplies_;
      emit controlAnswered();
      break;
    default:
      break;
  }
}

// Inside a hand-over: the device went away (or its trouble changed).
void PressConnection::linkLost(const QString& statusText) {
  linkWatchdog_ = 0;
  emit portLost(statusText);
}

// Inside a hand-over: the device is open again (or at last); the controller gets the
// current mode first.
void PressConnection::linkRestored() {
  sendControl_ = true;
  emit portRestored();
}
