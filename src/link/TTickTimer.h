// The tick timer: calls one handler on the user-interface thread again and again,
// with a fixed pause after each call, from a worker thread of its own. The main
// window binds it to the 100 ms control tick.
#pragma once

#include <QThread>
#include <atomic>
#include <functional>

#include "link/HandOver.h"

class TTickTimer;

// The timer's thread. enable and period are written by the UI thread (copy step)
// and read by this thread at the top of each pass.
class TZQTimer : public QThread {
 public:
  TZQTimer(TTickTimer* timer, QObject* uiContext) : timer(timer), handOvers(uiContext) {}

  std::atomic<bool> enable{false};
  std::atomic<int> period{100};
  std::atomic<bool> stopping{false};
  // Cleared on the UI thread at release; dereferenced only by hand-overs on the UI thread.
  std::atomic<TTickTimer*> timer;
  HandOver handOvers;

 protected:
  void run() override;

 private:
  void handOver(void (TTickTimer::*step)());
  void sleepUnlessStopping(int ms);
  QThread::Priority priority_ = QThread::InheritPriority;
};

class TTickTimer {
 public:
  // uiContext: an object living on the user-interface thread; the handler runs there.
  explicit TTickTimer(QObject* uiContext);
  ~TTickTimer();  // releases if Release was not called
  TTickTimer(const TTickTimer&) = delete;
  TTickTimer& operator=(const TTickTimer&) = delete;

  // All on the user-interface thread. A period changed while the thread sleeps takes
  // effect after that sleep; once disabled, no further tick runs (one already handed
  // over is dropped).
  void SetEnable(bool on);
  void SetPeriod(int ms);
  void SetHandler(std::function<void()> handler) { handler_ = std::move(handler); }
  // Once, on closing: no tick runs afterwards, and the thread is gone (joined) unless
  // this is called from inside the handler. Lets no events run.
  void Release();

  bool enabled() const { return enable_; }
  int period() const { return period_; }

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
