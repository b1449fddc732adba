#include "results/Protocol.h"
