// Menu items whose windows come with later work.
#include "TMainForm.h"
#include "TnoteForm.h"

void TMainForm::pcModeChanging(bool&) {}
void TMainForm::menuBaseOpenClick() {
  if (!noteForm) return;
  noteForm->setVisible(!noteForm->isVisible());
}
void TMainForm::menuExitClick() { close(); }
void TMainForm::menuConfigClick() {}
void TMainForm::menuControlClick() {}
void TMainForm::menuHelpClick() {}
void TMainForm::menuAboutClick() {}
