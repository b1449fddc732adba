// Process-level stand-ins: the process priority.
#pragma once

namespace platform {

// Raises the process priority; a refusal of the operating system is ignored.
void raiseProcessPriority();

}  // namespace platform
