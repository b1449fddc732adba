// The chart component: every point drawn, and drawn as an image exactly as the painter draws
// it; manual axes, zoom with undo and its animation, wheel notches, series bookkeeping,
// legend and title, printing.
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>
#include <limits>

#include "chart/TChart.h"

namespace {

constexpr QSize kConsoleSize(700, 420);

struct Fixture {
  TChart chart;
  TPointSeries* red;
  TPointSeries* blue;
  Fixture() {
    chart.resize(kConsoleSize);
    red = chart.addSeries("srsRed", QColor(255, 0, 0));
    blue = chart.addSeries("srsFT", QColor(0, 0, 255));
    chart.setMinMax(TChart::Bottom, 0, 100);
    chart.setMinMax(TChart::Left, 0, 100);
    chart.setIncrement(TChart::Bottom, 10);
    chart.setIncrement(TChart::Left, 10);
  }
};

// Several points per pixel column (where sampling would thin them), on 32 levels so that
// each point's own neighbourhood holds no other point of the series.
QList<QPointF> densePoints() {
  QList<QPointF> pts;
  const int n = 3000;
  for (int i = 0; i < n; ++i) pts.append({100.0 * i / n, 2.0 + 3.0 * (i % 32)});
  return pts;
}

// Clusters of points one pixel apart vertically, all in one pixel column: the densest data a
// point plot meets (a force holding while time runs on a zoomed axis). Sampling keeps about
// one point in four pixels of such a cluster and leaves the others' pixels blank.
QList<QPointF> columnClusters(const TChart& chart) {
  QList<QPointF> pts;
  const double top = chart.yAxis->coordToPixel(50);
  for (int col = 0; col < 180; ++col) {
    const double key = chart.xAxis->pixelToCoord(chart.xAxis->coordToPixel(5) + col * 3 + 0.5);
    for (int k = 0; k < 12; ++k) pts.append({key, chart.yAxis->pixelToCoord(top + k + 0.5)});
  }
  return pts;
}

bool colourNear(const QImage& img, QPointF p, int radius, QRgb colour) {
  const int cx = int(std::floor(p.x())), cy = int(std::floor(p.y()));
  for (int y = cy - radius; y <= cy + radius; ++y)
    for (int x = cx - radius; x <= cx + radius; ++x)
      if (img.rect().contains(x, y) && (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
  return false;
}

// The chart as drawn: (0, 0) grabs the widget after a replot; another shift draws it with
// toPainter() into an image through a painter shifted by that much.
QImage drawn(TChart& chart, QPoint shift) {
  chart.replotNow();
  if (shift.isNull()) return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QImage img(chart.size() + QSize(shift.x() + 3, shift.y() + 3), QImage::Format_RGB32);
  img.fill(Qt::gray);
  QCPPainter painter(&img);
  painter.translate(shift);
  chart.toPainter(&painter, chart.width(), chart.height());
  return img;
}

// Points across each edge of the plot area in 1/16-pixel steps from 3 pixels inside to 3
// outside, along each edge at a few places; the corners; far beyond; no value at all.
QList<QPointF> edgePoints(const TChart& chart) {
  QList<QPointF> pts;
  const QRect r = chart.axisRect()->rect();
  auto key = [&](double px) { return chart.xAxis->pixelToCoord(px); };
  auto value = [&](double py) { return chart.yAxis->pixelToCoord(py); };
  for (int k = -48; k <= 48; ++k) {
    const double d = k / 16.0;
    for (double along : {0.1, 0.37, 0.5, 0.93}) {
      const double x = r.left() + along * r.width(), y = r.top() + along * r.height();
      pts << QPointF(key(r.left() + d), value(y)) << QPointF(key(r.right() + 1 + d), value(y))
          << QPointF(key(x), value(r.top() + d)) << QPointF(key(x), value(r.bottom() + 1 + d));
    }
    pts << QPointF(key(r.left() + d), value(r.top() + d)) << QPointF(key(r.right() + 1 + d), value(r.bottom() + 1 + d));
  }
  for (double v : {0.0, 100.0}) pts << QPointF(v, 0) << QPointF(v, 100) << QPointF(50, v) << QPointF(v, 50);
  pts << QPointF(-1e6, 50) << QPointF(1e6, 50) << QPointF(50, -1e6) << QPointF(50, 1e6) << QPointF(1e15, 1e15)
      << QPointF(-1e300, 5) << QPointF(60, std::numeric_limits<double>::quiet_NaN());
  return pts;
}

// Points a fraction of a pixel beyond either end of the key range, each on its own rows: the
// plot takes only the nearest one beyond each end (its square reaches into the plot area).
QList<QPointF> pointsBeyondTheKeys() {
  QList<QPointF> pts;
  for (double k : {-0.09, -0.06, -0.02}) pts << QPointF(k, 30 + 100 * k);
  for (double k : {100.02, 100.06, 100.09}) pts << QPointF(k, 70 + 100 * (k - 100));
  return pts;
}

// A value that the axis maps exactly onto the pixel coordinate, when one is found ulp by ulp.
double valueAtPixel(const QCPAxis* axis, double pixel) {
  const double up = std::numeric_limits<double>::infinity();
  double v = axis->pixelToCoord(pixel);
  for (int i = 0; i < 64 && axis->coordToPixel(v) != pixel; ++i) {
    const bool below = axis->coordToPixel(v) < pixel;
    v = std::nextafter(v, below == (axis->orientation() == Qt::Horizontal) ? up : -up);
  }
  return v;
}

// Squares whose edges lie a hair (one ulp) from a pixel centre, where the raster engine's
// rounding decides, each square apart from the others.
QList<QPointF> pointsAHairFromPixelEdges(const TChart& chart) {
  QList<QPointF> pts;
  const QRect r = chart.axisRect()->rect();
  const double inf = std::numeric_limits<double>::infinity();
  auto near = [inf](double base, int kind) {
    const double at = base + (kind < 2 ? 0.5 : 0.0);
    return std::nextafter(at, kind % 2 ? inf : -inf);
  };
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 8; ++j) {
      const double x = near(r.left() + 200 + 6 * i, i % 4), y = near(r.top() + 100 + 6 * j, (i / 4 + j) % 4);
      pts << QPointF(valueAtPixel(chart.xAxis, x), valueAtPixel(chart.yAxis, y));
    }
  std::sort(pts.begin(), pts.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
  return pts;
}

void sendWheel(QWidget* w, int delta) {
  QWheelEvent ev(QPointF(100, 100), w->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &ev);
}

}  // namespace

class TestChart : public QObject {
  Q_OBJECT
 private slots:
  void everyPointDrawn_data() {
    QTest::addColumn<double>("scale");  // 0: grab of the widget; otherwise render() at this scale
    QTest::addColumn<bool>("clusters");
    QTest::newRow("on screen") << 0.0 << false;
    QTest::newRow("on screen, dense clusters") << 0.0 << true;
    QTest::newRow("render 1:1") << 1.0 << false;
    QTest::newRow("render to a 192 dpi page") << 2.0 << false;
  }
  void everyPointDrawn() {
    QFETCH(double, scale);
    QFETCH(bool, clusters);
    Fixture f;
    f.chart.replotNow();
    const auto pts = clusters ? columnClusters(f.chart) : densePoints();
    // Clusters are checked pixel by pixel; the spread fixture allows the square's footprint.
    const int radius = clusters ? 0 : int(std::ceil(scale == 0.0 ? 1.0 : scale));
    for (const QPointF& p : pts) f.red->add(p.x(), p.y(), QString(), QColor(255, 0, 0));
    // A hidden series in another colour on top must leave no trace.
    for (const QPointF& p : pts) f.blue->add(p.x(), p.y(), QString(), QColor(0, 0, 255));
    f.blue->setVisible(false);
    f.chart.replotNow();

    QImage img;
    QPointF offset(0, 0);
    const double s = scale == 0.0 ? 1.0 : scale;
    if (scale == 0.0) {
      img = f.chart.grab().toImage();
    } else {
      offset = QPointF(37, 23);  // a page margin
      img = QImage((QSizeF(kConsoleSize) * scale).toSize() + QSize(80, 60), QImage::Format_RGB32);
      img.fill(Qt::gray);
      QPainter painter(&img);
      f.chart.render(&painter, QRect(offset.toPoint(), (QSizeF(kConsoleSize) * scale).toSize()), scale);
    }
    int missing = 0, blue = 0;
    for (const QPointF& p : pts) {
      const QPointF px(f.chart.xAxis->coordToPixel(p.x()), f.chart.yAxis->coordToPixel(p.y()));
      if (!colourNear(img, offset + px * s, radius, qRgb(255, 0, 0))) ++missing;
    }
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) == 0x0000FF) ++blue;
    if (missing && qEnvironmentVariableIsSet("OSTRAK_DUMP")) img.save(QString("/tmp/chart-%1.png").arg(scale));
    QCOMPARE(missing, 0);
    QCOMPARE(blue, 0);
  }

