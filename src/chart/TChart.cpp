#include "chart/TChart.h"

#include <QPdfWriter>
#include <QPicture>
#include <QPrinter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kAnimationSteps = 5;
constexpr int kAnimationIntervalMs = 15;
// At most about twelve replots a second: a replot of 32767 points costs several ms.
constexpr qint64 kMinReplotIntervalMs = 80;
constexpr int kMinorTicks = 4;
// More labels than this cannot be read on any page; a tiny increment over a wide range
// (a zoomed-out axis) would otherwise make the ticker build millions of ticks.
constexpr double kMostLabels = 200.0;

// Fixed label increment, widened to a whole multiple of itself only when the range would
// need an unreadable number of labels.
class FixedTicker : public QCPAxisTickerFixed {
 public:
  FixedTicker() {
    setScaleStrategy(QCPAxisTickerFixed::ssNone);
    setTickCount(5);
  }
  double getTickStep(const QCPRange& range) override {
    const double step = tickStep();
    const double labels = range.size() / step;
    if (labels <= kMostLabels) return step;
    return step * std::ceil(labels / kMostLabels);
  }
  int getSubTickCount(double) override { return kMinorTicks; }
};

// Draws each point as a filled 2×2-pixel square (which always covers the point's own pixel)
// in one batched call: QCustomPlot's per-point scatter drawing costs several times more with
// a full record.
class PointGraph : public QCPGraph {
 public:
  using QCPGraph::QCPGraph;

 protected:
  void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                       const QCPScatterStyle& style) const override {
    rects_.resize(scatters.size());
    QRectF* out = rects_.data();
    for (const QPointF& p : scatters) *out++ = QRectF(p.x() - 1.0, p.y() - 1.0, 2.0, 2.0);
    applyScattersAntialiasingHint(painter);
    painter->setPen(Qt::NoPen);
    painter->setBrush(style.brush());
    painter->drawRects(rects_.constData(), int(rects_.size()));
  }

 private:
  mutable QVector<QRectF> rects_;  // kept between replots: no allocation per replot
};

QFont pixelFont(int pixels, bool bold = false) {
  // Pixel sizes keep the proportions when render() magnifies the chart onto a printer page.
  QFont f(QStringLiteral("Sans Serif"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

}  // namespace

// ---------------------------------------------------------------- TPointSeries

TPointSeries::TPointSeries(TChart* chart, const QColor& colour)
    : QObject(chart), chart_(chart), graph_(new PointGraph(chart->xAxis, chart->yAxis)) {
  // Above the axes: a point on an axis line (the origin point of every test) stays visible.
  graph_->setLayer(QStringLiteral("points"));
  graph_->setLineStyle(QCPGraph::lsNone);
  // Every committed point must be drawn: adaptive sampling thins scatter data to about one
  // point per few pixels, and the 1-pixel dot can vanish on Qt 6.
  graph_->setAdaptiveSampling(false);
  graph_->setAntialiasedScatters(false);
  applyColour(colour);
}

void TPointSeries::applyColour(const QColor& colour) {
  colour_ = colour;
  // The legend icon shows this style; the plot itself draws PointGraph's squares.
  graph_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(colour, 1), QBrush(colour), 2));
  graph_->setPen(QPen(colour));
}

void TPointSeries::add(double x, double y, const QString& /*label*/, const QColor& colour) {
  if (colour != colour_) applyColour(colour);
  if (graph_->dataCount() == 0) {
    maxX_ = x;
    maxY_ = y;
  } else {
    maxX_ = std::max(maxX_, x);
    maxY_ = std::max(maxY_, y);
  }
  // Appending in ascending X is O(1); an earlier X is inserted in order.
  graph_->addData(x, y);
  chart_->refresh();
}

void TPointSeries::clear() {
  graph_->data()->clear();
  maxX_ = maxY_ = 0.0;
  chart_->refresh();
}

