// The control tick, about every 100 ms: button pictures, the set-up interlocks, the
// automatic stops by force and by deformation, the warning lamp, the test and hold
// seconds and the status bar. User-interface thread, called by the tick timer.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QTabWidget>

#include "Entries.h"
#include "Settings.h"
#include "TMainForm.h"

namespace {

void enablePanel(QWidget* panel, const QList<TEdit*>& edits, bool on) {
  panel->setEnabled(on);
  for (TEdit* e : edits) {
    e->setEnabled(on);
    e->setColor(on ? colors::white : colors::grey);
  }
}

}  // namespace

void TMainForm::applyAutoStop(double value, int16_t limit, TEdit* edit, const QColor& emergencyColour) {
  // At 95 % of the limit the press is stopped, but not while it is sent back: that
  // would keep a loaded press from ever unloading. At 110 % the emergency button.
  if (value >= 0.95 * limit && !btDown->down() && !btBack->down()) {
    btStop->setDownState(true);  // directly: the click handler does not run
    sendControl = true;
    edit->setColor(colors::yellow);
  } else {
    edit->setColor(colors::white);
  }
  if (value >= 1.1 * limit) {
    btEMClick();
    edit->setColor(emergencyColour);
  }
}

void TMainForm::controlTick() {
  // 1.
  ++tickCount;

  // 2. Pictures follow the pressed state; the state is remembered for the click handlers.
  struct Pic {
    TSpeedButton* button;
    int picture;
    bool* wasDown;
  };
  for (const Pic& p : {Pic{btPlay, 0, &playWasDown}, Pic{btStop, 2, &stopWasDown}, Pic{btBack, 4, &backWasDown},
                       Pic{btUp, 6, &upWasDown}, Pic{btDown, 8, &downWasDown}}) {
    const bool down = p.button->down();
    if (down && !*p.wasDown) p.button->setIcon(pictures[p.picture + 1]);
    if (!down && *p.wasDown) p.button->setIcon(pictures[p.picture]);
    *p.wasDown = down;
  }

  // 3. Interlocks: the test program can only be set up at the initial position.
  const QList<TEdit*> simpleEdits{edFreeSimpleSetForce, edFreeSimpleSetSpeed, edFreeSimpleTime};
  const QList<TEdit*> cycleEdits{edFreeCycleSetForceMin, edFreeCycleSetForceMax, edFreeCycleSetSpeed, edFreeCycleCount,
                                 edFreeCyclePauseTime};
  if (btBack->down()) {
    pcMode->setEnabled(true);
    if (!edAUTOSTOP->isEnabled()) edAUTOSTOP->setEnabled(true);
    // A program button pressed that differs from the remembered program: its panels.
    auto setUp = [&](bool simple, bool cycle, bool manual, const QString& unit) {
      enablePanel(panelFreeSimple, simpleEdits, simple);
      enablePanel(panelFreeCycle, cycleEdits, cycle);
      panelHandControl->setEnabled(manual);
      btLoopF->setEnabled(manual);
      btLoopL->setEnabled(manual);
      btUp->group()->setAllowAllUp(!manual);
      if (manual) {
        btDown->setDownState(true);
        // The pressed direction button and the sign of the speed must agree: down.
        directionUp = false;
      } else {
        btUp->setDownState(false);
        btDown->setDownState(false);
      }
      lbHandSpeedUnit->setText(unit);
    };
    if (btFREEsimple->down() && !progLoad)
      setUp(true, false, false, loadQuantity == 1 ? QStringLiteral("V, кН/с") : QStringLiteral("V, мм/с"));
    else if (btFREEcycle->down() && !progCycle)
      setUp(false, true, false, QStringLiteral("V, кН/с"));
    else if (btFREEhand->down() && !progManual)
      setUp(false, false, true, QStringLiteral("V, мм/с"));
    if (!TestRunning) {
      progLoad = btFREEsimple->down();
      progCycle = btFREEcycle->down();
      progManual = btFREEhand->down();
    }
    if (progManual && !TestRunning) {
      if (btLoopF->down()) lbHandSpeedUnit->setText(QStringLiteral("V, кН/с"));
      if (btLoopL->down()) lbHandSpeedUnit->setText(QStringLiteral("V, мм/с"));
    }
  } else {
    pcMode->setEnabled(false);
  }

  // 4. Force warning and the automatic stop by force.
  const double force = meas.forceMean20;
  forceWarning = force >= 0.8 * forceStopLimit;
  applyAutoStop(force, forceStopLimit, edAUTOSTOP, colors::red);

  // 5. Automatic stop by deformation.
  if (cbAutoStopLenEn->isChecked()) applyAutoStop(meas.deformationMean20, deformStopLimit, edAUTOSTOPLen, colors::yellow);

  // 6. The warning lamp blinks twice a second while the force is above 80 % of its limit.
  if (tickCount == 5 || tickCount == 10) {
    if (forceWarning)
      ForceWrn->setBrushColor(ForceWrn->brushColor() == colors::red ? colors::silver : colors::red);
    else if (ForceWrn->brushColor() != colors::lime)
      ForceWrn->setBrushColor(colors::lime);
  }

  // 7. Once a second.
  if (tickCount == 10) {
    meas.frameTime = QDateTime::currentDateTime();
    setStatusText(4, meas.frameTime.toString(QStringLiteral(" dd/MM/yyyy            hh:mm:ss")));
    tickCount = 0;
    if (TestRunning && playWasDown && force > 2) ++testSeconds;
    if (holdStarted && holdRemaining != 0) {
      --holdRemaining;
      lbSimpleTime->setText(formatC("%02u сек осталось", unsigned(holdRemaining)));
      lbSimpleTime->show();
    } else {
      lbSimpleTime->hide();
    }
  }

  // 8. Status bar.
  setStatusText(3, formatC(" Время исп.  %02u сек.", unsigned(testSeconds)));
  setStatusText(1, formatC("Машина: %s / Шкала= %4u кН", Settings.MachineName.toUtf8().constData(),
                           unsigned(uint16_t(Settings.ForceScale))));
  if (linkWatchdog != 0) {
    setStatusText(2, formatC("СВЯЗЬ-ОК  ( I/O count: %06ld )", long(ioCount)));
  } else if (tickCount == 5) {
    setStatusText(2, QStringLiteral("       НЕТ СВЯЗИ !!!    "));
  } else if (tickCount == 9) {
    setStatusText(2, QString());
  }
  refreshPortStatus();

  // 9.
  refreshIndication();
}
