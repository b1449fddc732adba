#include "TMainForm.h"
int ostrakMain(int, char**) { return 0; }