void TPointSeries::setVisible(bool shown) {
  graph_->setVisible(shown);
  // The legend lists the shown series only.
  if (shown)
    graph_->addToLegend();
  else
    graph_->removeFromLegend();
  chart_->refresh();
}

bool TPointSeries::isVisible() const { return graph_->visible(); }
double TPointSeries::maxX() const { return maxX_; }
double TPointSeries::maxY() const { return maxY_; }
int TPointSeries::count() const { return graph_->dataCount(); }

void TPointSeries::setTitle(const QString& title) {
  graph_->setName(title);
  chart_->refresh();
}

QString TPointSeries::title() const { return graph_->name(); }
QColor TPointSeries::colour() const { return colour_; }

double TPointSeries::xScreenToValue(int pixelColumn) const { return graph_->keyAxis()->pixelToCoord(pixelColumn); }
double TPointSeries::yScreenToValue(int pixelRow) const { return graph_->valueAxis()->pixelToCoord(pixelRow); }

// ---------------------------------------------------------------- TChart

TChart::TChart(QWidget* parent) : QCustomPlot(parent) {
  // Tick labels are formatted with the widget's locale: with the desktop's (ru_RU: "0,5")
  // the axes would disagree with every readout of the console, which writes a point.
  setLocale(QLocale::c());
  setBackground(Qt::white);
  axisRect()->setBackground(Qt::white);
  setNoAntialiasingOnDrag(true);
  setSelectionRectMode(QCP::srmZoom);    // left-button rectangle zoom, handled in processRectZoom
  setInteractions(QCP::Interactions());  // no built-in wheel zoom or drag: the window handles the wheel

  addLayer(QStringLiteral("points"), layer(QStringLiteral("axes")), QCustomPlot::limAbove);
  xAxis2->setVisible(false);
  yAxis2->setVisible(false);
  for (QCPAxis* a : {xAxis, yAxis}) {
    auto ticker = QSharedPointer<FixedTicker>::create();
    a->setTicker(ticker);
    a->setSubTicks(true);
    a->setTickLabelFont(pixelFont(11));
    a->setLabelFont(pixelFont(12));
    a->grid()->setVisible(true);
  }
  xAxis->grid()->setPen(QPen(QColor(160, 160, 160), 0, Qt::DashDotDotLine));
  yAxis->grid()->setPen(QPen(QColor(160, 160, 160), 0, Qt::SolidLine));
  legend->setFont(pixelFont(11));
  legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);  // the shown series side by side
  legend->setBorderPen(Qt::NoPen);
  legend->setMargins(QMargins(4, 2, 4, 0));
  legend->setVisible(false);

  bottom_ = {0.0, 1.0, 0.5};
  left_ = {0.0, 1.0, 0.5};
  for (Axis a : {Bottom, Left}) {
    setIncrement(a, state(a).increment);
    showRange(a, state(a).minimum, state(a).maximum);
  }

  animationTimer_.setInterval(kAnimationIntervalMs);
  connect(&animationTimer_, &QTimer::timeout, this, &TChart::animationStep);
  replotTimer_.setSingleShot(true);
  connect(&replotTimer_, &QTimer::timeout, this, &TChart::replotPaced);
}

TChart::~TChart() = default;

TPointSeries* TChart::addSeries(const QString& objectName, const QColor& colour) {
  auto* s = new TPointSeries(this, colour);
  s->setObjectName(objectName);
  series_.append(s);
  return s;
}

QCPAxis* TChart::qcpAxis(Axis axis) const { return axis == Bottom ? xAxis : yAxis; }

TChart::Ranges TChart::currentRanges() const {
  return {bottom_.minimum, bottom_.maximum, left_.minimum, left_.maximum};
}

void TChart::showRange(Axis axis, double minimum, double maximum) {
  double lo = std::min(minimum, maximum), hi = std::max(minimum, maximum);
  if (!(hi - lo > std::abs(hi) * 1e-12 + 1e-300)) {
    // Equal ends (an empty series after autoscale): one label increment above the minimum.
    const double inc = state(axis).increment;
    hi = lo + (inc > 0 ? inc : 1.0);
  }
  qcpAxis(axis)->setRange(lo, hi);
}

