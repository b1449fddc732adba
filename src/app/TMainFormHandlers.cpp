// The operator's side of a test as the window takes it: the set-up page, the run panel,
// the emergency button, the pump, manual control, the keyboard, and the menu items. The
// rules are the test controller's; these handlers hand the action over and show what
// changed.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "TMainForm.h"
#include "app/TnoteForm.h"
#include "chart/TChart.h"
#include "control/KeyFilters.h"
#include "platform/ui/Dialogs.h"

// ---------------------------------------------------------------------------
// The set-up page

SetupEntries TMainForm::setupEntries() const {
  SetupEntries e;
  e.quantityIndex = cbSelPar->currentIndex();
  e.loadTarget = edFreeSimpleSetForce->text();
  e.loadSpeed = edFreeSimpleSetSpeed->text();
  e.loadHoldMinutes = edFreeSimpleTime->text();
  e.cycleLower = edFreeCycleSetForceMin->text();
  e.cycleUpper = edFreeCycleSetForceMax->text();
  e.cycleSpeed = edFreeCycleSetSpeed->text();
  e.cycleCount = edFreeCycleCount->text();
  e.specimenArea = edFREEsize->text();
  return e;
}

SpecimenTexts TMainForm::specimenTexts() const {
  return {edSize->text(), edFREEmarka->text(), edSeria->text(), edFREEsize->text()};
}

LimitEntries TMainForm::limitEntries() const { return {edAUTOSTOP->text(), edAUTOSTOPLen->text()}; }

void TMainForm::btFREEnewClick() {
  const AcceptResult r = controller_->acceptSetup(setupEntries());
  if (r.warning.isEmpty()) return;
  // A refused set-up: the error sound, then the warning.
  platform::beep(platform::Beep::Error);
  showWarning(r.warning);
}

void TMainForm::btFREEclearClick() { controller_->resetSetup(); }

void TMainForm::btFREEsimpleClick() { controller_->clickProgram(Program::LoadTo); }
void TMainForm::btFREEcycleClick() { controller_->clickProgram(Program::Cycle); }
void TMainForm::btFREEhandClick() { controller_->clickProgram(Program::Manual); }

void TMainForm::setupBegun() {
  srsRed->clear();
  srsRed->setVisible(true);
  for (TPointSeries* s : {srsFT, srsLT}) {
    s->clear();
    s->setVisible(false);
  }
}

void TMainForm::setupLocked() {
  dropRecovery();  // a new test is accepted: the last one's recovery file goes
  btFREEnew->setEnabled(false);
  btFREEclear->setEnabled(true);
  btPrintFile->setEnabled(false);
  for (QWidget* w : {static_cast<QWidget*>(btFREEsimple), static_cast<QWidget*>(btFREEcycle),
                     static_cast<QWidget*>(btFREEhand), panelFreeSimple, panelFreeCycle})
    w->setEnabled(false);
}

void TMainForm::setupUnlocked() {
  dropRecovery();
  btFREEnew->setEnabled(true);
  btFREEclear->setEnabled(false);
  btPrintFile->setEnabled(false);
  tabFree->setEnabled(true);
  for (QWidget* w : {static_cast<QWidget*>(btFREEsimple), static_cast<QWidget*>(btFREEcycle),
                     static_cast<QWidget*>(btFREEhand), panelFreeSimple, panelFreeCycle})
    w->setEnabled(true);
}

void TMainForm::panelsSetUp(Program chosen) {
  auto enablePanel = [](QWidget* panel, std::initializer_list<TEdit*> edits, bool on) {
    panel->setEnabled(on);
    for (TEdit* e : edits) {
      e->setEnabled(on);
      e->setColor(on ? colors::white : colors::grey);
    }
  };
  enablePanel(panelFreeSimple, {edFreeSimpleSetForce, edFreeSimpleSetSpeed, edFreeSimpleTime},
              chosen == Program::LoadTo);
  enablePanel(
      panelFreeCycle,
      {edFreeCycleSetForceMin, edFreeCycleSetForceMax, edFreeCycleSetSpeed, edFreeCycleCount, edFreeCyclePauseTime},
      chosen == Program::Cycle);
  const bool manual = chosen == Program::Manual;
  panelHandControl->setEnabled(manual);
  btLoopF->setEnabled(manual);
  btLoopL->setEnabled(manual);
}

void TMainForm::limitTextsChanged(std::optional<int> force, std::optional<int> deform) {
  if (force) edAUTOSTOP->setText(QString::number(*force));
  if (deform) edAUTOSTOPLen->setText(QString::number(*deform));
}

