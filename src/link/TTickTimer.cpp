#include "link/TTickTimer.h"

#include <QDeadlineTimer>

// ---------------------------------------------------------------------------
// TZQTimer: the timer thread

// Timer thread: runs step on the UI thread and waits for it. A release withdraws a
// call not yet picked up; one that begins after the release (or inside it, further
// up the UI thread's stack) does nothing.
void TZQTimer::handOver(void (TTickTimer::*step)()) {
  if (stopping.load() || timer.load() == nullptr) return;
  const std::function<void()> body = [this, step] {
    TTickTimer* t = timer.load();
    // Disabled since the call was posted: no tick runs after SetEnable(false) returned.
    if (t == nullptr || stopping.load() || !t->enable_) return;
    ++t->tickDepth_;
    (t->*step)();
    if (timer.load() != nullptr) --t->tickDepth_;  // a Release inside the handler may have freed t
  };
  handOvers.call(body, [this] { return stopping.load(); });
}

// Sleeps in short steps so a release does not wait a whole period for the thread.
void TZQTimer::sleepUnlessStopping(int ms) {
  QDeadlineTimer until(ms > 0 ? ms : 0);
  while (!stopping.load()) {
    const qint64 left = until.remainingTime();
    if (left <= 0) break;
    QThread::msleep(ulong(left < 10 ? left : 10));
  }
}

void TZQTimer::run() {
  while (!stopping.load()) {
    if (enable.load()) {
      if (priority_ != QThread::TimeCriticalPriority) setPriority(priority_ = QThread::TimeCriticalPriority);
      sleepUnlessStopping(period.load());
      if (enable.load()) handOver(&TTickTimer::tick);
    } else {
      if (priority_ != QThread::NormalPriority) setPriority(priority_ = QThread::NormalPriority);
      sleepUnlessStopping(10);
    }
    handOver(&TTickTimer::copyStep);
  }
  handOvers.workerEnds();
}

// ---------------------------------------------------------------------------
// TTickTimer: user-interface thread

TTickTimer::TTickTimer(QObject* uiContext) {
  thread_ = new TZQTimer(this, uiContext);
  copyStep();
  thread_->start();
}

TTickTimer::~TTickTimer() {
  if (!released_) Release();
}

// UI thread: directly from SetEnable/SetPeriod and as a hand-over after every pass.
void TTickTimer::copyStep() {
  if (released_ || thread_ == nullptr) return;
  thread_->enable = enable_;
  thread_->period = period_;
}

// UI thread, the timer thread waiting.
void TTickTimer::tick() {
  if (released_ || !handler_) return;
  // Copied: the handler may replace itself or release the timer while it runs,
  // so nothing of this object is touched after the call.
  const std::function<void()> handler = handler_;
  handler();
}

void TTickTimer::SetEnable(bool on) {
  enable_ = on;
  copyStep();
}

void TTickTimer::SetPeriod(int ms) {
  period_ = ms < 0 ? 0 : ms;
  copyStep();
}

void TTickTimer::Release() {
  if (released_) return;
  released_ = true;
  enable_ = false;
  handler_ = nullptr;
  thread_->enable = false;
  thread_->stopping = true;
  thread_->timer = nullptr;
  thread_->handOvers.wake();
  // Inside a hand-over the thread waits for this very stack: it frees itself later.
  joinOrDetachWorker(thread_, thread_->handOvers, tickDepth_ > 0);
  thread_ = nullptr;
}
