#include "chart/TChart.h"

#include <QPdfWriter>
#include <QPicture>
#include <QPrinter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int kAnimationSteps = 5;
constexpr int kAnimationIntervalMs = 15;
// At most about twelve replots a second, however fast points arrive: the eye gains nothing
// from more, and the user-interface thread keeps its time for the link.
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

// Draws each point as a filled 2×2-pixel square (which always covers the point's own pixel).
// The graph itself draws nothing when its layer ("points") is drawn: the chart's PointImage on
// the same layer draws every shown series, as an image or through drawThroughPainter().
class PointGraph : public QCPGraph {
 public:
  using QCPGraph::QCPGraph;

  // The points through the painter, as the layer would draw the graph: one batched call
  // (QCustomPlot's per-point scatter drawing costs several times more with a full record).
  void drawThroughPainter(QCPPainter* painter) {
    applyDefaultAntialiasingHint(painter);
    QCPGraph::draw(painter);
  }

 protected:
  void draw(QCPPainter*) override {}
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

// The pixels the painter's raster engine fills for one square of drawScatterPlot, in device
// pixels: columns left..right and rows top..bottom, inclusive (either may be empty).
struct Square {
  int left, right, top, bottom;
};

// The raster engine's clip rectangle for the squares, with the centres whose squares lie
// wholly inside it at least kSure from any pixel edge (see squarePixels).
struct SquareClip {
  static constexpr double kSure = 1e-6;
  QRect rect;
  double minX, maxX, minY, maxY;  // of a centre less half a pixel
  explicit SquareClip(const QRect& r)
      : rect(r),
        minX(r.left() + 0.5 + kSure),
        maxX(r.right() - 0.5 - kSure),
        minY(r.top() + 0.5 + kSure),
        maxY(r.bottom() - 0.5 - kSure) {}
};

// The square around (px, py), shifted by (sx, sy) to device pixels, worked out with the raster
// engine's own arithmetic step by step, so that the pixels are exactly the same. Without a pen
// and without antialiasing, QRasterPaintEngine::drawRects hands QRectF(px - 1, py - 1, 2, 2) to
// QRasterizer::rasterizeLine as the horizontal line through the middle of its left and right
// sides, as wide as the rectangle is high (2 / 2 times its length); the line is clipped, turned
// upright and rounded to whole pixels. Returns false when nothing is filled.
bool squarePixelsAsRasterized(double px, double py, double sx, double sy, const QRect& clip, Square* out) {
  const double xp = px - 1.0, yp = py - 1.0;
  const double ax = (xp + xp) * 0.5 + sx;  // (topLeft + bottomLeft) * 0.5, mapped
  const double ay = (yp + (yp + 2.0)) * 0.5 + sy;
  const double bx = ((xp + 2.0) + (xp + 2.0)) * 0.5 + sx;  // (topRight + bottomRight) * 0.5
  const double by = ay;
  // The ends compared as QPointF compares them: fuzzily.
  if ((ax == 0 || bx == 0) ? qFuzzyIsNull(ax - bx) : qFuzzyCompare(ax, bx)) return false;
  // The clip rectangle widened by half the line's width above and below.
  const double offsetY = qAbs(bx - ax) * 1.0 * 0.5;
  const double left0 = clip.left(), right0 = left0 + (double(clip.right() + 1) - left0);
  const double top0 = double(clip.top()) - offsetY, bottom0 = top0 + ((double(clip.bottom() + 1) + offsetY) - top0);
  auto inside = [&](double x, double y) {
    return left0 != right0 && top0 != bottom0 && !(x < left0 || x > right0) && !(y < top0 || y > bottom0);
  };
  double width = 1.0;
  double pax = ax, pay = ay, pbx = bx, pby = by;
  if (!inside(ax, ay) || !inside(bx, by)) {
    // Clipped to the widened rectangle by the line's parameter.
    double t1 = 0, t2 = 1;
    const double o[2] = {ax, ay};
    const double d[2] = {bx - ax, by - ay};
    const double low[2] = {left0, top0};
    const double high[2] = {right0, bottom0};
    for (int i = 0; i < 2; ++i) {
      if (d[i] == 0) {
        if (o[i] <= low[i] || o[i] >= high[i]) return false;
        continue;
      }
      const double dInv = 1 / d[i];
      double tLow = (low[i] - o[i]) * dInv;
      double tHigh = (high[i] - o[i]) * dInv;
      if (tLow > tHigh) std::swap(tLow, tHigh);
      if (t1 < tLow) t1 = tLow;
      if (t2 > tHigh) t2 = tHigh;
      if (t1 >= t2) return false;
    }
    pax = ax + (bx - ax) * t1;
    pay = ay + (by - ay) * t1;
    pbx = ax + (bx - ax) * t2;
    pby = ay + (by - ay) * t2;
    // The width is relative to the line's length.
    const double w0 = (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
    const double w = (pax - pbx) * (pax - pbx) + (pay - pby) * (pay - pby);
    if (w == 0) return false;
    width *= std::sqrt(w0 / w);
  }
  auto sameIn26Dot6 = [](double p1, double p2) { return int((p2 - p1) * 64.) == 0; };
  if (!sameIn26Dot6(pay, pby)) return false;  // never: a rectangle's line is horizontal
  // Turned upright: a vertical line from top to bottom, `width` times its length wide.
  const double x = (pax + pbx) * 0.5;
  const double dy = width * (qAbs(pbx - pax) * 0.5);
  double top = pay - dy, bottom = pay + dy;
  width = 1 / width;
  if (top > bottom) std::swap(top, bottom);
  const double halfWidth = 0.5 * width * (bottom - top);
  const double left = qBound(double(clip.left()), x - halfWidth, double(clip.right() + 1));
  const double right = qBound(double(clip.left()), x + halfWidth, double(clip.right() + 1));
  top = qBound(double(clip.top()), top, double(clip.bottom() + 1));
  bottom = qBound(double(clip.top()), bottom, double(clip.bottom() + 1));
  if (sameIn26Dot6(left, right) || sameIn26Dot6(top, bottom)) return false;
  // Aliased: the pixels whose centres the line covers.
  out->top = int(top + 0.5);
  out->bottom = bottom < 0.5 ? -1 : int(bottom - 0.5);
  out->left = int(left + 0.5);
  out->right = right < 0.5 ? -1 : int(right - 0.5);
  return true;
}

// The same pixels, quickly for almost every point: a square wholly inside the clip whose edges
// are not within kSure of a pixel centre covers the 2 × 2 pixels around its centre (the
// arithmetic above errs by less than 1e-10 on any pixel coordinate a device can have).
inline bool squarePixels(double px, double py, double sx, double sy, const SquareClip& clip, Square* out) {
  const double fx = (px + sx) - 0.5, fy = (py + sy) - 0.5;
  if (fx >= clip.minX && fx <= clip.maxX && fy >= clip.minY && fy <= clip.maxY) {
    const int ix = int(fx), iy = int(fy);  // not negative inside the clip: truncation floors
    const double rx = fx - ix, ry = fy - iy;
    if (rx > SquareClip::kSure && rx < 1 - SquareClip::kSure && ry > SquareClip::kSure && ry < 1 - SquareClip::kSure) {
      *out = {ix, ix + 1, iy, iy + 1};
      return true;
    }
  }
  return squarePixelsAsRasterized(px, py, sx, sy, clip.rect, out);
}

QFont pixelFont(int pixels, bool bold = false) {
  // Pixel sizes keep the proportions when render() magnifies the chart onto a printer page.
  QFont f(QStringLiteral("Sans Serif"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

}  // namespace

// ---------------------------------------------------------------- TChart::PointImage

// Draws the shown point series. Onto a raster device (the widget's paint buffers, an image)
// the squares of every series are written straight into an image of the plot area, with the
// pixels the painter would fill, and the image is drawn once: a full record then costs little
// more than the plot area's pixels. Onto any other device (a printer, a PDF writer, a picture),
// through a painter that scales, or where the image could come out otherwise than the
// painter's squares, each series draws its squares through the painter as before, so that
// printed output stays vector.
class TChart::PointImage : public QCPLayerable {
 public:
  explicit PointImage(QCustomPlot* plot) : QCPLayerable(plot, QStringLiteral("points")) {}
  bool enabled = true;
  bool lastAsImage = false;

 protected:
  // The plot area, as each series clips to it.
  QRect clipRect() const override { return mParentPlot->axisRect()->rect(); }
  // The hint a series has when it draws its squares (the layer applies it before draw()).
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
    applyAntialiasingHint(painter, false, QCP::aeScatters);
  }
  void draw(QCPPainter* painter) override;

 private:
  bool drawsAsImage(QCPPainter* painter, const QList<PointGraph*>& shown) const;
  void paintSeries(const PointGraph* graph, QPointF shift, const SquareClip& clip);

  QImage image_;  // the clip rectangle's pixels, transparent between draws
  QRect clip_;    // the device pixels the image covers
  uchar* bits_ = nullptr;
  qsizetype bytesPerLine_ = 0;
  int dirtyLeft_ = 0, dirtyRight_ = -1, dirtyTop_ = 0, dirtyBottom_ = -1;  // image pixels written
};

bool TChart::PointImage::drawsAsImage(QCPPainter* painter, const QList<PointGraph*>& shown) const {
  if (!enabled || !painter->paintEngine() || painter->paintEngine()->type() != QPaintEngine::Raster) return false;
  if (painter->modes().testFlag(QCPPainter::pmVectorized) || painter->antialiasing()) return false;
  if (painter->opacity() != 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver) return false;
  // Logical pixels are device pixels, at most shifted (a device pixel ratio scales).
  const QTransform& m = painter->deviceTransform();
  if (m.type() > QTransform::TxTranslate || painter->device()->devicePixelRatio() != 1.0) return false;
  if (painter->hasClipping()) {
    const QRectF clip = m.mapRect(painter->clipBoundingRect());
    if (clip != QRectF(clip.toAlignedRect()) || painter->clipRegion().rectCount() > 1) return false;
  }
  for (const PointGraph* g : shown) {
    // Squares alone, unselected, every point, in one opaque colour, on plain linear axes.
    if (g->lineStyle() != QCPGraph::lsNone || g->brush().style() != Qt::NoBrush || !g->selection().isEmpty() ||
        g->adaptiveSampling() || g->scatterSkip() != 0)
      return false;
    const QCPScatterStyle& style = g->scatterStyle();
    if (style.isNone() || style.brush().style() != Qt::SolidPattern || style.brush().color().alpha() != 255)
      return false;
    const QCPAxis* key = g->keyAxis();
    const QCPAxis* value = g->valueAxis();
    if (!key || !value || key->orientation() != Qt::Horizontal || key->scaleType() != QCPAxis::stLinear ||
        value->scaleType() != QCPAxis::stLinear || key->rangeReversed() || value->rangeReversed())
      return false;
  }
  return true;
}

void TChart::PointImage::draw(QCPPainter* painter) {
  QList<PointGraph*> shown;  // in the layer's order: a later series covers an earlier one
  for (QCPLayerable* child : layer()->children())
    if (auto* g = dynamic_cast<PointGraph*>(child); g && g->realVisibility()) shown.append(g);
  if (shown.isEmpty()) return;
  lastAsImage = drawsAsImage(painter, shown);
  if (!lastAsImage) {
    for (PointGraph* g : shown) {
      painter->save();
      g->drawThroughPainter(painter);
      painter->restore();
    }
    return;
  }

  const QTransform& m = painter->deviceTransform();
  const QPointF shift(m.dx(), m.dy());
  // The rasterizer's clip: the painter's clip rectangle within the device.
  QRect clip(0, 0, painter->device()->width(), painter->device()->height());
  if (painter->hasClipping()) clip &= m.mapRect(painter->clipBoundingRect()).toAlignedRect();
  if (clip.isEmpty()) return;
  if (image_.size() != clip.size()) {
    image_ = QImage(clip.size(), QImage::Format_ARGB32_Premultiplied);
    image_.fill(0);
  }
  clip_ = clip;
  bits_ = image_.bits();
  bytesPerLine_ = image_.bytesPerLine();
  dirtyLeft_ = dirtyTop_ = std::numeric_limits<int>::max();
  dirtyRight_ = dirtyBottom_ = -1;
  const SquareClip squareClip(clip);
  for (const PointGraph* g : shown) paintSeries(g, shift, squareClip);
  if (dirtyRight_ < dirtyLeft_ || dirtyBottom_ < dirtyTop_) return;

  // Only the pixels written; transparent pixels leave the plot as it is, opaque ones replace it.
  const QRect dirty(QPoint(dirtyLeft_, dirtyTop_), QPoint(dirtyRight_, dirtyBottom_));
  painter->drawImage(QPointF(clip.x() + dirty.x() - shift.x(), clip.y() + dirty.y() - shift.y()), image_, dirty);
  for (int y = dirty.top(); y <= dirty.bottom(); ++y)
    std::memset(bits_ + y * bytesPerLine_ + dirty.left() * 4, 0, size_t(dirty.width()) * 4);
}

void TChart::PointImage::paintSeries(const PointGraph* graph, QPointF shift, const SquareClip& clip) {
  const QCPAxis* keyAxis = graph->keyAxis();
  const QCPAxis* valueAxis = graph->valueAxis();
  const QCPRange keys = keyAxis->range(), values = valueAxis->range();
  const QSharedPointer<QCPGraphDataContainer> data = graph->data();
  if (keys.size() <= 0 || data->isEmpty()) return;  // the graph draws nothing then
  // The graph's own choice: the points on the key range and the one just beyond either end.
  const auto end = data->findEnd(keys.upper);
  // The axes' coordinate transforms once, evaluated as QCPAxis::coordToPixel evaluates them.
  const double keySize = keys.size(), valueSize = values.size();
  const double keyWidth = keyAxis->axisRect()->width(), keyLeft = keyAxis->axisRect()->left();
  const double valueHeight = valueAxis->axisRect()->height(), valueBottom = valueAxis->axisRect()->bottom();
  const quint32 colour = graph->scatterStyle().brush().color().rgba();  // opaque: premultiplied as it is
  int dirtyLeft = dirtyLeft_, dirtyRight = dirtyRight_, dirtyTop = dirtyTop_, dirtyBottom = dirtyBottom_;
  const double sx = shift.x(), sy = shift.y();
  const int imageLeft = clip_.left(), imageTop = clip_.top();
  uchar* const bits = bits_;
  const qsizetype bytesPerLine = bytesPerLine_;
  for (auto it = data->findBegin(keys.lower); it != end; ++it) {
    double px = 0, py = 0;  // a point without a value stays at the origin, as QCPGraph leaves it
    if (!std::isnan(it->value)) {
      px = (it->key - keys.lower) / keySize * keyWidth + keyLeft;
      py = valueBottom - (it->value - values.lower) / valueSize * valueHeight;
    }
    // Infinite or undefined pixels are nowhere on the plot.
    if (!std::isfinite(px) || !std::isfinite(py)) continue;
    Square sq;
    if (!squarePixels(px, py, sx, sy, clip, &sq) || sq.right < sq.left || sq.bottom < sq.top) continue;
    const int left = sq.left - imageLeft, right = sq.right - imageLeft;
    const int top = sq.top - imageTop, bottom = sq.bottom - imageTop;
    for (int y = top; y <= bottom; ++y) {
      auto* row = reinterpret_cast<quint32*>(bits + y * bytesPerLine);
      for (int x = left; x <= right; ++x) row[x] = colour;
    }
    dirtyLeft = std::min(dirtyLeft, left);
    dirtyRight = std::max(dirtyRight, right);
    dirtyTop = std::min(dirtyTop, top);
    dirtyBottom = std::max(dirtyBottom, bottom);
  }
  dirtyLeft_ = dirtyLeft;
  dirtyRight_ = dirtyRight;
  dirtyTop_ = dirtyTop;
  dirtyBottom_ = dirtyBottom;
}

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
  pointImage_ = new PointImage(this);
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

void TChart::setPointsAsImage(bool on) {
  pointImage_->enabled = on;
  refresh();
}

bool TChart::pointsAsImage() const { return pointImage_->enabled; }
bool TChart::pointsDrawnAsImage() const { return pointImage_->lastAsImage; }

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
