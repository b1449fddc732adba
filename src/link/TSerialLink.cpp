#include "link/TSerialLink.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/Log.h"

namespace {

const char* const kNoErrors = " COM-port has NO Errors ";
// After "Порт COM1 (/dev/ttyS0)" in the line that notes the device back.
const char* const kBackText = ": устройство доступно, порт открыт";

// A lost device is tried again about once a second.
constexpr int kRetryEveryMs = 1000;

}  // namespace

// ---------------------------------------------------------------------------
// TCOMport: the link thread

TCOMport::TCOMport(TSerialLink* owner, QObject* uiContext) : link(owner), handOvers(uiContext) {
  setObjectName(QStringLiteral("TCOMport"));  // the thread's name in the system's lists
}

void TCOMport::wake() {
  // Taken so that the thread between its look at the flags and its sleep cannot miss this.
  { std::lock_guard<std::mutex> g(wakeLock_); }
  wakeUp_.notify_all();
}

bool TCOMport::sleepUntil(Clock::time_point at) {
  std::unique_lock<std::mutex> l(wakeLock_);
  return !wakeUp_.wait_until(l, at, [this] { return stopping.load() || !enable.load(); });
}

bool TCOMport::sleepWhileIdle() {
  std::unique_lock<std::mutex> l(wakeLock_);
  wakeUp_.wait(l, [this] { return stopping.load() || (enable.load() && !hold.load()); });
  return !stopping.load();
}

void TCOMport::setPassPriority(QThread::Priority p) {
  // Time-critical does nothing for a normal Linux thread; it is asked for anyway
  // and nothing depends on it.
  if (priority_ == p) return;
  priority_ = p;
  setPriority(p);
}

// Link thread: runs fn on the user-interface thread and waits for it. Returns
// false when the pass must end: the thread is stopping or held (a hand-over not yet
// picked up is then withdrawn), or the port changed under it while it waited.
bool TCOMport::handOver(const std::function<void()>& fn) {
  TSerialLink* l = link;
  if (stopOrHold() || l == nullptr) return false;
  const uint32_t gen = generation.load();
  const std::function<void()> body = [this, l, &fn] {
    // UI thread. A hold or a release that began after the call was picked up (or is
    // running further up this very stack) keeps the body from running.
    if (stopOrHold() || link.load() == nullptr) return;
    ++l->handOverDepth_;
    fn();
    if (link.load() != nullptr) --l->handOverDepth_;  // a nested Release may have freed the link
  };
  if (!handOvers.call(body, [this] { return stopOrHold(); })) return false;
  return !stopOrHold() && generation.load() == gen;
}

void TCOMport::run() {
  Clock::time_point slot;     // the grid's next start
  Clock::time_point lastEnd;  // when the last working pass ended
  bool onGrid = false;        // false: the next working pass starts a new grid
  while (!stopping.load()) {
    ++loops;
    if (!enable.load() || hold.load()) {
      // Off or held: nothing to do until the user-interface thread changes that. The
      // pass ends with the copy step, as every pass does.
      if (!enable.load()) setPassPriority(QThread::NormalPriority);
      onGrid = false;
      if (!sleepWhileIdle()) break;
      handOver([this] { link.load()->copyStep(); });
      continue;
    }
    setPassPriority(QThread::TimeCriticalPriority);
    if (!onGrid) {
      slot = Clock::now();
      onGrid = true;
    }
    if (!sleepUntil(std::max(slot, lastEnd + kMinGap))) continue;
    // inPass is raised before hold is looked at, and the UI thread raises hold
    // before it looks at inPass: one of the two always sees the other.
    inPass = true;
    // Enable is looked at again after the sleep: a link turned off meanwhile does no I/O.
    const bool copied = enable.load() && !stopOrHold() && workingPass();
    inPass = false;
    lastEnd = Clock::now();
    slot += kPeriod;
    if (lastEnd + kMinGap - slot > kMaxPeriodsBehind * kPeriod) slot = lastEnd + kMinGap;
    // A pass that composed nothing (no device, or cut short) still ends with the copy step.
    if (!copied && !stopping.load()) handOver([this] { link.load()->copyStep(); });
  }
  handOvers.workerEnds();
}

