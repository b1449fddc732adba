#include "results/ResultFile.h"
