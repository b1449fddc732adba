#include "platform/System.h"

#include <sys/resource.h>

namespace platform {

void raiseProcessPriority() {
  // The high priority class: a negative nice value. Without the privilege the
  // kernel refuses, and the console runs at normal priority.
  (void)setpriority(PRIO_PROCESS, 0, -10);
}

}  // namespace platform
