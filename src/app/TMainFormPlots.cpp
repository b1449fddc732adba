// The plot views: view buttons, autoscale, "X+", the wheel zoom, the cursor readout and
// "очистить". User-interface thread only.
#include <QCursor>
#include <QGuiApplication>

#include "TMainForm.h"
#include "chart/RecordPlot.h"
#include "chart/TChart.h"
#include "config/Settings.h"
#include "control/Entries.h"
#include "results/AxisRules.h"

namespace {

// The "screen" cursor: a cross-hair over the plot, the arrow elsewhere.
bool screenCursorIsArrow() {
  // The arrow counts as shown both when no override cursor is set and when the override is itself
  // the arrow.
  const QCursor* c = QGuiApplication::overrideCursor();
  return c == nullptr || c->shape() == Qt::ArrowCursor;
}

void setScreenCursor(Qt::CursorShape shape) {
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  if (shape != Qt::ArrowCursor) QGuiApplication::setOverrideCursor(QCursor(shape));
}

}  // namespace

void TMainForm::setForceDeformAxes(double leftMax, double leftIncrement, double bottomMax, double bottomIncrement) {
  RecordPlot::setForceDeformAxes(chrtSignTraces, leftMax, leftIncrement, bottomMax, bottomIncrement);
}

// Scaling takes all three series into account, hidden ones included, as RecordPlot decides.
void TMainForm::autoScale() { RecordPlot::autoScale(chrtSignTraces, {srsRed, srsFT, srsLT}); }

void TMainForm::showOnlySeries(TPointSeries* shown) { RecordPlot::showOnly({srsRed, srsFT, srsLT}, shown); }

// Each view button shows one series and retitles the axes. It undoes any wheel zoom first, so the
// autoscale starts from the whole plot and not the zoomed range.
void TMainForm::btFTClick() {
  showOnlySeries(srsFT);
  RecordPlot::setViewTitles(chrtSignTraces, AxisRules::View::ForceTime);
  chrtSignTraces->undoZoom();
  autoScale();
}

void TMainForm::btETClick() {
  showOnlySeries(srsLT);
  RecordPlot::setViewTitles(chrtSignTraces, AxisRules::View::DeformTime);
  chrtSignTraces->undoZoom();
  autoScale();
}

void TMainForm::btFEClick() {
  showOnlySeries(srsRed);
  RecordPlot::setViewTitles(chrtSignTraces, AxisRules::View::ForceDeform);
  chrtSignTraces->undoZoom();
  autoScale();
}

void TMainForm::Button3Click() { autoScale(); }

void TMainForm::Button2Click() {
  // The new bottom span comes from AxisRules::stretchX applied to the current span; the left axis
  // is left alone.
  const AxisRules::Span s =
      AxisRules::stretchX({chrtSignTraces->minimum(TChart::Bottom), chrtSignTraces->maximum(TChart::Bottom)});
  chrtSignTraces->setMinMax(TChart::Bottom, s.minimum, s.maximum);
  chrtSignTraces->refresh();
}

void TMainForm::chrtSignTracesMouseWheelUp() {
  chrtSignTraces->zoomPercent(AxisRules::kWheelUpPercent);
  chrtSignTraces->refresh();
}

void TMainForm::chrtSignTracesMouseWheelDown() {
  chrtSignTraces->zoomPercent(AxisRules::kWheelDownPercent);
  chrtSignTraces->refresh();
}

void TMainForm::chrtSignTracesMouseMove(int x, int y) {
  TPointSeries* shown = nullptr;
  // The readout uses the first visible series, taken in the order red, force-time,
  // deformation-time; its scales turn the pixel into values.
  for (TPointSeries* s : {srsRed, srsFT, srsLT})
    if (s->isVisible()) {
      shown = s;
      break;
    }
  if (!shown) return;
  const double vx = shown->xScreenToValue(x);
  const double vy = shown->yScreenToValue(y);
  // The point counts as inside only within both axes' current ranges, bounds included; outside
  // them the cursor reverts to the arrow.
  const bool inside = vx >= chrtSignTraces->minimum(TChart::Bottom) && vx <= chrtSignTraces->maximum(TChart::Bottom) &&
                      vy >= chrtSignTraces->minimum(TChart::Left) && vy <= chrtSignTraces->maximum(TChart::Left);
  if (!inside) {
    chrtSignTraces->setCursor(Qt::ArrowCursor);
    setScreenCursor(Qt::ArrowCursor);
    return;
  }
  chrtSignTraces->setCursor(Qt::CrossCursor);
  setScreenCursor(Qt::CrossCursor);
  // Decimals follow the view: three on X for force-deformation, three on Y for deformation-time,
  // one elsewhere.
  if (shown == srsRed) {
    stX->setText(formatC("X= %5.3f ", vx));
    stY->setText(formatC("Y= %5.1f ", vy));
  } else if (shown == srsFT) {
    stX->setText(formatC("X= %5.1f ", vx));
    stY->setText(formatC("Y= %5.1f ", vy));
  } else {
    stX->setText(formatC("X= %5.1f ", vx));
    stY->setText(formatC("Y= %5.3f ", vy));
  }
}

void TMainForm::GroupBox3MouseMove() {
  // This skips the cursor reset when the arrow already shows.
  if (screenCursorIsArrow()) return;
  setScreenCursor(Qt::ArrowCursor);
}

void TMainForm::btClearClick() {
  // Clearing is ignored while the run button reads Start or once the test has finished.
  if (controller_->runButton() == RunButton::Start || controller_->testFinished()) return;
  for (TPointSeries* s : {srsRed, srsFT, srsLT}) {
    s->setVisible(true);
    s->clear();
  }
  showOnlySeries(srsRed);
  // The left axis maximum is ForceScale/10; for example, a ForceScale of 1000 gives 100, with a
  // step of 5.
  setForceDeformAxes(Settings.ForceScale / 10, 5, 0.5, 0.02);
  chrtSignTraces->refresh();
  // This retitles the axes and autoscales for the force-deformation view.
  btFEClick();
}
