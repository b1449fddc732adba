// The synchronous call by which a worker thread (the link thread, the tick thread)
// hands work to the user-interface thread: the worker posts the call and waits until
// the user-interface thread has run it, so the console's state needs no locks.
//
// Unlike a blocking queued call, a call that the user-interface thread has not yet
// picked up can be withdrawn: the worker looks at its abandon condition whenever it is
// woken and gives the call up when the condition holds. So the user-interface thread
// can wait for a worker to leave its pass (to hold it, or to stop it) without running
// events of its own, and nothing runs re-entrantly inside a handler.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

class HandOver {
 public:
  // uiContext: an object living on the user-interface thread; calls run in its thread.
  explicit HandOver(QObject* uiContext);
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

  // Worker thread. Runs fn on the user-interface thread and returns true once it has
  // run. While the call waits to be picked up, abandon() is looked at (under the
  // call's lock, so it should only read atomics) at the start, after every wake() and
  // at least every 100 ms; when it returns true the call is withdrawn and call()
  // returns false: fn never runs. Once fn has begun, call() waits for it to end.
  bool call(const std::function<void()>& fn, const std::function<bool()>& abandon);

  // Any thread: a waiting call looks at its abandon condition again. Whoever makes
  // that condition true calls this afterwards.
  void wake();

  // Worker thread, as the last thing it does: what it wrote is published to whoever
  // joins it. The join of Qt's threads is invisible to the thread sanitizer; this
  // spells the ordering out (joinOrDetachWorker reads it back).
  void workerEnds() { ended_.store(true, std::memory_order_release); }
  void joined() const { (void)ended_.load(std::memory_order_acquire); }

 private:
  struct Call;
  QObject* const ui_;
  std::mutex currentLock_;
  std::shared_ptr<Call> current_;  // the call the worker waits in, if any
  std::atomic<bool> ended_{false};
};

// Lets go of a worker whose stop flag is set (and woken). Called from inside one of
// the worker's own hand-overs, the worker waits for the caller's stack: it is left to
// free itself when it ends. Otherwise it is joined (it gives up any waiting call at
// once) and freed. The caller forgets the pointer either way.
void joinOrDetachWorker(QThread* thread, HandOver& handOvers, bool insideHandOver);
