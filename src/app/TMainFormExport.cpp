// "формат  CSV": the committed samples of the record as a semicolon-separated file in
// "EXELFiles", written by the results library.
#include "TMainForm.h"

void TMainForm::btToExelClick() {}
