// Manual velocity control and the keyboard: direction, speed steps, multipliers, the
// feedback channel, the key filters of the numeric edits, the application-wide hook.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "Entries.h"
#include "KeyFilters.h"
#include "Settings.h"
#include "TChart.h"
#include "TMainForm.h"
#include "TnoteForm.h"

// Returns at once when the direction is already up, so a repeated press does not negate the hand
// speed a second time.
void TMainForm::btUpClick() {
  if (directionUp) return;
  directionUp = true;
  negateHandSpeed();
  btUp->setDownState(true);
  record.forceMax = 0;
  sendControl = true;
}

void TMainForm::btDownClick() {
  if (!directionUp) return;
  directionUp = false;
  negateHandSpeed();
  btDown->setDownState(true);
  record.forceMax = 0;
  sendControl = true;
}

// Steps are tenths of the speed unit: 25 steps show 2.50, or -2.50 while "Down" is pressed.
void TMainForm::writeHandSpeed() {
  double v = handSpeedSteps * 0.1;
  if (btDown->down()) v = -v;
  stHandSpeed->setText(formatC("%5.2f", v));
  sendControl = true;
}

void TMainForm::btPLUSClick() {
  if (!progManual) return;
  // Clamped at the feedback's maximum. With 95 steps, a step of 10 and a maximum of 100, the
  // result is 100, not 105.
  handSpeedSteps = int16_t(std::min<int>(handSpeedSteps + speedStep, handSpeedMaxSteps));
  writeHandSpeed();
}

void TMainForm::btMINUSClick() {
  if (!progManual) return;
  // Never drops below zero; the direction is carried by the Up and Down buttons, not by the sign
  // of the steps.
  handSpeedSteps = int16_t(std::max<int>(handSpeedSteps - speedStep, 0));
  writeHandSpeed();
}

void TMainForm::bt10XClick() {
  bt10X->setDownState(true);
  // The index matches the order that PageDown cycles through in keyboardHook.
  multiplierIndex = 0;
  speedStep = 100;
}

void TMainForm::bt1XClick() {
  bt1X->setDownState(true);
  multiplierIndex = 1;
  speedStep = 10;
}

void TMainForm::bt01XClick() {
  bt01X->setDownState(true);
  multiplierIndex = 2;
  speedStep = 1;
}

void TMainForm::selectFeedback(int16_t maxSteps) {
  handSpeedSteps = 0;
  handSpeedMaxSteps = maxSteps;
  multiplierIndex = 0;
  // This sets the index to 1 and the step to 10, so every change of feedback starts at the 1X
  // multiplier, whatever the line above set.
  bt1XClick();
  stHandSpeed->setText(QStringLiteral("0.0"));
  sendControl = true;
}

// The force loop allows as many steps as the force scale: 250 kN allows 25.0.
void TMainForm::btLoopFClick() { selectFeedback(Settings.ForceScale); }
void TMainForm::btLoopLClick() { selectFeedback(50); }
void TMainForm::btFREEhandClick() { btLoopFClick(); }

void TMainForm::edAUTOSTOPKeyPress(TEdit* sender, QChar& key) { key = integerKeyFilter(sender->text(), key); }

void TMainForm::edFreeSimpleSetSpeedKeyPress(TEdit* sender, QChar& key) {
  key = speedKeyFilter(sender->text(), key);
}

void TMainForm::FormKeyDown(int key) {
  // Insert reaches the note form only in free-hand mode with "Back" not pressed, and only when
  // that form exists.
  if (key == Qt::Key_Insert && btFREEhand->down() && !btBack->down() && noteForm) noteForm->btLockClick();
}

bool TMainForm::keyboardHook(int key, bool autoRepeat) {
  // Keys are left to the focused control unless an accepted test is in free-hand mode and not
  // going back.
  if (!(testAccepted && btFREEhand->down() && !btBack->down())) return false;
  switch (key) {
    case Qt::Key_Up:
      btUpClick();
      return true;
    case Qt::Key_Down:
      btDownClick();
      return true;
    case Qt::Key_Left:
      btMINUSClick();
      return true;
    case Qt::Key_Right:
      btPLUSClick();
      return true;
    case Qt::Key_PageDown:
      // 0, 1, 2 and back to 0, which is 10X, 1X and 0.1X in turn.
      multiplierIndex = int8_t((multiplierIndex + 1) % 3);
      if (multiplierIndex == 0) bt10XClick();
      if (multiplierIndex == 1) bt1XClick();
      if (multiplierIndex == 2) bt01XClick();
      return true;
    case Qt::Key_Space:
      // A held Space key must not toggle the press twenty times a second.
      if (autoRepeat) return true;
      // Space starts a stopped press. A running press is stopped. When both "Start" and "Stop" are
      // down it does nothing, but the key is still taken.
      if (!btPlay->down()) {
        btPlay->setDownState(true);  // as the operator's click, so the run mode is sent
        btPlayClick();
      } else if (!btStop->down()) {
        btStopClick();
      }
      return true;
    default:
      return false;
  }
}

void TMainForm::keyPressEvent(QKeyEvent* e) {
  // "Принять" is the window's default button: Enter that no control took presses it.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && btFREEnew->isEnabled() &&
      btFREEnew->isVisible()) {
    btFREEnew->click();
    return;
  }
  QMainWindow::keyPressEvent(e);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // Mouse moves over any widget but the chart go to the group-box handler, and the move still goes
  // on to its target.
  if (event->type() == QEvent::MouseMove && watched != static_cast<QObject*>(chrtSignTraces)) {
    guarded([this] { GroupBox3MouseMove(); });
    return QMainWindow::eventFilter(watched, event);
  }
  if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
  auto* ke = static_cast<QKeyEvent*>(event);
  // A key event travels up the parents when nobody takes it; look at it once.
  auto* receiver = qobject_cast<QWidget*>(watched);
  // The same event object with the same timestamp, seen at an ancestor of the last receiver, is
  // the same key press passing up to the parents. Returning false lets it pass on without acting
  // on it twice.
  if (ke == lastKeyEvent_ && ke->timestamp() == lastKeyTimestamp_ && receiver && lastKeyReceiver_ &&
      receiver->isAncestorOf(lastKeyReceiver_))
    return false;
  lastKeyEvent_ = ke;
  lastKeyTimestamp_ = ke->timestamp();
  lastKeyReceiver_ = receiver;
  bool consumed = false;
  guarded([&] { consumed = keyboardHook(ke->key(), ke->isAutoRepeat()); });
  if (consumed) return true;
  // Widgets of other windows, such as dialogs, get no form-level key handling.
  if (receiver && receiver->window() == this) guarded([&] { FormKeyDown(ke->key()); });
  return false;
}
