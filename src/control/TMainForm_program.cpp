// The operator's side of a test: "Принять", "Сброс", the run buttons, the emergency
// button, the pump and the load-to quantity. Each change reaches the controller
// through sendControl. User-interface thread.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "Dialogs.h"
#include "Entries.h"
#include "Settings.h"
#include "System.h"
#include "TChart.h"
#include "TMainForm.h"

namespace {
int16_t toInt16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }
}  // namespace

void TMainForm::refuseSetup(const QString& text) {
  platform::beep(platform::Beep::Error);
  showWarning(text);
}

void TMainForm::btFREEnewClick() {
  // 1.-2.
  srsRed->clear();
  srsRed->setVisible(true);
  for (TPointSeries* s : {srsFT, srsLT}) {
    s->clear();
    s->setVisible(false);
  }
  holdStarted = false;
  testAccepted = true;
  const int forceScale = Settings.ForceScale, lengthScale = Settings.LengthScale;

  if (btFREEsimple->down()) {
    // 3. Load to a force or a displacement, hold, return.
    targetValue = toInt16(strToIntChecked(edFreeSimpleSetForce->text()));
    setSpeed = cTextToNumber(edFreeSimpleSetSpeed->text());
    holdRemaining = toInt16(strToIntChecked(edFreeSimpleTime->text()) * 60);
    if (holdRemaining == 0) holdRemaining = 2;
    loadQuantity = cbSelPar->currentIndex() == 0 ? 1 : 2;
    if (loadQuantity == 1) {
      if (!(forceScale / 100 <= targetValue && targetValue <= forceScale && 1 <= setSpeed &&
            setSpeed <= forceScale / 10)) {
        refuseSetup(QStringLiteral("Проверь параметры нагружения ! ( нагрузка/скорость ) "));
        return;
      }
      if (holdRemaining / 60 < 0 || holdRemaining / 60 > 5) {
        refuseSetup(QStringLiteral("Проверь параметры нагружения ! ( время выдержки 1...5 мин )"));
        return;
      }
      stHandSpeed->setText(formatC("%5.1f", setSpeed));
    } else {
      if (!(1 <= targetValue && targetValue <= lengthScale / 2 && 0.01 <= setSpeed && setSpeed <= 2.0)) {
        refuseSetup(QStringLiteral("Проверь параметры нагружения ! ( перемещение/скорость ) "));
        return;
      }
      if (holdRemaining / 60 < 0 || holdRemaining / 60 > 5) {
        refuseSetup(QStringLiteral("Проверь параметры нагружения ! ( время выдержки 0...5 мин )"));
        return;
      }
      stHandSpeed->setText(formatC("%5.2f", setSpeed));
    }
    progLoad = true;
    progCycle = progManual = false;
    btUp->setDownState(true);
    directionUp = true;
  } else if (btFREEcycle->down()) {
    // 4. Cycles between two forces.
    cycleMinForce = toInt16(strToIntChecked(edFreeCycleSetForceMin->text()));
    targetValue = toInt16(strToIntChecked(edFreeCycleSetForceMax->text()));
    setSpeed = strToIntChecked(edFreeCycleSetSpeed->text());
    cycleCount = toInt16(strToIntChecked(edFreeCycleCount->text()));
    if (!(forceScale / 100 <= cycleMinForce && targetValue <= forceScale && 1 <= setSpeed &&
          setSpeed <= forceScale / 10)) {
      refuseSetup(QStringLiteral("Проверь параметры нагружения !"));
      return;
    }
    if (cycleCount < 1 || cycleCount > 5) {
      refuseSetup(QStringLiteral("Ошибка: количество циклов ! ( 1...5 ) "));
      return;
    }
    stHandSpeed->setText(shortestReal(setSpeed));
    cyclesDone = 0;
    btUp->setDownState(true);
    btDown->setDownState(false);
    directionUp = true;
    progCycle = true;
    progLoad = progManual = false;
  } else if (btFREEhand->down()) {
    // 5. Manual control: no parameter to check.
    progManual = true;
    progLoad = progCycle = false;
  }

  // 6.-7.
  TestRunning = true;
  recording = true;
  sendControl = true;
  record.resetCommitPacing();
  btFREEnew->setEnabled(false);
  btFREEclear->setEnabled(true);
  btPrintFile->setEnabled(false);
  for (QWidget* w : {static_cast<QWidget*>(btFREEsimple), static_cast<QWidget*>(btFREEcycle),
                     static_cast<QWidget*>(btFREEhand), panelFreeSimple, panelFreeCycle})
    w->setEnabled(false);
  // 8.
  specimenArea = strToIntChecked(edFREEsize->text());
  if (specimenArea < 1) specimenArea = 0;
  // 9. Only the texts: "Старт" takes the limits from them.
  edAUTOSTOP->setText(QString::number(forceScale));
  edAUTOSTOPLen->setText(QString::number(lengthScale / 2));
}

