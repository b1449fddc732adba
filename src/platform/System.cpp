#include "System.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDeadlineTimer>
#include <QThread>
#include <sys/resource.h>

namespace platform {

void raiseProcessPriority() {
  // The high priority class: a negative nice value. Without the privilege the
  // kernel refuses, and the console runs at normal priority.
  (void)setpriority(PRIO_PROCESS, 0, -10);
}

void sleepMs(int ms) {
  if (ms > 0) QThread::msleep(ulong(ms));
}

void processPendingEvents() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void sleepWithEvents(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    processPendingEvents();
    const qint64 left = ms - t.elapsed();
    if (left <= 0) break;
    QThread::msleep(ulong(left < 5 ? left : 5));
  } while (true);
  processPendingEvents();
}

void disposeWorker(QThread* thread, bool insideHandOver) {
  if (!thread) return;
  if (insideHandOver) {
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    return;
  }
  while (!thread->wait(QDeadlineTimer(5))) processPendingEvents();
  delete thread;
}

}  // namespace platform
