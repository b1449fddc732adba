// The plot views: view buttons, autoscale, "X+", the wheel zoom, the cursor readout and
// "очистить". User-interface thread only.
#include <QCursor>
#include <QGuiApplication>

#include "TMainForm.h"
#include "chart/TChart.h"
#include "config/Settings.h"
#include "control/Entries.h"
#include "results/AxisRules.h"

namespace {

void setViewTitles(TChart* chart, AxisRules::View view) {
  switch (view) {
    case AxisRules::View::ForceTime:
      chart->setTitle(TChart::Left, QStringLiteral("Нагрузка, кН"));
      chart->setTitle(TChart::Bottom, QStringLiteral("Время, с"));
      break;
    case AxisRules::View::DeformTime:
      chart->setTitle(TChart::Left, QStringLiteral("Деформация, мм"));
      chart->setTitle(TChart::Bottom, QStringLiteral("Время, с"));
      break;
    case AxisRules::View::ForceDeform:
      chart->setTitle(TChart::Left, QStringLiteral("Нагрузка, кН"));
      chart->setTitle(TChart::Bottom, QStringLiteral("Деформация, мм"));
      break;
  }
}

// The "screen" cursor: a cross-hair over the plot, the arrow elsewhere.
bool screenCursorIsArrow() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c == nullptr || c->shape() == Qt::ArrowCursor;
}

void setScreenCursor(Qt::CursorShape shape) {
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  if (shape != Qt::ArrowCursor) QGuiApplication::setOverrideCursor(QCursor(shape));
}

}  // namespace

void TMainForm::setForceDeformAxes(double leftMax, double leftIncrement, double bottomMax, double bottomIncrement) {
  chrtSignTraces->setMinMax(TChart::Left, 0, leftMax);
  chrtSignTraces->setIncrement(TChart::Left, leftIncrement);
  chrtSignTraces->setMinMax(TChart::Bottom, 0, bottomMax);
  chrtSignTraces->setIncrement(TChart::Bottom, bottomIncrement);
  setViewTitles(chrtSignTraces, AxisRules::View::ForceDeform);
}

void TMainForm::autoScale() {
  struct Item {
    TPointSeries* series;
    AxisRules::View view;
  };
  for (const Item& it : {Item{srsFT, AxisRules::View::ForceTime}, Item{srsLT, AxisRules::View::DeformTime},
                         Item{srsRed, AxisRules::View::ForceDeform}}) {
    if (!it.series->isVisible()) continue;
    const AxisRules::ViewScale s = AxisRules::autoScale(it.view, it.series->maxX(), it.series->maxY());
    chrtSignTraces->setMinMax(TChart::Left, s.left.minimum, s.left.maximum);
    chrtSignTraces->setIncrement(TChart::Left, s.left.increment);
    chrtSignTraces->setMinMax(TChart::Bottom, s.bottom.minimum, s.bottom.maximum);
    chrtSignTraces->setIncrement(TChart::Bottom, s.bottom.increment);
  }
  chrtSignTraces->refresh();
}

void TMainForm::showOnlySeries(TPointSeries* shown) {
  for (TPointSeries* s : {srsRed, srsFT, srsLT}) s->setVisible(s == shown);
}

void TMainForm::btFTClick() {
  showOnlySeries(srsFT);
  setViewTitles(chrtSignTraces, AxisRules::View::ForceTime);
  chrtSignTraces->undoZoom();
  autoScale();
}

void TMainForm::btETClick() {
  showOnlySeries(srsLT);
  setViewTitles(chrtSignTraces, AxisRules::View::DeformTime);
  chrtSignTraces->undoZoom();
  autoScale();
}

void TMainForm::btFEClick() {
  showOnlySeries(srsRed);
  setViewTitles(chrtSignTraces, AxisRules::View::ForceDeform);
  chrtSignTraces->undoZoom();
  autoScale();
}

void TMainForm::Button3Click() { autoScale(); }

void TMainForm::Button2Click() {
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
  for (TPointSeries* s : {srsRed, srsFT, srsLT})
    if (s->isVisible()) {
      shown = s;
      break;
    }
  if (!shown) return;
  const double vx = shown->xScreenToValue(x);
  const double vy = shown->yScreenToValue(y);
  const bool inside = vx >= chrtSignTraces->minimum(TChart::Bottom) && vx <= chrtSignTraces->maximum(TChart::Bottom) &&
                      vy >= chrtSignTraces->minimum(TChart::Left) && vy <= chrtSignTraces->maximum(TChart::Left);
  if (!inside) {
    chrtSignTraces->setCursor(Qt::ArrowCursor);
    setScreenCursor(Qt::ArrowCursor);
    return;
  }
  chrtSignTraces->setCursor(Qt::CrossCursor);
  setScreenCursor(Qt::CrossCursor);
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
  if (screenCursorIsArrow()) return;
  setScreenCursor(Qt::ArrowCursor);
}

void TMainForm::btClearClick() {
  if (controller_->runButton() == RunButton::Start || controller_->testFinished()) return;
  for (TPointSeries* s : {srsRed, srsFT, srsLT}) {
    s->setVisible(true);
    s->clear();
  }
  showOnlySeries(srsRed);
  setForceDeformAxes(Settings.ForceScale / 10, 5, 0.5, 0.02);
  chrtSignTraces->refresh();
  btFEClick();
}
