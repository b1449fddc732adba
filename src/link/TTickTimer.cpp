#include "link/TTickTimer.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TZQTimer: the timer thread

void TZQTimer::wake() {
  // Taken so that the thread between its look at the flags and its sleep cannot miss this.
  { std::lock_guard<std::mutex> g(wakeLock_); }
  wakeUp_.notify_all();
}

bool TZQTimer::pause(Clock::time_point from) {
  std::unique_lock<std::mutex> l(wakeLock_);
  for (;;) {
    if (stopping.load() || !enable.load()) return false;
    const Clock::time_point until = from + std::chrono::milliseconds(std::max(0, period.load()));
    if (Clock::now() >= until) return true;
    wakeUp_.wait_until(l, until);
  }
}

bool TZQTimer::sleepWhileDisabled() {
  std::unique_lock<std::mutex> l(wakeLock_);
  wakeUp_.wait(l, [this] { return stopping.load() || enable.load(); });
  return !stopping.load();
}

// Timer thread: the tick and the copy step that ends the pass, on the UI thread, waited
// for. A release withdraws a call not yet picked up; one that begins after the release
// (or inside it, further up the UI thread's stack) does nothing.
void TZQTimer::tickHandOver() {
  if (stopping.load() || timer.load() == nullptr) return;
  const std::function<void()> body = [this] {
    TTickTimer* t = timer.load();
    if (t == nullptr || stopping.load()) return;
    // Disabled since the call was posted: no tick runs after SetEnable(false) returned.
    if (t->enable_) {
      ++t->tickDepth_;
      t->tick();
      if (timer.load() == nullptr) return;  // a Release inside the handler may have freed t
      --t->tickDepth_;
    }
    t->copyStep();
  };
  handOvers.call(body, [this] { return stopping.load(); });
}

void TZQTimer::run() {
  while (!stopping.load()) {
    ++loops;
    if (enable.load()) {
      if (priority_ != QThread::TimeCriticalPriority) setPriority(priority_ = QThread::TimeCriticalPriority);
      // The period is a pause after the end of the last tick, not a fixed rate.
      if (pause(Clock::now())) tickHandOver();
    } else {
      if (priority_ != QThread::NormalPriority) setPriority(priority_ = QThread::NormalPriority);
      // The copy step of a disabled timer does nothing (SetEnable copies at once), so
      // the thread just sleeps until it is enabled or released.
      if (!sleepWhileDisabled()) break;
    }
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
  if (thread_) thread_->wake();
}

void TTickTimer::SetPeriod(int ms) {
  period_ = ms < 0 ? 0 : ms;
  copyStep();
  if (thread_) thread_->wake();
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
  thread_->wake();
  // Inside a hand-over the thread waits for this very stack: it frees itself later.
  joinOrDetachWorker(thread_, thread_->handOvers, tickDepth_ > 0);
  thread_ = nullptr;
}
