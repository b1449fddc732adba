// "Сохранить" and "Открыть": the result file of a test, written from and read into the
// test record by the results library; the dialogs and what the window shows around them.
#include "TMainForm.h"

void TMainForm::btSaveToFileClick() {}
void TMainForm::btLoadFromFileClick() {}
