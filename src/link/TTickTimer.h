// The tick timer: calls one handler on the user-interface thread again and again,
// with a fixed pause after each call, from a worker thread of its own. The main
// window binds it to the 100 ms control tick.
#pragma once

#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "link/HandOver.h"

class TTickTimer;

// The timer's thread. enable and period are written by the UI thread (copy step)
// and read by this thread; whoever changes them (or stopping) calls wake(). The
// thread sleeps to a deadline a period after the end of the last tick, and while
// disabled until it is enabled: it wakes for nothing else.
class TZQTimer : public QThread {
 public:
  TZQTimer(TTickTimer* timer, QObject* uiContext) : timer(timer), handOvers(uiContext) {
    setObjectName(QStringLiteral("TZQTimer"));  // the thread's name in the system's lists
  }

  std::atomic<bool> enable{false};
  std::atomic<int> period{100};
  std::atomic<bool> stopping{false};
  // Cleared on the UI thread at release; dereferenced only by hand-overs on the UI thread.
  std::atomic<TTickTimer*> timer;
  HandOver handOvers;
  // Turns of the thread's loop (one per tick, and one each time it woke while
  // disabled or was woken out of a pause).
  std::atomic<uint32_t> loops{0};

  // Any thread, after changing enable, period or stopping.
  void wake();

 protected:
  void run() override;

 private:
  using Clock = std::chrono::steady_clock;
  // Runs the tick (when wanted) and the copy step on the UI thread: one round trip.
  void tickHandOver();
  // The pause before a tick: until a period (as it is when it ends) after `from`.
  // False when disabled or stopping meanwhile.
  bool pause(Clock::time_point from);
  // While disabled; false when stopping.
  bool sleepWhileDisabled();
  QThread::Priority priority_ = QThread::InheritPriority;
  std::mutex wakeLock_;
  std::condition_variable wakeUp_;
};

class TTickTimer {
 public:
  // uiContext: an object living on the user-interface thread; the handler runs there.
  explicit TTickTimer(QObject* uiContext);
  ~TTickTimer();  // releases if Release was not called
  TTickTimer(const TTickTimer&) = delete;
  TTickTimer& operator=(const TTickTimer&) = delete;

  // All on the user-interface thread. A period changed while the thread pauses ends
  // that pause at its new length (at once when that has passed); once disabled, no
  // further tick runs (one already handed over is dropped).
  void SetEnable(bool on);
  void SetPeriod(int ms);
  void SetHandler(std::function<void()> handler) { handler_ = std::move(handler); }
  // Once, on closing: no tick runs afterwards, and the thread is gone (joined) unless
  // this is called from inside the handler. Lets no events run.
  void Release();

  bool enabled() const { return enable_; }
  int period() const { return period_; }
  // The thread's turns so far (see TZQTimer::loops); for tests.
  uint32_t threadLoops() const { return thread_ ? thread_->loops.load() : 0; }

 private:
  friend class TZQTimer;
  void copyStep();
  void tick();

  TZQTimer* thread_ = nullptr;
  bool enable_ = false;
  int period_ = 100;
  std::function<void()> handler_;
  bool released_ = false;
  int tickDepth_ = 0;  // >0 while a hand-over body runs (the thread waits for it)
};
