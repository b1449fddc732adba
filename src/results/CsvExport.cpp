#include "results/CsvExport.h"
