#include "link/HandOver.h"

#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <condition_variable>

struct HandOver::Call {
  enum class State { Waiting, Running, Done, Withdrawn };
  std::mutex lock;
  std::condition_variable changed;
  State state = State::Waiting;
  // Points into the worker's stack: dereferenced only while the worker waits in call().
  const std::function<void()>* fn = nullptr;
};

HandOver::HandOver(QObject* uiContext) : ui_(uiContext) {}

bool HandOver::call(const std::function<void()>& fn, const std::function<bool()>& abandon) {
  auto c = std::make_shared<Call>();
  c->fn = &fn;
  {
    std::lock_guard<std::mutex> g(currentLock_);
    current_ = c;
  }
  // The posted body holds its own reference to the call: a withdrawn call that the
  // user-interface thread picks up later finds it withdrawn and does nothing, even when
  // this object and its thread are gone by then.
  QMetaObject::invokeMethod(
      ui_,
      [c] {
        {
          std::lock_guard<std::mutex> g(c->lock);
          if (c->state != Call::State::Waiting) return;
          c->state = Call::State::Running;
        }
        (*c->fn)();
        {
          std::lock_guard<std::mutex> g(c->lock);
          c->state = Call::State::Done;
        }
        c->changed.notify_all();
      },
      Qt::QueuedConnection);

  bool ran = true;
  {
    std::unique_lock<std::mutex> l(c->lock);
    while (c->state != Call::State::Done) {
      if (c->state == Call::State::Waiting && abandon()) {
        c->state = Call::State::Withdrawn;
        ran = false;
        break;
      }
      c->changed.wait_for(l, std::chrono::milliseconds(100));
    }
  }
  std::lock_guard<std::mutex> g(currentLock_);
  current_.reset();
  return ran;
}

void HandOver::wake() {
  std::shared_ptr<Call> c;
  {
    std::lock_guard<std::mutex> g(currentLock_);
    c = current_;
  }
  if (!c) return;
  // Taken so that a worker between its look at the condition and its wait cannot miss this.
  { std::lock_guard<std::mutex> g(c->lock); }
  c->changed.notify_all();
}

void joinOrDetachWorker(QThread* thread, HandOver& handOvers, bool insideHandOver) {
  if (!thread) return;
  if (insideHandOver) {
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    return;
  }
  thread->wait();
  handOvers.joined();
  delete thread;
}