void TChart::userSetRange(Axis axis, double minimum, double maximum) {
  finishAnimation();
  zoomRemembered_ = false;
  state(axis).minimum = minimum;
  state(axis).maximum = maximum;
  showRange(axis, minimum, maximum);
  refresh();
}

void TChart::setMinimum(Axis axis, double value) { userSetRange(axis, value, state(axis).maximum); }
void TChart::setMaximum(Axis axis, double value) { userSetRange(axis, state(axis).minimum, value); }
void TChart::setMinMax(Axis axis, double minimum, double maximum) { userSetRange(axis, minimum, maximum); }

void TChart::setIncrement(Axis axis, double increment) {
  state(axis).increment = increment;
  auto ticker = qSharedPointerDynamicCast<QCPAxisTickerFixed>(qcpAxis(axis)->ticker());
  // A step of 0 or less cannot be drawn; keep the last drawable one, remember the value set.
  if (ticker && increment > 0) ticker->setTickStep(increment);
  if (!isAnimating()) showRange(axis, state(axis).minimum, state(axis).maximum);
  refresh();
}

void TChart::setTitle(Axis axis, const QString& title) {
  qcpAxis(axis)->setLabel(title);
  refresh();
}

double TChart::minimum(Axis axis) const { return state(axis).minimum; }
double TChart::maximum(Axis axis) const { return state(axis).maximum; }
double TChart::increment(Axis axis) const { return state(axis).increment; }
QString TChart::title(Axis axis) const { return qcpAxis(axis)->label(); }

void TChart::zoomTo(const Ranges& target) {
  finishAnimation();
  if (!zoomRemembered_) {
    remembered_ = currentRanges();
    zoomRemembered_ = true;
  }
  animateTo(target);
}

void TChart::zoomPercent(double percent) {
  const Ranges r = currentRanges();
  const double xb = (r.bottomMax - r.bottomMin) * (percent - 100) / 100;
  const double xl = (r.leftMax - r.leftMin) * (percent - 100) / 100;
  zoomTo({r.bottomMin + xb, r.bottomMax - xb, r.leftMin + xl, r.leftMax - xl});
}

void TChart::undoZoom() {
  finishAnimation();
  if (!zoomRemembered_) return;
  zoomRemembered_ = false;
  animateTo(remembered_);
}

void TChart::processRectZoom(QRect rect, QMouseEvent* event) {
  Q_UNUSED(event);
  // A click or a sliver is no zoom.
  if (rect.width() < 3 || rect.height() < 3) return;
  const QRect r = rect.normalized();
  const double x1 = xAxis->pixelToCoord(r.left()), x2 = xAxis->pixelToCoord(r.right());
  const double y1 = yAxis->pixelToCoord(r.bottom()), y2 = yAxis->pixelToCoord(r.top());
  zoomTo({std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)});
}

void TChart::animateTo(const Ranges& target) {
  animFrom_ = {xAxis->range().lower, xAxis->range().upper, yAxis->range().lower, yAxis->range().upper};
  animTo_ = target;
  // The logical ranges are the target from now on; the drawing follows in steps.
  bottom_.minimum = target.bottomMin;
  bottom_.maximum = target.bottomMax;
  left_.minimum = target.leftMin;
  left_.maximum = target.leftMax;
  animStep_ = 0;
  animationTimer_.start();
  animationStep();
}

void TChart::animationStep() {
  ++animStep_;
  if (animStep_ >= kAnimationSteps) {
    finishAnimation();
    return;
  }
  const double k = double(animStep_) / kAnimationSteps;
  auto mix = [k](double a, double b) { return a + (b - a) * k; };
  xAxis->setRange(mix(animFrom_.bottomMin, animTo_.bottomMin), mix(animFrom_.bottomMax, animTo_.bottomMax));
  yAxis->setRange(mix(animFrom_.leftMin, animTo_.leftMin), mix(animFrom_.leftMax, animTo_.leftMax));
  refresh();
}

