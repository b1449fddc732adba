// The chart of the plot views: QCustomPlot narrowed to what the views need — two manual axes
// with a fixed label increment, point series, rectangle and percent zoom with undo, a legend,
// a title, wheel notches and printing into a page rectangle.
// Everything here runs on the user-interface thread.
#pragma once

#include <qcustomplot.h>

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QObject>
#include <QPagedPaintDevice>
#include <QString>
#include <QStringList>
#include <QTimer>

class TChart;

// One point series of the chart, drawn as small squares without lines. Points are kept
// ordered by X: a point whose X is below the last one is inserted in its place.
class TPointSeries : public QObject {
  Q_OBJECT
 public:
  // Adds a point and queues a replot. The label is accepted for the callers' sake but not
  // drawn. The series keeps one colour: that of the last point added.
  void add(double x, double y, const QString& label, const QColor& colour);
  void clear();
  void setVisible(bool shown);
  bool isVisible() const;
  double maxX() const;  // greatest X of the points, 0 when empty
  double maxY() const;  // greatest Y of the points, 0 when empty
  int count() const;
  void setTitle(const QString& title);  // shown in the legend
  QString title() const;
  QColor colour() const;
  // A pixel column / row of the chart widget as a value of the series' bottom / left axis,
  // as drawn at this moment.
  double xScreenToValue(int pixelColumn) const;
  double yScreenToValue(int pixelRow) const;

  QCPGraph* graph() const { return graph_; }

 private:
  friend class TChart;
  TPointSeries(TChart* chart, const QColor& colour);
  void applyColour(const QColor& colour);

  TChart* chart_;
  QCPGraph* graph_;
  QColor colour_;
  double maxX_ = 0.0, maxY_ = 0.0;
};

class TChart : public QCustomPlot {
  Q_OBJECT
 public:
  enum Axis { Bottom, Left };

  explicit TChart(QWidget* parent = nullptr);
  ~TChart() override;

  // A new series owned by the chart, drawn in `colour` until a point brings another.
  TPointSeries* addSeries(const QString& objectName, const QColor& colour);

  // Manual axis scale. Setting the minimum or maximum completes a running zoom animation
  // first and forgets a remembered zoom (the axes are now the caller's, so a later undo
  // does not bring back older ranges). A minimum equal to the maximum is kept as it is and
  // drawn as one label increment above the minimum.
  void setMinimum(Axis axis, double value);
  void setMaximum(Axis axis, double value);
  void setMinMax(Axis axis, double minimum, double maximum);
  void setIncrement(Axis axis, double increment);  // distance of the labels; 4 minor ticks between
  void setTitle(Axis axis, const QString& title);
  // The values set (during an animation: the ranges it is heading to).
  double minimum(Axis axis) const;
  double maximum(Axis axis) const;
  double increment(Axis axis) const;
  QString title(Axis axis) const;

  // Zoom both axes by percent p: x = (b − a)(p − 100)/100, new range a + x .. b − x.
  void zoomPercent(double percent);
  // Gives back the ranges remembered by the first zoom since the last undo; nothing without a zoom.
  void undoZoom();
  bool isZoomed() const { return zoomRemembered_; }
  // Zoom changes run in 5 steps; these end a running animation at its final ranges.
  bool isAnimating() const { return animationTimer_.isActive(); }
  void finishAnimation();

  void setLegendVisible(bool shown);
  bool isLegendVisible() const;
  // A title above the plot, drawn left-aligned in titleFont(), black, line by line:
  // leading spaces indent a line. Lines are separated by '\n' in the whole text.
  void setTitleText(const QString& text);
  QString titleText() const { return titleLines_.join(QLatin1Char('\n')); }
  void clearTitle();
  void addTitleLine(const QString& line);
  QStringList titleLines() const { return titleLines_; }
  void setTitleVisible(bool shown);
  bool isTitleVisible() const { return titleElement_ != nullptr; }
  // "Arial", bold, 8 points at the screen's 96 dpi (11 pixels: pixel sizes keep the
  // proportions when the chart is scaled onto a page).
  static QFont titleFont();