void TMainForm::btFREEclearClick() {
  TestRunning = false;
  recording = false;
  btFREEnew->setEnabled(true);
  btFREEclear->setEnabled(false);
  btPrintFile->setEnabled(false);
  tabFree->setEnabled(true);
  btUp->setDownState(false);
  btDown->setDownState(false);
  stHandSpeed->setText(QStringLiteral("0"));
  handSpeedSteps = 0;
  for (QWidget* w : {static_cast<QWidget*>(btFREEsimple), static_cast<QWidget*>(btFREEcycle),
                     static_cast<QWidget*>(btFREEhand), panelFreeSimple, panelFreeCycle})
    w->setEnabled(true);
  resetPlotViews();
  chrtSignTraces->setLegendVisible(true);
  setForceDeformAxes(Settings.ForceScale / 10, 5, 0.5, 0.05);
  chrtSignTraces->refresh();
  record.sampleCount = 0;
  bt1XClick();
  specimenBroken = false;
  testFinished = false;
}

void TMainForm::btPlayClick() {
  if (playWasDown) return;  // already running
  edAUTOSTOP->setEnabled(false);
  edAUTOSTOPLen->setEnabled(false);
  if (testAccepted) {
    lbCycle->hide();
    if (!TestRunning) {  // the program was dropped: no start without a new acceptance
      btBack->setDownState(true);
      return;
    }
  }
  const int forceScale = Settings.ForceScale, lengthScale = Settings.LengthScale;
  int16_t forceLimit = 0, deformLimit = 0;
  try {
    forceLimit = toInt16(strToIntChecked(edAUTOSTOP->text()));
    deformLimit = toInt16(strToIntChecked(edAUTOSTOPLen->text()));
  } catch (const EConvertError&) {
    // A limit that is not a number: the press does not start. The run buttons go back
    // to where they were and the limits can be corrected, instead of a "Старт" shown
    // pressed for a press that was never told to run.
    if (stopWasDown) btStop->setDownState(true);
    if (backWasDown) btBack->setDownState(true);
    edAUTOSTOP->setEnabled(true);
    edAUTOSTOPLen->setEnabled(true);
    throw;
  }
  forceStopLimit = forceLimit;
  deformStopLimit = deformLimit;
  if (forceStopLimit > 1.2 * forceScale) {
    forceStopLimit = toInt16(int(1.1 * forceScale));
    edAUTOSTOP->setText(QString::number(forceStopLimit));
  }
  if (forceStopLimit <= 0.1 * forceScale) {
    forceStopLimit = toInt16(int(0.1 * forceScale));
    edAUTOSTOP->setText(QString::number(forceStopLimit));
  }
  if (deformStopLimit > lengthScale) {
    deformStopLimit = toInt16(lengthScale);
    edAUTOSTOPLen->setText(QString::number(deformStopLimit));
  }
  resetPlotViews();
  chrtSignTraces->setLegendVisible(true);
  setForceDeformAxes(forceScale / 10, forceScale / 100, 1, 0.2);
  chrtSignTraces->refresh();
  record.sampleCount = 0;
  testSeconds = 0;
  record.forceMax = 0;
  testFinished = false;
  meas.contactLatched = false;
  specimenBroken = false;
  // A repeated start of an accepted cycle test counts its cycles again.
  if (TestRunning && progCycle) cyclesDone = 0;
  sendControl = true;
}

void TMainForm::btStopClick() {
  if (testAccepted) {
    if (stopWasDown) return;
    btStop->setDownState(true);
    sendControl = true;
    return;
  }
  // Nothing accepted yet: the stop is refused and the button that was down stays down.
  if (playWasDown) btPlay->setDownState(true);
  if (backWasDown) btBack->setDownState(true);
}

void TMainForm::btBackClick() {
  if (backWasDown) return;
  btBack->setDownState(true);
  testFinished = false;
  specimenBroken = false;
  sendControl = true;
  // The contact stays latched while the press goes back: the unloading is still recorded
  // (until the initial position ends the recording) and a fresh latch here would restart
  // the test time and the deformation zero in the middle of the record. The initial
  // position and "Старт" clear it for the next test.
  lbCycle->hide();
  lbOff->hide();
  testSeconds = 0;
  edAUTOSTOP->setEnabled(true);
  edAUTOSTOPLen->setEnabled(true);
  if (testAccepted) btSaveToFile->setEnabled(true);
  edAUTOSTOP->setColor(colors::white);
  edAUTOSTOPLen->setColor(colors::white);
  holdStarted = false;
}

void TMainForm::btEMClick() {
  btPUMP->setDownState(false);
  btBack->setDownState(true);
  sendControl = true;
  TestRunning = false;
}

void TMainForm::btPUMPClick() { sendControl = true; }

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