void TChart::finishAnimation() {
  if (!animationTimer_.isActive()) return;
  animationTimer_.stop();
  showRange(Bottom, bottom_.minimum, bottom_.maximum);
  showRange(Left, left_.minimum, left_.maximum);
  refresh();
}

void TChart::setLegendVisible(bool shown) {
  // The legend takes a row of its own above the plot, so it never hides a point.
  const bool inRow = legendInRow_;
  if (shown && !inRow) {
    int row = 0;
    while (row < plotLayout()->rowCount() && plotLayout()->element(row, 0) != axisRect()) ++row;
    axisRect()->insetLayout()->take(legend);
    plotLayout()->insertRow(row);
    plotLayout()->addElement(row, 0, legend);
    plotLayout()->setRowStretchFactor(row, 0.001);
    legendInRow_ = true;
  } else if (!shown && inRow) {
    plotLayout()->take(legend);
    plotLayout()->simplify();
    axisRect()->insetLayout()->addElement(legend, Qt::AlignRight | Qt::AlignTop);
    legendInRow_ = false;
  }
  legend->setVisible(shown);
  refresh();
}

bool TChart::isLegendVisible() const { return legend->visible(); }

void TChart::setTitleText(const QString& text) {
  titleLines_ = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
  showTitleText();
}

void TChart::showTitleText() {
  if (titleElement_) titleElement_->setText(titleText());
  refresh();
}

void TChart::clearTitle() {
  titleLines_.clear();
  showTitleText();
}

void TChart::addTitleLine(const QString& line) {
  titleLines_.append(line);
  showTitleText();
}

QFont TChart::titleFont() {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(11);  // 8 points at 96 dpi
  f.setBold(true);
  return f;
}

void TChart::setTitleMargins(int layoutHeight) {
  // A gap above the first line that grows with the layout: a page rectangle reaching above
  // the paper still leaves the heading on it.
  if (titleElement_) titleElement_->setMargins(QMargins(6, std::max(4, int(std::lround(layoutHeight * 0.04))), 6, 2));
}

void TChart::setTitleVisible(bool shown) {
  if (shown == isTitleVisible()) return;
  // An invisible layout element still takes its row: add and remove the row instead.
  if (shown) {
    plotLayout()->insertRow(0);
    titleElement_ = new QCPTextElement(this, titleText(), titleFont());
    titleElement_->setTextColor(Qt::black);
    titleElement_->setTextFlags(Qt::AlignLeft | Qt::AlignVCenter);
    setTitleMargins(height());
    plotLayout()->addElement(0, 0, titleElement_);
  } else {
    plotLayout()->remove(titleElement_);
    titleElement_ = nullptr;
    plotLayout()->simplify();
  }
  refresh();
}

void TChart::refresh() {
  // Coalesced and paced: however many changes arrive, the chart is drawn at most once
  // every kMinReplotIntervalMs, from the event loop, so decoding never waits for drawing
  // and 20 measurements a second do not mean 20 replots a second.
  if (replotTimer_.isActive()) return;
  const qint64 since = lastReplot_.isValid() ? lastReplot_.elapsed() : kMinReplotIntervalMs;
  replotTimer_.start(int(std::max<qint64>(0, kMinReplotIntervalMs - since)));
}

void TChart::replotPaced() {
  lastReplot_.restart();
  replot(QCustomPlot::rpQueuedRefresh);
}

void TChart::replotNow() {
  replotTimer_.stop();
  lastReplot_.restart();
  // A widget not yet shown gets its resize event only when shown; lay out at its real size
  // anyway, so that drawing and pixel conversions agree before the first show.
  if (viewport().size() != size()) setViewport(rect());
  replot(QCustomPlot::rpImmediateRefresh);
}