// Link thread, inside a pass, not held.
bool TCOMport::workingPass() {
  TSerialLink* l = link;
  if (l == nullptr || !l->assigned_.load()) return false;  // no port assigned: nothing to work
  if (l->waiting_.load()) retryDevice();
  if (reported != failure && !reportDeviceState()) return false;
  if (l->waiting_.load()) return false;
  if (++idlePasses > 100) idlePasses = 0;
  int pending = l->port_.bytesWaiting();
  if (pending < 0) {
    deviceLost();
    return false;
  }
  // The silence rule: a partial frame is dropped after 11 passes without a byte.
  if (pending == 0 && idlePasses > 10) {
    idlePasses = 0;
    assembler.dropPartial();
  }
  while (pending > 0) {
    idlePasses = 0;
    uint8_t byte = 0;
    const int r = l->port_.readByte(byte);
    if (r < 0) {
      deviceLost();
      return false;
    }
    --pending;
    if (r == 0) continue;  // a short read: nothing to push
    if (assembler.push(byte)) {
      if (!handOver([this] { link.load()->deliverFrame(assembler.frame(), assembler.frameLength()); })) return false;
    }
  }
  // Composition, and the copy step that ends every pass: one round trip.
  if (!handOver([this] {
        link.load()->client_->composeFrame();
        // A Release inside composition clears the back-reference (and may free the link).
        if (TSerialLink* l = link.load()) {
          l->takeTransmitFrame();
          l->copyStep();
        }
      }))
    return false;
  if (txCount != 0) {
    if (stopOrHold()) return true;
    const bool written = l->port_.write(txBuffer, txCount);
    txCount = 0;
    // Line trouble is not examined (the watchdog sees a silent controller); only a
    // device that has gone away changes what the thread does.
    if (!written && l->port_.lost()) deviceLost();
  }
  return true;
}

// Link thread: the device went away. Close it, tell the owner once, then retry.
void TCOMport::deviceLost() {
  TSerialLink* l = link;
  failure = Reason::DeviceLost;
  failureText = platform::SerialPort::reasonDescription(failure);
  l->port_.close();
  l->waiting_ = true;
  assembler.dropPartial();
  txCount = 0;
  idlePasses = 0;
  retryClock.start();
  reportDeviceState();
}

// Link thread, working pass while the device is not open: open it again about once a
// second. A device that went away and has not come back is still the same trouble,
// whatever the path now answers; any other refusal is news for the operator.
void TCOMport::retryDevice() {
  TSerialLink* l = link;
  if (retryClock.isValid() && retryClock.elapsed() < kRetryEveryMs) return;
  retryClock.start();
  if (!l->port_.open(l->devicePath_) || !l->port_.configure()) {
    const Reason reason = l->port_.reason();
    const bool stillGone = failure == Reason::DeviceLost && reason == Reason::NoDevice;
    if (!stillGone && reason != failure) {
      failure = reason;
      failureText = l->port_.errorText();
    }
    l->port_.close();
    return;
  }
  l->waiting_ = false;
  failure = Reason::None;
  failureText.clear();
  assembler.dropPartial();
  txCount = 0;
  idlePasses = 0;
}

// Link thread: tells the user-interface thread what has changed about the device. A
// report withdrawn (the thread held or stopping) is made again in a later pass.
bool TCOMport::reportDeviceState() {
  const Reason reason = failure;
  const QString text = failureText;
  return handOver([this, reason, text] {
    reported = reason;  // the link thread waits for this body
    link.load()->noteDeviceState(reason, text);
  });
}

// ---------------------------------------------------------------------------
// TSerialLink: user-interface thread

TSerialLink::TSerialLink(QObject* uiContext, ILinkClient* client) : uiContext_(uiContext), client_(client) {
  thread_ = new TCOMport(this, uiContext_);
  thread_->start();
  applyEnable();
  statusText_ = QString::fromUtf8(kNoErrors);
}

TSerialLink::~TSerialLink() {
  if (!released_) Release();
}

// UI thread: directly from SetEnable, and as the hand-over at the end of every pass.
void TSerialLink::copyStep() {
  if (!released_) thread_->enable = enableRequest_;
}

