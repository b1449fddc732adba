// What the operator sees of the live state: readouts, stress, lamps and captions; the
// start and end of recording that follow the controller's run state; the ranging of the
// plot axes while a test records. Runs after every measurement and at the end of each tick.
#include <QLabel>

#include "AxisRules.h"
#include "Entries.h"
#include "Settings.h"
#include "System.h"
#include "TChart.h"
#include "TMainForm.h"

namespace {
constexpr uint8_t kRunning = 0x01, kInitial = 0x02, kStopped = 0x04, kRegLimit = 0x10;

void lamp(TShape* s, bool on) { s->setBrushColor(on ? colors::lime : colors::silver); }
void lamp(TStaticText* s, bool on) { s->setBackground(on ? colors::lime : colors::silver); }
}  // namespace

void TMainForm::resetPlotViews() {
  for (TPointSeries* s : {srsRed, srsFT, srsLT}) {
    s->setVisible(true);
    s->clear();
  }
  platform::processPendingEvents();
  srsRed->setTitle(QStringLiteral("График Нагрузка-Деформация"));
  srsFT->setTitle(QStringLiteral("График Нагрузка-Время"));
  srsLT->setTitle(QStringLiteral("График Деформация-Время"));
  showOnlySeries(srsRed);
  btFE->setDownState(true);
}

void TMainForm::refreshIndication() {
  const double t = meas.elapsedMs * 0.001;  // before the start of recording may reset it

  // 1. Readouts.
  stFORCE->setText(forceReadout(meas.forceMean20, Settings.ForceScale));
  stLEN->setText(formatC(" %7.3f", meas.positionMean20));
  stDIS->setText(formatC(" %7.3f", meas.deformationMean20));
  stSPEEDf->setText(formatC(" %7.2f", meas.forceRate));
  stSPEEDl->setText(formatC(" %7.2f", meas.positionSpeed));
  stSPEEDe->setText(formatC(" %7.2f", meas.deformationSpeed));

  // 2. Stress: force in N over the specimen's area in mm².
  if (TestRunning && specimenArea != 0)
    stCurrR->setText(formatC(" %7.1f", meas.forceMean20 * 1000.0 / specimenArea));
  else
    stCurrR->setText(QStringLiteral("0"));

  // 3. Lamps.
  const bool initial = meas.status1 & kInitial;
  const bool running = meas.status1 & kRunning;
  lamp(ledBack, initial);
  lamp(ledStop, meas.status1 & kStopped);
  lamp(ledRun, running);
  lamp(stLimit, meas.status1 & kRegLimit);
  lamp(stBreak, (meas.status2 & 0x01) || specimenBroken);
  lamp(stDone, meas.status4 & 0x01);
  lamp(stZeroState, initial);
  lamp(stEndTest, testFinished);

  // 4. At the initial position every test ends, and the next one takes a fresh contact.
  if (initial) {
    recording = false;
    meas.contactLatched = false;
  }

  // 5. The controller reports the press running: a new recording starts.
  if (running && !recording) {
    resetPlotViews();
    srsRed->add(0, 0, QString(), colors::red);
    srsFT->add(0, 0, QString(), colors::blue);
    srsLT->add(0, 0, QString(), colors::darkGreen);
    meas.elapsedMs = 0;
    chrtSignTraces->setLegendVisible(true);
    setForceDeformAxes(Settings.ForceScale / 10, Settings.ForceScale / 100, 1, 0.2);
    chrtSignTraces->undoZoom();
    chrtSignTraces->refresh();
    record.resetForRecording();
    recording = true;
    testFinished = false;
  }

  // 6. The axes follow the test while it records.
  if (recording && TestRunning && !initial) {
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