  // The squares written into the image are exactly the pixels the painter fills for them:
  // the chart drawn with the image and through the painter does not differ by one pixel, on
  // the screen and through a shifted painter into an image, for points anywhere.
  void imageAsThePainterDrawsIt_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QPoint>("shift");
    for (const char* scene : {"a record in three colours", "edges of the plot area", "whole and half pixels", "zoomed",
                              "legend and title"}) {
      QTest::newRow(scene) << QString(scene) << QPoint();
      QTest::newRow(qPrintable(QString(scene) + ", shifted image")) << QString(scene) << QPoint(13, 7);
    }
  }
  void imageAsThePainterDrawsIt() {
    QFETCH(QString, scene);
    QFETCH(QPoint, shift);
    Fixture f;
    TPointSeries* green = f.chart.addSeries("srsLT", QColor(0, 128, 0));
    f.chart.replotNow();
    auto add = [](TPointSeries* s, const QList<QPointF>& pts) {
      for (const QPointF& p : pts) s->add(p.x(), p.y(), QString(), s->colour());
    };
    QList<QPointF> shifted, wave;
    for (const QPointF& p : densePoints()) shifted << p + QPointF(0.13, 0.4);
    for (int i = 0; i < 3000; ++i) wave << QPointF(100.0 * i / 3000, 50 + 45 * std::sin(i * 0.01));
    if (scene == "edges of the plot area") {
      add(f.red, edgePoints(f.chart));
      add(green, pointsBeyondTheKeys());
    } else if (scene == "whole and half pixels") {
      // One unit a pixel: points every eighth of a pixel fall on pixel edges and centres.
      const QRect r = f.chart.axisRect()->rect();
      f.chart.setMinMax(TChart::Bottom, 0, r.width());
      f.chart.setMinMax(TChart::Left, 0, r.height());
      f.chart.replotNow();
      QList<QPointF> grid;
      for (int i = 0; i < 160; ++i)
        for (int j = 0; j < 80; ++j) grid << QPointF(80 + i / 8.0, 40 + j / 8.0);
      add(f.blue, grid);
      add(f.red, pointsAHairFromPixelEdges(f.chart));
    } else {
      // Overlapping series: the later one covers the earlier where their squares meet.
      add(f.red, densePoints());
      add(f.blue, shifted);
      add(green, wave);
      if (scene == "zoomed") {
        f.chart.zoomPercent(130);
        f.chart.finishAnimation();
      } else if (scene == "legend and title") {
        f.chart.setLegendVisible(true);
        f.chart.setTitleText(QStringLiteral("Протокол\nвторая строка"));
        f.chart.setTitleVisible(true);
      }
    }

    const QImage image = drawn(f.chart, shift);
    QVERIFY(f.chart.pointsDrawnAsImage());
    f.chart.setPointsAsImage(false);
    const QImage painted = drawn(f.chart, shift);
    QVERIFY(!f.chart.pointsDrawnAsImage());
    int differ = 0, coloured = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != painted.pixel(x, y)) ++differ;
        const QRgb c = painted.pixel(x, y) & 0xFFFFFF;
        if (c == 0xFF0000 || c == 0x0000FF || c == 0x008000) ++coloured;
      }
    if (differ && qEnvironmentVariableIsSet("OSTRAK_DUMP")) {
      image.save(QStringLiteral("/tmp/chart-image.png"));
      painted.save(QStringLiteral("/tmp/chart-painted.png"));
    }
    QCOMPARE(differ, 0);
    QVERIFY2(coloured > 100, "the scene draws points");
  }

  void axesKeepWhatIsSet() {
    Fixture f;
    f.chart.setMinimum(TChart::Left, 5);
    f.chart.setMaximum(TChart::Left, 260.7);
    f.chart.setIncrement(TChart::Left, 50);
    f.chart.setTitle(TChart::Left, QStringLiteral("Нагрузка, кН"));
    QCOMPARE(f.chart.minimum(TChart::Left), 5.0);
    QCOMPARE(f.chart.maximum(TChart::Left), 260.7);
    QCOMPARE(f.chart.increment(TChart::Left), 50.0);
    QCOMPARE(f.chart.title(TChart::Left), QStringLiteral("Нагрузка, кН"));
    QCOMPARE(f.chart.yAxis->range(), QCPRange(5, 260.7));
    QVERIFY(!f.chart.xAxis2->visible() && !f.chart.yAxis2->visible());
  }

  // Empty series after autoscale (0..0), a zero increment, a hopelessly fine increment over
  // a wide range: all must draw at once and keep the values the caller set.
  void degenerateAxesDraw_data() {
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("increment");
    QTest::newRow("0 to 0") << 0.0 << 0.0 << 5.0;
    QTest::newRow("0 to 0, no increment") << 0.0 << 0.0 << 0.0;
    QTest::newRow("inverted") << 10.0 << 2.0 << 1.0;
    QTest::newRow("1e9 labels") << 0.0 << 1e8 << 0.1;
  }
  void degenerateAxesDraw() {
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, increment);
    Fixture f;
    f.red->add(0, 0, QString(), Qt::red);
    for (auto a : {TChart::Bottom, TChart::Left}) {
      f.chart.setIncrement(a, increment);
      f.chart.setMinMax(a, minimum, maximum);
    }
    QElapsedTimer t;
    t.start();
    f.chart.replotNow();
    QVERIFY2(t.elapsed() < 5000, "replot took far too long");
    QCOMPARE(f.chart.minimum(TChart::Left), minimum);
    QCOMPARE(f.chart.maximum(TChart::Left), maximum);
    QVERIFY(f.chart.yAxis->range().size() > 0);
  }

  void zoomPercentAndUndo_data() {
    QTest::addColumn<QList<double>>("percents");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::newRow("wheel down") << QList<double>{101} << 1.0 << 99.0;
    QTest::newRow("wheel up") << QList<double>{99} << -1.0 << 101.0;
    QTest::newRow("two notches") << QList<double>{101, 101} << 1.98 << 98.02;
  }
  void zoomPercentAndUndo() {
    QFETCH(QList<double>, percents);
    QFETCH(double, lo);
    QFETCH(double, hi);
    Fixture f;
    QVERIFY(!f.chart.isZoomed());
    for (double p : percents) f.chart.zoomPercent(p);
    QVERIFY(f.chart.isZoomed());
    f.chart.finishAnimation();
    for (auto a : {TChart::Bottom, TChart::Left}) {
      QVERIFY(qAbs(f.chart.minimum(a) - lo) < 1e-9 && qAbs(f.chart.maximum(a) - hi) < 1e-9);
      QVERIFY(qAbs((a == TChart::Bottom ? f.chart.xAxis : f.chart.yAxis)->range().lower - lo) < 1e-9);
    }
    f.chart.undoZoom();
    f.chart.finishAnimation();
    QCOMPARE(f.chart.xAxis->range(), QCPRange(0, 100));
    QCOMPARE(f.chart.minimum(TChart::Left), 0.0);
    QCOMPARE(f.chart.maximum(TChart::Left), 100.0);
    // A second undo has nothing to give back.
    f.chart.setMinMax(TChart::Bottom, 3, 7);
    f.chart.undoZoom();
    QCOMPARE(f.chart.xAxis->range(), QCPRange(3, 7));
  }

  void animationRunsFiveStepsAndCanBeCut() {
    Fixture f;
    f.chart.zoomPercent(110);  // 0..100 -> 10..90
    QVERIFY(f.chart.isAnimating());
    const double first = f.chart.xAxis->range().lower;
    QVERIFY2(first > 0 && first < 10, "the first step shows an intermediate range");
    QCOMPARE(f.chart.minimum(TChart::Bottom), 10.0);  // the caller reads the final range at once
    QTRY_VERIFY(!f.chart.isAnimating());
    QCOMPARE(f.chart.xAxis->range(), QCPRange(10, 90));

    // Setting an axis mid-animation ends it: the other axis lands on its target, the set one
    // on the caller's value, and the zoom is no longer remembered.
    f.chart.zoomPercent(110);
    f.chart.setMaximum(TChart::Bottom, 50);
    QVERIFY(!f.chart.isAnimating());
    QCOMPARE(f.chart.xAxis->range(), QCPRange(18, 50));
    QCOMPARE(f.chart.yAxis->range(), QCPRange(18, 82));
    f.chart.undoZoom();
    QCOMPARE(f.chart.yAxis->range(), QCPRange(18, 82));
  }

  void rectangleZoom() {
    Fixture f;
    f.chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.chart));
    f.chart.replotNow();
    const QPoint a(f.chart.xAxis->coordToPixel(20), f.chart.yAxis->coordToPixel(80));
    const QPoint b(f.chart.xAxis->coordToPixel(60), f.chart.yAxis->coordToPixel(40));
    QTest::mousePress(&f.chart, Qt::LeftButton, Qt::NoModifier, a);
    QMouseEvent move(QEvent::MouseMove, QPointF(b), f.chart.mapToGlobal(QPointF(b)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&f.chart, &move);
    QTest::mouseRelease(&f.chart, Qt::LeftButton, Qt::NoModifier, b);
    f.chart.finishAnimation();
    QVERIFY(f.chart.isZoomed());
    QVERIFY(qAbs(f.chart.minimum(TChart::Bottom) - 20) < 1 && qAbs(f.chart.maximum(TChart::Bottom) - 60) < 1);
    QVERIFY(qAbs(f.chart.minimum(TChart::Left) - 40) < 1 && qAbs(f.chart.maximum(TChart::Left) - 80) < 1);
    f.chart.zoomPercent(101);  // a second zoom does not overwrite the remembered ranges
    f.chart.undoZoom();
    f.chart.finishAnimation();
    QCOMPARE(f.chart.xAxis->range(), QCPRange(0, 100));
  }

  void wheelNotchesAndMouseMove() {
    Fixture f;
    QSignalSpy up(&f.chart, &TChart::wheelUp), down(&f.chart, &TChart::wheelDown);
    sendWheel(&f.chart, 120);
    sendWheel(&f.chart, -240);
    sendWheel(&f.chart, 60);  // half a notch of a fine wheel: nothing yet
    QCOMPARE(up.count(), 1);
    QCOMPARE(down.count(), 2);
    sendWheel(&f.chart, 60);
    QCOMPARE(up.count(), 2);
    QCOMPARE(f.chart.xAxis->range(), QCPRange(0, 100));  // the window zooms, not the chart

    QSignalSpy moved(&f.chart, &TChart::mouseMoved);
    QMouseEvent move(QEvent::MouseMove, QPointF(123, 45), f.chart.mapToGlobal(QPointF(123, 45)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f.chart, &move);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(0).toInt(), 123);
    QCOMPARE(moved.at(0).at(1).toInt(), 45);
  }

  void seriesBookkeeping() {
    Fixture f;
    QCOMPARE(f.red->objectName(), QStringLiteral("srsRed"));
    QCOMPARE(f.red->maxX(), 0.0);
    QCOMPARE(f.red->maxY(), 0.0);
    f.red->add(-5, -7, QString(), Qt::red);  // greatest of negatives is negative, not 0
    QCOMPARE(f.red->maxX(), -5.0);
    QCOMPARE(f.red->maxY(), -7.0);
    f.red->add(3, 40, QString(), Qt::red);
    f.red->add(1, 90, QString(), Qt::red);  // earlier X: kept in X order
    QCOMPARE(f.red->count(), 3);
    QCOMPARE(f.red->maxX(), 3.0);
    QCOMPARE(f.red->maxY(), 90.0);
    QCOMPARE(f.red->graph()->data()->at(1)->key, 1.0);
    f.red->clear();
    QCOMPARE(f.red->count(), 0);
    QCOMPARE(f.red->maxX(), 0.0);
    QCOMPARE(f.red->maxY(), 0.0);
    f.red->add(1, 1, QString(), QColor(0, 128, 0));
    QCOMPARE(f.red->colour(), QColor(0, 128, 0));

    f.chart.replotNow();
    const int col = int(f.chart.xAxis->coordToPixel(25)), row = int(f.chart.yAxis->coordToPixel(75));
    QVERIFY(qAbs(f.red->xScreenToValue(col) - 25) < 0.5);
    QVERIFY(qAbs(f.blue->yScreenToValue(row) - 75) < 0.5);
  }

  void legendAndTitle() {
    Fixture f;
    f.red->setTitle(QStringLiteral("График Нагрузка-Деформация"));
    f.blue->setTitle(QStringLiteral("График Нагрузка-Время"));
    f.blue->setVisible(false);
    f.chart.setLegendVisible(true);
    QVERIFY(f.chart.isLegendVisible());
    QCOMPARE(f.chart.legend->itemCount(), 1);  // only the shown series
    QCOMPARE(f.red->title(), QStringLiteral("График Нагрузка-Деформация"));

    const QRect plotBefore = (f.chart.replotNow(), f.chart.axisRect()->rect());
    f.chart.setTitleText(QStringLiteral("Протокол\nвторая строка"));
    f.chart.setTitleVisible(true);
    f.chart.setTitleVisible(true);
    f.chart.replotNow();
    QVERIFY(f.chart.axisRect()->rect().top() > plotBefore.top());
    f.chart.setTitleVisible(false);
    f.chart.replotNow();
    QCOMPARE(f.chart.axisRect()->rect(), plotBefore);
    QCOMPARE(f.chart.titleText(), QStringLiteral("Протокол\nвторая строка"));
  }

  // The title for the printed protocol: cleared and filled line by line (blank lines and
  // leading spaces kept), left-aligned in bold black "Arial" of 8 points, shown and hidden.
  void titleLines() {
    Fixture f;
    f.chart.setTitleText(QStringLiteral("old"));
    f.chart.clearTitle();
    QCOMPARE(f.chart.titleLines(), QStringList());
    for (const char* line : {"X", "  ", "        X"}) f.chart.addTitleLine(QString::fromUtf8(line));
    QCOMPARE(f.chart.titleLines(), (QStringList{"X", "  ", "        X"}));
    QCOMPARE(f.chart.titleText(), QStringLiteral("X\n  \n        X"));
    f.chart.setTitleVisible(true);
    f.chart.replotNow();
    auto* element = qobject_cast<QCPTextElement*>(f.chart.plotLayout()->element(0, 0));
    QVERIFY(element);
    QCOMPARE(element->font().family(), QStringLiteral("Arial"));
    QVERIFY(element->font().bold());
    QCOMPARE(element->font().pixelSize(), 11);  // 8 points at 96 dpi
    QCOMPARE(element->textColor(), QColor(Qt::black));

    // The black pixels of each line: "X" at the left edge, the indented one 8 spaces on.
    const QImage img = f.chart.grab().toImage();
    const QRect title = element->outerRect();
    QList<int> lefts;  // the leftmost dark column of each band of rows that hold dark pixels
    bool inBand = false;
    for (int y = title.top(); y <= title.bottom(); ++y) {
      int left = -1;
      for (int x = 0; x < img.width() && left < 0; ++x)
        if (qGray(img.pixel(x, y)) < 100) left = x;
      if (left >= 0 && !inBand) lefts << left;
      if (left >= 0) lefts.last() = std::min(lefts.last(), left);
      inBand = left >= 0;
    }
    QCOMPARE(lefts.size(), 2);
    QVERIFY2(lefts[0] < 20, "left-aligned, not centred");
    const int spaceWidth = QFontMetrics(TChart::titleFont()).horizontalAdvance(QLatin1Char(' '));
    QVERIFY2(qAbs(lefts[1] - lefts[0] - 8 * spaceWidth) <= 2, "leading spaces indent the line");

    f.chart.setTitleVisible(false);
    QVERIFY(!f.chart.isTitleVisible());
    QCOMPARE(f.chart.titleLines().size(), 3);  // kept for the next show
  }

  void printLayoutSize_data() {
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QSize>("layout");
    QTest::newRow("0: as on screen") << 0 << kConsoleSize;
    QTest::newRow("-80: 1.8 times") << -80 << QSize(1260, 756);
    QTest::newRow("50: half") << 50 << QSize(350, 210);
    QTest::newRow("100: a tenth at least") << 100 << QSize(70, 42);
  }
  void printLayoutSize() {
    QFETCH(int, resolution);
    QFETCH(QSize, layout);
    Fixture f;
    f.chart.setPrintResolution(resolution);
    QCOMPARE(f.chart.printResolution(), resolution);
    QCOMPARE(f.chart.printLayoutSize(), layout);
  }

  // Laid out at 1.8 times its size and stretched into a rectangle of other proportions, as
  // the protocol prints it: every point lands where the layout puts it, scaled; a hidden
  // series leaves no trace; nothing is drawn outside the rectangle; the screen's layout
  // comes back afterwards.
  void printLayoutDrawsEveryPoint() {
    Fixture f;
    for (const QPointF& p : densePoints()) {
      f.red->add(p.x(), p.y(), QString(), QColor(255, 0, 0));
      f.blue->add(p.x(), p.y(), QString(), QColor(0, 0, 255));
    }
    f.blue->setVisible(false);
    f.chart.setPrintResolution(-80);
    const QSize layout = f.chart.printLayoutSize();
    const QRect target(40, 30, 1800, 700);
    const double sx = double(target.width()) / layout.width(), sy = double(target.height()) / layout.height();

    // Where the layout puts each point.
    QImage scratch(layout, QImage::Format_RGB32);
    QList<QPointF> expected;
    {
      QCPPainter p(&scratch);
      f.chart.toPainter(&p, layout.width(), layout.height());
      for (const QPointF& pt : densePoints())
        expected << QPointF(target.left() + f.chart.xAxis->coordToPixel(pt.x()) * sx,
                            target.top() + f.chart.yAxis->coordToPixel(pt.y()) * sy);
    }
    f.chart.replotNow();
    const QRect screenAxisRect = f.chart.axisRect()->rect();

    QImage img(target.right() + 41, target.bottom() + 31, QImage::Format_RGB32);
    img.fill(Qt::gray);
    {
      QCPPainter p(&img);
      f.chart.paintLaidOut(&p, target, layout);
    }
    int missing = 0, blue = 0, outside = 0;
    for (const QPointF& p : expected)
      if (!colourNear(img, p, int(std::ceil(std::max(sx, sy))), qRgb(255, 0, 0))) ++missing;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        if ((img.pixel(x, y) & 0xFFFFFF) == 0x0000FF) ++blue;
        if (!target.contains(x, y) && img.pixel(x, y) != QColor(Qt::gray).rgb()) ++outside;
      }
    QCOMPARE(missing, 0);
    QCOMPARE(blue, 0);
    QCOMPARE(outside, 0);
    QCOMPARE(f.chart.axisRect()->rect(), screenAxisRect);
  }

  // A print job on a printer (here Qt's own PDF output) is titled with the chart's name and
  // keeps the points vector; one that cannot begin (a file that cannot be created) says so.
  void printJob() {
    Fixture f;
    f.chart.setObjectName(QStringLiteral("chrtSignTraces"));
    for (const QPointF& p : densePoints()) f.red->add(p.x(), p.y(), QString(), QColor(255, 0, 0));
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("job.pdf")));
    QString reason;
    QVERIFY(f.chart.print(&printer, QRect(0, 0, printer.width(), printer.height()), &reason));
    QCOMPARE(printer.docName(), QStringLiteral("chrtSignTraces"));
    // The points go to paper as vector squares, not as a picture of the screen, even where
    // the page takes the chart pixel for pixel.
    QPdfWriter oneToOne(dir.filePath(QStringLiteral("one-to-one.pdf")));
    oneToOne.setResolution(96);
    QVERIFY(f.chart.print(&oneToOne, QRect(QPoint(0, 0), f.chart.printLayoutSize()), &reason));
    for (const char* name : {"job.pdf", "one-to-one.pdf"}) {
      QFile pdf(dir.filePath(QString::fromLatin1(name)));
      QVERIFY(pdf.open(QIODevice::ReadOnly));
      const QByteArray content = pdf.readAll();
      QVERIFY(content.size() > 0);
      QVERIFY2(!content.contains("/Subtype /Image"), name);
    }

    QPdfWriter nowhere(dir.filePath(QStringLiteral("no-such-folder/job.pdf")));
    QVERIFY(!f.chart.print(&nowhere, QRect(0, 0, 100, 100), &reason));
    QVERIFY(!reason.isEmpty());
  }

  // The tick labels read like every readout of the console, with a decimal point and no
  // digit grouping, whatever the desktop's locale (ru_RU would write "0,5" and "1 000").
  void tickLabelsWithDecimalPoint() {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
    TChart chart;
    chart.resize(kConsoleSize);
    TPointSeries* red = chart.addSeries("srsRed", QColor(255, 0, 0));
    chart.setIncrement(TChart::Bottom, 0.5);
    chart.setMinMax(TChart::Bottom, 0, 1.5);
    chart.setIncrement(TChart::Left, 500);
    chart.setMinMax(TChart::Left, 0, 2500);
    for (double x : {0.0, 0.25, 0.5, 0.75, 1.0, 1.25}) red->add(x, 2000 * x, QString(), QColor(255, 0, 0));
    chart.setTitle(TChart::Bottom, QStringLiteral("Деформация, мм"));
    chart.setTitle(TChart::Left, QStringLiteral("Нагрузка, кН"));
    chart.replotNow();
    QCOMPARE(chart.xAxis->tickVectorLabels(), (QVector<QString>{"0", "0.5", "1", "1.5"}));
    QCOMPARE(chart.yAxis->tickVectorLabels(), (QVector<QString>{"0", "500", "1000", "1500", "2000", "2500"}));
    const QString dir = qEnvironmentVariable("OSTRAK_PNG_DIR");
    if (!dir.isEmpty()) chart.grab().save(dir + QStringLiteral("/chart-ru.png"));
  }
};

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