// UI thread. Returns once the link thread is outside a pass, so it does no port I/O
// until letThreadGo(). A hand-over it waits in is withdrawn, so the wait is short and
// runs no events. Inside a hand-over the link thread is already blocked on this stack
// and looks at the hold when it returns.
void TSerialLink::holdThread() {
  thread_->hold = true;
  thread_->handOvers.wake();
  if (handOverDepth_ > 0) return;
  while (thread_->inPass.load() && thread_->isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// UI thread: the thread's enable becomes (open and wanted), with the thread held.
void TSerialLink::applyEnable() {
  const bool wasHeld = thread_->hold.load();
  if (!wasHeld) holdThread();
  thread_->enable = assigned_.load() && enableRequest_;
  if (!wasHeld) letThreadGo();
}

bool TSerialLink::Open(const QString& portName, const QString& devicePath) {
  if (released_) return false;
  assigned_ = false;
  // Held from here until the new port is configured: the thread must not touch the
  // port while it is closed and reopened, whatever the enable request says.
  holdThread();
  applyEnable();
  ++thread_->generation;
  port_.close();
  waiting_ = false;
  portName_ = portName;
  devicePath_ = devicePath;
  thread_->assembler.dropPartial();
  thread_->txCount = 0;
  thread_->idlePasses = 0;

  const bool opened = port_.open(devicePath) && port_.configure();
  const platform::SerialPort::Reason reason = opened ? platform::SerialPort::Reason::None : port_.reason();
  failure_ = thread_->failure = thread_->reported = reason;
  failureText_ = thread_->failureText = port_.errorText();
  hadDevice_ = opened;
  assigned_ = true;
  if (opened) platform::logLine(portDetailText() + QStringLiteral(": порт открыт"));
  if (!opened) {
    // The link thread opens it afresh when it tries again.
    port_.close();
    waiting_ = true;
    thread_->retryClock.start();
    statusText_ = failureStatusText();
    logPortEvent();
  }
  applyEnable();
  letThreadGo();
  return opened;
}

bool TSerialLink::SetEnable(bool on) {
  if (released_) return false;
  enableRequest_ = on;
  if (on) {
    copyStep();
    thread_->wake();
  } else {
    // Off means quiet from the return on: the pass under way (if any) ends first.
    const bool wasHeld = thread_->hold.load();
    if (!wasHeld) holdThread();
    copyStep();
    if (!wasHeld) letThreadGo();
  }
  return thread_->enable.load() == on;
}

void TSerialLink::Release() {
  if (released_) return;
  released_ = true;
  enableRequest_ = false;
  thread_->enable = false;
  holdThread();
  thread_->stopping = true;
  thread_->link = nullptr;
  ++thread_->generation;
  thread_->handOvers.wake();
  thread_->wake();
  port_.close();  // writes the port's earlier settings back first
  assigned_ = false;
  waiting_ = false;
  // Inside a hand-over the thread waits for this very stack: it frees itself later.
  joinOrDetachWorker(thread_, thread_->handOvers, handOverDepth_ > 0);
  thread_ = nullptr;
}

void TSerialLink::buildFrame(uint8_t code, uint8_t param, const uint8_t* payload, int count) {
  txLength_ = uint16_t(ostrak::buildFrame(txFrame_, code, param, payload, count));
  txReady_ = true;
}

// Hand-over body (UI thread, link thread waiting).
void TSerialLink::deliverFrame(const uint8_t* frame, size_t length) {
  length = std::min(length, sizeof rxFrame_);
  std::memcpy(rxFrame_, frame, length);
  rxLength_ = uint16_t(length);
  client_->decodeFrame();
}

// Hand-over body (UI thread, link thread waiting), after composition: moves the
// frame from the transmit-frame area into the thread's transmit buffer.
void TSerialLink::takeTransmitFrame() {
  if (!txReady_ || thread_ == nullptr) return;
  const size_t n = std::min<size_t>(txLength_, sizeof thread_->txBuffer);
  std::memcpy(thread_->txBuffer, txFrame_, n);
  txReady_ = false;
  thread_->txCount = uint32_t(n);
  txLength_ = 0;
}

// Hand-over body (UI thread, link thread waiting): the device went away, its trouble
// changed, or it is open again.
void TSerialLink::noteDeviceState(platform::SerialPort::Reason reason, const QString& text) {
  failure_ = reason;
  failureText_ = text;
  if (reason == platform::SerialPort::Reason::None) {
    hadDevice_ = true;
    logPortEvent();
    client_->linkRestored();
    return;
  }
  if (reason == platform::SerialPort::Reason::DeviceLost) hadDevice_ = true;
  statusText_ = hadDevice_ ? portStateText() : failureStatusText();
  logPortEvent();
  client_->linkLost(portStateText());
}

// The link's text for a device that could not be opened, or not configured.
QString TSerialLink::failureStatusText() const {
  if (failure_ == platform::SerialPort::Reason::ConfigurationRefused)
    return QStringLiteral(" Внимание: ошибка при конфигурировании COM-порта ! ");
  return QStringLiteral("  Внимание: ошибка при попытке открыть порт связи ") + portName_ + QStringLiteral("   ");
}

QString TSerialLink::portStateText() const {
  if (!assigned_.load()) return QString();
  if (failure_ == platform::SerialPort::Reason::None) return QStringLiteral("Порт %1 - ОК").arg(portName_);
  const QString reason = platform::SerialPort::reasonText(failure_);
  return (hadDevice_ ? QStringLiteral("Порт %1 - нет связи (%2)") : QStringLiteral("Порт %1 - ошибка (%2)"))
      .arg(portName_, reason);
}

QString TSerialLink::portDetailText() const {
  if (!assigned_.load()) return QString();
  QString text = QStringLiteral("Порт %1 (%2)").arg(portName_, devicePath_);
  if (failure_ == platform::SerialPort::Reason::None) return text;
  return text + QStringLiteral(": ") + failureText_;
}

void TSerialLink::logPortEvent() const {
  QString what = portDetailText();
  if (failure_ == platform::SerialPort::Reason::None) what += QString::fromUtf8(kBackText);
  platform::logLine(what);
}
