// Process-level stand-ins: priority, sleeping while pending events run.
#pragma once

class QThread;

namespace platform {

// Raises the process priority; a refusal of the operating system is ignored.
void raiseProcessPriority();

// Sleeps ms milliseconds on the calling thread.
void sleepMs(int ms);

// Lets pending events of the calling (user-interface) thread run once.
void processPendingEvents();

// Sleeps ms milliseconds in short steps, letting pending events run between them,
// so a worker blocked in a hand-over to this thread can finish it.
void sleepWithEvents(int ms);

// Lets go of a worker thread whose stop flag is set; the caller forgets it afterwards.
// Called from inside a hand-over the worker waits for the caller's own stack, so it
// is left to free itself when it ends; otherwise it is joined while pending events
// run, since it may be blocked in a hand-over queued behind the caller.
void disposeWorker(QThread* thread, bool insideHandOver);

}  // namespace platform
