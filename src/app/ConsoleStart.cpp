/*
 * Builds the main window, registers it as MainForm, attaches its hidden journal window, shows it,
 * then opens the link.
 */
#include "app/ConsoleStart.h"

#include "TMainForm.h"
#include "app/TnoteForm.h"
#include "link/PressConnection.h"

TMainForm* createConsole() {
  auto* form = new TMainForm;
  MainForm = form;
  form->FormCreate();
  noteForm = new TnoteForm(form->controller(), form->connection().measurement(), form);
  form->setJournal(noteForm);
  form->show();
  // Runs after show(), so the recovery offer appears over a visible window.
  form->FormShow();
  return form;
}
