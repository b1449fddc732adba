// What the operator sees of the live state and of the tick: readouts, stress, lamps and
// captions, the button pictures, the blinking warning lamp, the status bar, the hold
// countdown, and the plot as the recording starts, grows and is ranged.
#include <QDateTime>
#include <QLabel>
#include <QPushButton>

#include "TMainForm.h"
#include "chart/RecordPlot.h"
#include "chart/TChart.h"
#include "config/Settings.h"
#include "control/Entries.h"
#include "link/PressConnection.h"
#include "results/AxisRules.h"

namespace {
constexpr uint8_t kRunning = 0x01, kInitial = 0x02, kStopped = 0x04, kRegLimit = 0x10;

void lamp(TShape* s, bool on) { s->setBrushColor(on ? colors::lime : colors::silver); }
void lamp(TStaticText* s, bool on) { s->setBackground(on ? colors::lime : colors::silver); }
}  // namespace

// Inside the link's hand-over: the measurement is in the live state.
void TMainForm::onMeasured() {
  const TMeasurementState& meas = connection_->measurement();
  const double t = meas.elapsedMs * 0.001;  // before the start of recording may reset it
  const bool linearOn = Settings.ForceLinEnable;
  if (lbLinEN->isHidden() == linearOn) lbLinEN->setVisible(linearOn);
  controller_->measurement();
  refreshIndication(t);
}

void TMainForm::controlTick() {
  const double t = connection_->measurement().elapsedMs * 0.001;
  const int tickNumber = controller_->tick(connection_->watchdog() != 0);
  const TestController& c = *controller_;

  // Pictures follow the pressed state of the run and direction buttons.
  const bool down[5] = {c.runButton() == RunButton::Start, c.runButton() == RunButton::Stop,
                        c.runButton() == RunButton::Return, c.direction() == Direction::Up,
                        c.direction() == Direction::Down};
  TSpeedButton* const buttons[5] = {btPlay, btStop, btBack, btUp, btDown};
  for (int i = 0; i < 5; ++i) {
    if (down[i] != pictureDown_[i]) buttons[i]->setIcon(pictures[2 * i + (down[i] ? 1 : 0)]);
    pictureDown_[i] = down[i];
  }

  // The warning lamp blinks twice a second while the force is above 80 % of its limit.
  if (tickNumber == 5 || tickNumber == 10) {
    if (c.forceWarning())
      ForceWrn->setBrushColor(ForceWrn->brushColor() == colors::red ? colors::silver : colors::red);
    else if (ForceWrn->brushColor() != colors::lime)
      ForceWrn->setBrushColor(colors::lime);
  }
  if (tickNumber == 10)
    setStatusText(4, QDateTime::currentDateTime().toString(QStringLiteral(" dd/MM/yyyy            hh:mm:ss")));

  // The status bar.
  setStatusText(3, formatC(" Время исп.  %02u сек.", unsigned(c.testSeconds())));
  setStatusText(1, formatC("Машина: %s / Шкала= %4u кН", Settings.MachineName.toUtf8().constData(),
                           unsigned(uint16_t(Settings.ForceScale))));
  if (connection_->watchdog() != 0) {
    setStatusText(2, formatC("СВЯЗЬ-ОК  ( I/O count: %06ld )", long(connection_->ioCount())));
  } else if (c.tickCount() == 5) {
    setStatusText(2, QStringLiteral("       НЕТ СВЯЗИ !!!    "));
  } else if (c.tickCount() == 9) {
    setStatusText(2, QString());
  }
  refreshPortStatus();

  refreshIndication(t);
  showState();
}

void TMainForm::holdShown(std::optional<int> secondsLeft) {
  if (secondsLeft) {
    lbSimpleTime->setText(formatC("%02u сек осталось", unsigned(*secondsLeft)));
    lbSimpleTime->show();
  } else {
    lbSimpleTime->hide();
  }
}

