// Handlers whose behaviour comes with later work; each is replaced as it is built.
#include "TMainForm.h"

void TMainForm::controlTick() {}
void TMainForm::refreshIndication() {}
void TMainForm::superviseTest() {}
void TMainForm::recordFrame() {}
void TMainForm::autoScale() {}
void TMainForm::btFTClick() {}
void TMainForm::btETClick() {}
void TMainForm::btFEClick() {}
void TMainForm::Button2Click() {}
void TMainForm::Button3Click() {}
void TMainForm::chrtSignTracesMouseMove(int, int) {}
void TMainForm::chrtSignTracesMouseWheelUp() {}
void TMainForm::chrtSignTracesMouseWheelDown() {}
void TMainForm::GroupBox3MouseMove() {}
void TMainForm::btLoadFromFileClick() {}
void TMainForm::btSaveToFileClick() {}
void TMainForm::btPrintFileClick() {}
void TMainForm::btClearClick() {}
void TMainForm::btToExelClick() {}
void TMainForm::btEMClick() {}
void TMainForm::btPUMPClick() {}
void TMainForm::btPlayClick() {}
void TMainForm::btStopClick() {}
void TMainForm::btBackClick() {}
void TMainForm::btUpClick() {}
void TMainForm::btDownClick() {}
void TMainForm::btPLUSClick() {}
void TMainForm::btMINUSClick() {}
void TMainForm::bt10XClick() {}
void TMainForm::bt1XClick() {}
void TMainForm::bt01XClick() {}
void TMainForm::btFREEhandClick() {}
void TMainForm::btLoopFClick() {}
void TMainForm::btLoopLClick() {}
void TMainForm::cbSelParChange() {}
void TMainForm::btFREEnewClick() {}
void TMainForm::btFREEclearClick() {}
void TMainForm::pcModeChanging(bool&) {}
void TMainForm::edAUTOSTOPKeyPress(TEdit*, QChar&) {}
void TMainForm::edFreeSimpleSetSpeedKeyPress(TEdit*, QChar&) {}
void TMainForm::FormKeyDown(int) {}
bool TMainForm::keyboardHook(int, bool) { return false; }
void TMainForm::menuBaseOpenClick() {}
void TMainForm::menuExitClick() { close(); }
void TMainForm::menuConfigClick() {}
void TMainForm::menuControlClick() {}
void TMainForm::menuHelpClick() {}
void TMainForm::menuAboutClick() {}
void TMainForm::keyPressEvent(QKeyEvent* e) { QMainWindow::keyPressEvent(e); }
bool TMainForm::eventFilter(QObject* w, QEvent* e) { return QMainWindow::eventFilter(w, e); }