void TChart::render(QPainter* painter, const QRect& target, double scale) {
  if (!painter || !painter->isActive() || target.isEmpty() || !(scale > 0)) return;
  finishAnimation();
  const int w = std::max(1, int(std::lround(target.width() / scale)));
  const int h = std::max(1, int(std::lround(target.height() / scale)));
  // QCustomPlot draws with its own QCPPainter; record its drawing as a picture and play it
  // into the caller's painter, which may be a printer's.
  QPicture picture;
  {
    QCPPainter p(&picture);
    p.setMode(QCPPainter::pmVectorized);
    p.setMode(QCPPainter::pmNoCaching);
    toPainter(&p, w, h);
  }
  painter->save();
  painter->setClipRect(target);
  painter->translate(target.topLeft());
  painter->scale(scale, scale);
  painter->drawPicture(0, 0, picture);
  painter->restore();
  // toPainter laid the chart out at the page's size; lay it out again for the screen, so
  // pixel-to-value conversions match what is shown.
  replotNow();
}

QSize TChart::printLayoutSize() const {
  const double factor = std::max(0.1, 1.0 - printResolution_ / 100.0);
  return QSize(std::max(1, int(std::lround(width() * factor))), std::max(1, int(std::lround(height() * factor))));
}

void TChart::paintLaidOut(QCPPainter* painter, const QRect& target, const QSize& layoutSize) {
  if (!painter || !painter->isActive() || target.isEmpty() || layoutSize.isEmpty()) return;
  finishAnimation();
  setTitleMargins(layoutSize.height());
  painter->save();
  painter->setClipRect(target, Qt::IntersectClip);
  painter->translate(target.topLeft());
  painter->scale(double(target.width()) / layoutSize.width(), double(target.height()) / layoutSize.height());
  toPainter(painter, layoutSize.width(), layoutSize.height());
  painter->restore();
  // toPainter laid the chart out at layoutSize; lay it out again for the screen, so that
  // pixel-to-value conversions match what is shown.
  setTitleMargins(height());
  replotNow();
}

bool TChart::print(QPagedPaintDevice* device, const QRect& target, QString* error) {
  auto fail = [error](const QString& reason) {
    if (error) *error = reason;
    return false;
  };
  if (!device) return fail(QStringLiteral("нет устройства печати"));
  auto* printer = dynamic_cast<QPrinter*>(device);
  if (printer)
    printer->setDocName(objectName());
  else if (auto* pdf = dynamic_cast<QPdfWriter*>(device))
    pdf->setTitle(objectName());
  QCPPainter painter;
  if (!painter.begin(device)) return fail(QStringLiteral("печать не начинается"));
  // Vector output with pens scaled like everything else (a cosmetic pen would be one
  // printer dot wide).
  painter.setMode(QCPPainter::pmVectorized);
  painter.setMode(QCPPainter::pmNoCaching);
  painter.setMode(QCPPainter::pmNonCosmetic);
  paintLaidOut(&painter, target, printLayoutSize());
  if (printer && printer->printerState() == QPrinter::Error) {
    printer->abort();
    painter.end();
    return fail(QStringLiteral("принтер сообщил об ошибке"));
  }
  if (!painter.end() || (printer && printer->printerState() == QPrinter::Error))
    return fail(QStringLiteral("принтер сообщил об ошибке"));
  return true;
}

void TChart::wheelEvent(QWheelEvent* event) {
  // One signal per notch (120 units); high-resolution wheels accumulate.
  wheelRemainder_ += event->angleDelta().y();
  while (wheelRemainder_ >= 120) {
    wheelRemainder_ -= 120;
    emit wheelUp();
  }
  while (wheelRemainder_ <= -120) {
    wheelRemainder_ += 120;
    emit wheelDown();
  }
  event->accept();
}

void TChart::mouseMoveEvent(QMouseEvent* event) {
  QCustomPlot::mouseMoveEvent(event);  // keeps the zoom rectangle following the mouse
  const QPoint p = event->position().toPoint();
  emit mouseMoved(p.x(), p.y());
}
