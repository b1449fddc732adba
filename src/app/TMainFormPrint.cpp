// "Печать": the loading protocol, one landscape page with the heading above the plot that
// is shown, to the system's printer or, without one, to a PDF.
#include "TMainForm.h"

void TMainForm::btPrintFileClick() {}