void TMainForm::cbSelParChange() {
  if (cbSelPar->currentIndex() == 0) {
    lbSimpleForceUnit->setText(QStringLiteral("кН"));
    edFreeSimpleSetForce->setText(QStringLiteral("100"));
    lbSimpleSpeedUnit->setText(QStringLiteral("кН/c"));
    edFreeSimpleSetSpeed->setText(QStringLiteral("5"));
  } else if (cbSelPar->currentIndex() == 1) {
    lbSimpleForceUnit->setText(QStringLiteral("мм"));
    edFreeSimpleSetForce->setText(QStringLiteral("20"));
    lbSimpleSpeedUnit->setText(QStringLiteral("мм/c"));
    edFreeSimpleSetSpeed->setText(QStringLiteral("0.5"));
  }
}

// ---------------------------------------------------------------------------
// The run panel, the emergency button, the pump

void TMainForm::btPlayClick() { controller_->clickStart(limitEntries()); }
void TMainForm::btStopClick() { controller_->clickStop(); }
void TMainForm::btBackClick() { controller_->clickReturn(); }
void TMainForm::btEMClick() { controller_->clickEmergency(); }
void TMainForm::btPUMPClick() { controller_->clickPump(); }

// ---------------------------------------------------------------------------
// Manual control

void TMainForm::btUpClick() { controller_->clickUp(); }
void TMainForm::btDownClick() { controller_->clickDown(); }
void TMainForm::btPLUSClick() { controller_->clickPlus(); }
void TMainForm::btMINUSClick() { controller_->clickMinus(); }
void TMainForm::bt10XClick() { controller_->clickMultiplier(Multiplier::X10); }
void TMainForm::bt1XClick() { controller_->clickMultiplier(Multiplier::X1); }
void TMainForm::bt01XClick() { controller_->clickMultiplier(Multiplier::X01); }
void TMainForm::btLoopFClick() { controller_->clickFeedback(Feedback::Force); }
void TMainForm::btLoopLClick() { controller_->clickFeedback(Feedback::Displacement); }

void TMainForm::edAUTOSTOPKeyPress(TEdit* sender, QChar& key) { key = integerKeyFilter(sender->text(), key); }

void TMainForm::edFreeSimpleSetSpeedKeyPress(TEdit* sender, QChar& key) { key = speedKeyFilter(sender->text(), key); }

// ---------------------------------------------------------------------------
// The keyboard

void TMainForm::FormKeyDown(int key) {
  if (key == Qt::Key_Insert && controller_->journalFixingAllowed() && noteForm_) noteForm_->btLockClick();
}

bool TMainForm::keyboardHook(int key, bool autoRepeat) { return controller_->key(key, autoRepeat, limitEntries()); }

void TMainForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Enter presses the button that has the focus ("Auto XY", "Открыть", ...); with no
    // button focused "Принять", the window's default button, takes it.
    auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
    if (focused && focused->isEnabled() && focused->isVisible()) {
      focused->click();
      return;
    }
    if (btFREEnew->isEnabled() && btFREEnew->isVisible()) {
      btFREEnew->click();
      return;
    }
  }
  QMainWindow::keyPressEvent(e);
}

bool TMainForm::keysAreOurs(QObject* receiver) const {
  // A dialog or a message box gets all its keys: the press is driven by keys only while
  // the key goes to the main window or the journal and no modal window is open.
  if (QApplication::activeModalWidget()) return false;
  auto* w = qobject_cast<QWidget*>(receiver);
  if (!w) return false;
  const QWidget* window = w->window();
  return window == this || (noteForm_ && window == noteForm_);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove && watched != static_cast<QObject*>(chrtSignTraces)) {
    guarded([this] { GroupBox3MouseMove(); });
    return QMainWindow::eventFilter(watched, event);
  }
  if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
  auto* ke = static_cast<QKeyEvent*>(event);
  // A key event travels up the parents when nobody takes it; look at it once.
  auto* receiver = qobject_cast<QWidget*>(watched);
  if (ke == lastKeyEvent_ && ke->timestamp() == lastKeyTimestamp_ && receiver && lastKeyReceiver_ &&
      receiver->isAncestorOf(lastKeyReceiver_))
    return false;
  lastKeyEvent_ = ke;
  lastKeyTimestamp_ = ke->timestamp();
  lastKeyReceiver_ = receiver;
  if (!keysAreOurs(watched)) return false;
  bool consumed = false;
  guarded([&] { consumed = keyboardHook(ke->key(), ke->isAutoRepeat()); });
  if (consumed) return true;
  if (receiver && receiver->window() == this) guarded([&] { FormKeyDown(ke->key()); });
  return false;
}
