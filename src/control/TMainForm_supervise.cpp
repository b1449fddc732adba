// The automatic part of the test programs, run on every decoded measurement once a
// program has been accepted: it acts as the operator would, by pressing buttons.
#include <QLabel>

#include "Entries.h"
#include "TMainForm.h"

namespace {
constexpr uint8_t kSpecimenBroken = 0x01;
}

void TMainForm::returnPress(bool broken, bool finished) {
  btBackClick();  // clears both flags first
  if (broken) specimenBroken = true;
  if (finished) testFinished = true;
}

void TMainForm::negateHandSpeed() {
  stHandSpeed->setText(formatC("%5.2f", -cTextToNumber(stHandSpeed->text())));
}

void TMainForm::superviseTest() {
  if (!TestRunning || testSeconds < 2) return;
  const double f5 = meas.forceMean5;
  const double fmax = record.forceMax;

  // The controller says the specimen broke: the test is over, the press goes back.
  if ((meas.status2 & kSpecimenBroken) && !btBack->down()) {
    returnPress(true, false);
    lbCycle->hide();
    return;
  }

  if (progLoad) {
    // The target is reached: hold (stop) or return; once the hold is over the press
    // returns whatever the force, so a specimen that creeps below the target during the
    // hold does not leave the press stopped under load for ever.
    auto targetSteps = [this](bool reached) {
      if (holdStarted && holdRemaining == 0) {
        if (!btBack->down()) returnPress(false, true);
        return;
      }
      if (!reached) return;
      if (holdRemaining != 0 && !holdStarted) {
        btStopClick();
        holdStarted = true;
      }
      if (holdRemaining == 0 && !btBack->down()) returnPress(false, true);
    };
    if (loadQuantity == 1) {
      if (fmax - f5 > 10 && meas.forceRate < 0 && btUp->down()) returnPress(true, false);
      targetSteps(targetValue <= 1.1 * f5);
    } else {
      // By displacement the press runs with btUp down: a force fallen by more than
      // 70 % of its peak while loading is a collapse.
      if (fmax - f5 > 0.7 * fmax && meas.forceRate < 0 && btUp->down()) returnPress(true, false);
      targetSteps(targetValue <= meas.deformationMean5);
    }
  }

  if (progManual) {
    if (btDown->down() && meas.forceCounts < 64) {  // unloaded: the manual test is over
      returnPress(false, true);
      lbCycle->hide();
      return;
    }
    if (fmax > 10 && btUp->down() && fmax - f5 > 10) {
      returnPress(true, false);
      lbCycle->hide();
      return;
    }
  }

  if (progCycle) {
    const double s = setSpeed;
    if (meas.forceCounts < 128 && meas.forceRate < 0 && btUp->down()) {  // the load is lost
      returnPress(true, false);
      lbCycle->hide();
      return;
    }
    if (f5 >= targetValue - 0.25 * s && directionUp) {  // upper force: unload
      btDown->setDownState(true);
      directionUp = false;
      negateHandSpeed();
      sendControl = true;
    }
    if (f5 <= cycleMinForce + s / 3 && !directionUp) {  // lower force: load again, one cycle done
      btUp->setDownState(true);
      directionUp = true;
      record.forceMax = 0;
      negateHandSpeed();
      sendControl = true;
      ++cyclesDone;
      if (cyclesDone == cycleCount) {
        returnPress(false, true);
        lbCycle->hide();
        return;
      }
    }
    lbCycle->show();
    lbOff->show();
    lbCycle->setText(QString::number(cycleCount - cyclesDone));
  }
}
