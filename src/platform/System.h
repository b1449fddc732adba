// Process-level stand-ins: priority, sleeping while pending events run.
#pragma once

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

}  // namespace platform