  // Coalesced replot on the next event-loop pass: adding points never waits for drawing.
  void refresh();
  // Draws now (tests, printing, benchmarks).
  void replotNow();

  // On (the default), a replot onto the screen or an image writes the points' squares straight
  // into an image of the plot area, the very pixels the painter would fill, and draws it once;
  // printers and PDF writers always get the squares through the painter, as vectors. Off draws
  // them through the painter everywhere (to compare the two).
  void setPointsAsImage(bool on);
  bool pointsAsImage() const;
  // Whether the last drawing of shown points wrote them as an image (false: through the painter).
  bool pointsDrawnAsImage() const;

  // Draws the chart into `target` (device coordinates of the painter, e.g. a printer page).
  // The chart is laid out at target.size() / scale logical pixels and drawn magnified by
  // `scale` (printer dpi / 96 gives the screen's proportions on paper). Vector output.
  void render(QPainter* painter, const QRect& target, double scale = 1.0);

  // Print resolution in percent: 0 prints the chart laid out at its on-screen size; a
  // negative -p lays it out (100 + p) / 100 times as large (-80: 1.8 times), a positive p
  // (100 - p) / 100 times (at least a tenth), before it is scaled into the page rectangle:
  // the larger the layout, the finer text and lines come out on paper.
  void setPrintResolution(int percent) { printResolution_ = percent; }
  int printResolution() const { return printResolution_; }
  // The size the chart is laid out at when printed.
  QSize printLayoutSize() const;
  // Draws the chart as shown (view, zoom, title) into target of an active QCPPainter's
  // device, laid out at layoutSize and scaled into target, each direction by itself (the
  // chart's proportions are not kept). Each point is drawn as on screen; target clips.
  void paintLaidOut(QCPPainter* painter, const QRect& target, const QSize& layoutSize);
  // One print job on a printer or a PDF writer, titled with objectName(): the chart laid out
  // at printLayoutSize() and scaled into target (the device's pixels; it may reach beyond the
  // page, which clips). Returns false with the reason when the job cannot begin or the printer
  // reports an error; a job that failed is aborted.
  bool print(QPagedPaintDevice* device, const QRect& target, QString* error = nullptr);

 signals:
  void mouseMoved(int x, int y);  // pixel position within the chart
  void wheelUp();                 // one per notch
  void wheelDown();

 protected:
  void processRectZoom(QRect rect, QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  struct AxisState {
    double minimum = 0.0, maximum = 1.0, increment = 0.5;
  };
  struct Ranges {
    double bottomMin, bottomMax, leftMin, leftMax;
  };

  QCPAxis* qcpAxis(Axis axis) const;
  AxisState& state(Axis axis) { return axis == Bottom ? bottom_ : left_; }
  const AxisState& state(Axis axis) const { return axis == Bottom ? bottom_ : left_; }
  Ranges currentRanges() const;
  void showRange(Axis axis, double minimum, double maximum);
  void userSetRange(Axis axis, double minimum, double maximum);
  void zoomTo(const Ranges& target);
  void animateTo(const Ranges& target);
  void animationStep();

  AxisState bottom_, left_;
  bool zoomRemembered_ = false;
  Ranges remembered_{};
  Ranges animFrom_{}, animTo_{};
  int animStep_ = 0;
  QTimer animationTimer_;
  QTimer replotTimer_;
  bool legendInRow_ = false;
  QElapsedTimer lastReplot_;
  void replotPaced();
  int wheelRemainder_ = 0;
  void showTitleText();
  // The title row's top margin for a chart laid out layoutHeight pixels high.
  void setTitleMargins(int layoutHeight);
  QStringList titleLines_;
  QCPTextElement* titleElement_ = nullptr;
  int printResolution_ = 0;
  QList<TPointSeries*> series_;
  class PointImage;
  PointImage* pointImage_ = nullptr;  // owned by the chart, as every layerable
};