void TMainForm::refreshIndication(double t) {
  const TMeasurementState& meas = connection_->measurement();
  const TestController& c = *controller_;

  // Readouts.
  stFORCE->setText(forceReadout(meas.forceMean20, Settings.ForceScale));
  stLEN->setText(formatC(" %7.3f", meas.positionMean20));
  stDIS->setText(formatC(" %7.3f", meas.deformationMean20));
  stSPEEDf->setText(formatC(" %7.2f", meas.forceRate));
  stSPEEDl->setText(formatC(" %7.2f", meas.positionSpeed));
  stSPEEDe->setText(formatC(" %7.2f", meas.deformationSpeed));

  // Stress: force in N over the specimen's area in mm².
  if (c.testRunning() && c.specimenArea() != 0)
    stCurrR->setText(formatC(" %7.1f", meas.forceMean20 * 1000.0 / c.specimenArea()));
  else
    stCurrR->setText(QStringLiteral("0"));
  showStressRate(meas.forceRate);

  // Without a link the last values are no longer true: the readouts turn grey and the
  // controller's own lamps go out, until the next good reply.
  const bool stale = connection_->watchdog() == 0;
  if (int(stale) != shownStale_) {
    shownStale_ = int(stale);
    for (TStaticText* r : {stFORCE, stSPEEDf, stLEN, stSPEEDl, stDIS, stSPEEDe})
      r->setFontColor(stale ? colors::grey : colors::yellow);
  }
  const uint8_t status1 = stale ? 0 : meas.status1, status2 = stale ? 0 : meas.status2;
  const uint8_t status4 = stale ? 0 : meas.status4;

  // Lamps.
  const bool initial = meas.status1 & kInitial;
  lamp(ledBack, status1 & kInitial);
  lamp(ledStop, status1 & kStopped);
  lamp(ledRun, status1 & kRunning);
  lamp(stLimit, status1 & kRegLimit);
  lamp(stBreak, (status2 & 0x01) || c.specimenBroken());
  lamp(stDone, status4 & 0x01);
  lamp(stZeroState, status1 & kInitial);
  lamp(stEndTest, c.testFinished());

  // The axes follow the test while it records.
  if (c.recording() && c.testRunning() && !initial) {
    struct Item {
      TPointSeries* series;
      AxisRules::View view;
    };
    const AxisRules::RangingInput in{meas.forceMean5, meas.forceMean20, meas.deformationMean5, t};
    for (const Item& it : {Item{srsRed, AxisRules::View::ForceDeform}, Item{srsFT, AxisRules::View::ForceTime},
                           Item{srsLT, AxisRules::View::DeformTime}}) {
      if (!it.series->isVisible()) continue;
      AxisRules::ViewTops cur;
      cur.left = {chrtSignTraces->maximum(TChart::Left), chrtSignTraces->increment(TChart::Left)};
      cur.bottom = {chrtSignTraces->maximum(TChart::Bottom), chrtSignTraces->increment(TChart::Bottom)};
      const AxisRules::ViewTops next = AxisRules::rangeWhileRecording(it.view, cur, in);
      if (next.left.maximum != cur.left.maximum) chrtSignTraces->setMaximum(TChart::Left, next.left.maximum);
      if (next.left.increment != cur.left.increment) chrtSignTraces->setIncrement(TChart::Left, next.left.increment);
      if (next.bottom.maximum != cur.bottom.maximum) chrtSignTraces->setMaximum(TChart::Bottom, next.bottom.maximum);
      if (next.bottom.increment != cur.bottom.increment)
        chrtSignTraces->setIncrement(TChart::Bottom, next.bottom.increment);
    }
  }
}

// ---------------------------------------------------------------------------
// The plot as the controller's rules reset and fill it

void TMainForm::resetPlotViews() {
  RecordPlot::resetViews({srsRed, srsFT, srsLT});
  btFE->setDownState(true);
}

void TMainForm::plotReset(PlotReset kind) {
  clearStrength();
  resetPlotViews();
  chrtSignTraces->setLegendVisible(true);
  if (kind == PlotReset::ForStart)
    setForceDeformAxes(Settings.ForceScale / 10, Settings.ForceScale / 100, 1, 0.2);
  else
    setForceDeformAxes(Settings.ForceScale / 10, 5, 0.5, 0.05);
  chrtSignTraces->refresh();
}

void TMainForm::recordingStarted() {
  resetPlotViews();
  srsRed->add(0, 0, QString(), colors::red);
  srsFT->add(0, 0, QString(), colors::blue);
  srsLT->add(0, 0, QString(), colors::darkGreen);
  chrtSignTraces->setLegendVisible(true);
  setForceDeformAxes(Settings.ForceScale / 10, Settings.ForceScale / 100, 1, 0.2);
  chrtSignTraces->undoZoom();
  chrtSignTraces->refresh();
  clearStrength();
  recordedProgram_ = controller_->programText();
  beginRecovery();
}

void TMainForm::sampleCommitted(double deformation, double force, double seconds) {
  srsRed->add(deformation, force, QString(), colors::red);
  srsFT->add(seconds, force, QString(), colors::blue);
  srsLT->add(seconds, deformation, QString(), colors::darkGreen);
  const TTestRecord& r = controller_->record();
  stFMAX->setText(formatC("%7.3f", r.forceMax));
  stDMAX->setText(formatC("%6.2f", r.deformAtMax));
  appendRecovery();
}
