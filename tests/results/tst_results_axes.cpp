// Axis arithmetic of the plot views: ladders, autoscale, ranging while recording, zoom.
#include <QtTest>

#include "results/AxisRules.h"

using namespace AxisRules;
// Registers View as a metatype so it can serve as a column type in addColumn<View> and
// QFETCH(View, ...) below.
Q_DECLARE_METATYPE(AxisRules::View)

class TestAxisRules : public QObject {
  Q_OBJECT
 private slots:
  // Boundaries of every ladder: "reaches" (≥) and "above" (>) rows differ at the threshold.
  void ladders_data() {
    // This index picks the function from the fns array in ladders(), so the order written here
    // must match that array's order.
    QTest::addColumn<int>("ladder");  // 0 F(t) force, 1 F(L) force, 2 time, 3 deformation
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("increment");
    // Each row is a ladder, a value and the increment expected for it. Pairs such as 49.9/50 or
    // 200/200.1 sit on either side of a threshold, showing whether that step is reached at the
    // threshold or only above it.
    const struct {
      int l;
      double v, inc;
    } rows[] = {
        {0, -3, 5},     {0, 49.9, 5}, {0, 50, 10},  {0, 100, 20},   {0, 200, 50}, {0, 499, 50},   {0, 500, 100},
        {0, 1000, 200}, {1, -1, 5},   {1, 99.9, 5}, {1, 100, 10},   {1, 200, 10}, {1, 200.1, 20}, {1, 500, 20},
        {1, 501, 50},   {2, 0, 2},    {2, 20, 2},   {2, 20.1, 5},   {2, 50, 10},  {2, 100, 30},   {2, 300, 60},
        {2, 600, 120},  {3, 0, 0.1},  {3, 1, 0.1},  {3, 1.01, 0.2}, {3, 2, 0.5},  {3, 5, 1},      {3, 10, 2},
        {3, 20, 5},     {3, 50, 10},  {3, 100, 20}, {3, 200, 50},
    };
    // %g puts the value in the row name, so neighbouring rows like 49.9 and 50 get distinct names.
    for (const auto& r : rows) QTest::addRow("ladder %d at %g", r.l, r.v) << r.l << r.v << r.inc;
  }
  void ladders() {
    QFETCH(int, ladder);
    QFETCH(double, value);
    // Same order as the ladder column: 0 force over time, 1 force over deformation, 2 time, 3
    // deformation.
    double (*const fns[])(double) = {forceTimeLadder, forceDeformLadder, timeLadder, deformLadder};
    QTEST(fns[ladder](value), "increment");
  }

  void autoScaleViews_data() {
    QTest::addColumn<View>("view");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("leftMax");
    QTest::addColumn<double>("leftInc");
    QTest::addColumn<double>("bottomMax");
    QTest::addColumn<double>("bottomInc");
    // Worked numbers: 237 × 1.1 = 260.7 and 70 × 1.05 = 73.5. Each increment is the ladder's value
    // at that maximum; forceTimeLadder(260.7) is 50, the same step as row {0, 200, 50} above.
    QTest::newRow("F(t) 237 kN 70 s") << View::ForceTime << 70.0 << 237.0 << 260.7 << 50.0 << 73.5 << 10.0;
    QTest::newRow("F(L) 150 kN 3.2 mm") << View::ForceDeform << 3.2 << 150.0 << 165.0 << 10.0 << 3.36 << 0.5;
    QTest::newRow("F(L) empty") << View::ForceDeform << 0.0 << 0.0 << 0.0 << 5.0 << 0.0 << 0.1;
    QTest::newRow("L(t) 3 mm 400 s") << View::DeformTime << 400.0 << 3.0 << 3.15 << 0.5 << 420.0 << 60.0;
    // Under 1 mm the data bounds the axis: 0.8 mm stays visible (not capped at 0.525).
    QTest::newRow("L(t) 0.8 mm") << View::DeformTime << 10.0 << 0.8 << 0.84 << 0.1 << 10.5 << 2.0;
    // 0.02 mm × 1.05 gives 0.021, below the 0.1 floor, so the floor sets the maximum.
    QTest::newRow("L(t) tiny floors at 0.1") << View::DeformTime << 10.0 << 0.02 << 0.1 << 0.1 << 10.5 << 2.0;
    QTest::newRow("L(t) empty") << View::DeformTime << 0.0 << 0.0 << 0.1 << 0.1 << 0.0 << 2.0;
    QTest::newRow("F(t) negative force") << View::ForceTime << 5.0 << -10.0 << -9.0 << 5.0 << 5.25 << 2.0;
  }
  void autoScaleViews() {
    QFETCH(View, view);
    QFETCH(double, x);
    QFETCH(double, y);
    const ViewScale s = autoScale(view, x, y);
    // Every row expects both axes to start at zero, the negative-force row included.
    QCOMPARE(s.left.minimum, 0.0);
    QCOMPARE(s.bottom.minimum, 0.0);
    QFETCH(double, leftMax);
    // Maxima such as 237 × 1.1 carry binary rounding, so they are compared within 1e-9 instead of
    // exactly.
    QVERIFY(qAbs(s.left.maximum - leftMax) < 1e-9);
    QTEST(s.left.increment, "leftInc");
    QFETCH(double, bottomMax);
    QVERIFY(qAbs(s.bottom.maximum - bottomMax) < 1e-9);
    QTEST(s.bottom.increment, "bottomInc");
  }

  // Successive refreshes of one view: each row feeds a sequence of inputs and checks the
  // axes after the last one.
  void ranging_data() {
    QTest::addColumn<View>("view");
    // Each inner list is one refresh. Its four values go, in this order, into the input that
    // rangeWhileRecording takes below.
    QTest::addColumn<QList<QList<double>>>("steps");  // f5, f20, d5, seconds
    QTest::addColumn<QList<double>>("start");         // left max, left inc, bottom max, bottom inc
    QTest::addColumn<QList<double>>("expected");
    using L = QList<double>;
    using LL = QList<QList<double>>;
    // 39.9 s stays under the 40 s bottom maximum, so nothing changes. The next row's 40 s reaches
    // it and steps the axis to 60.
    QTest::newRow("time below max: unchanged")
        << View::ForceTime << LL{{1, 1, 0, 39.9}} << L{25, 2, 40, 5} << L{25, 2, 40, 5};
    QTest::newRow("time 40 -> 60 inc 10")
        << View::ForceTime << LL{{1, 1, 0, 40}} << L{25, 2, 40, 5} << L{25, 2, 60, 10};
    // Three refreshes: 40 moves 40 to 60, 59 stays below 60, and 60 moves 60 to 80 with increment
    // 20.
    QTest::newRow("time 60 -> 80 inc 20")
        << View::ForceTime << LL{{1, 1, 0, 40}, {1, 1, 0, 59}, {1, 1, 0, 60}} << L{25, 2, 40, 5} << L{25, 2, 80, 20};
    // In F(t) only the second value (f20) is judged. 25 reaches the left maximum of 25, while in
    // the next row f5 = 30 with f20 = 24 leaves the axes as they were.
    QTest::newRow("F(t) slow force reaches max")
        << View::ForceTime << LL{{30, 25, 0, 0}} << L{25, 2, 40, 5} << L{31, 5, 40, 5};
    QTest::newRow("F(t) fast force alone does not")
        << View::ForceTime << LL{{30, 24, 0, 0}} << L{25, 2, 40, 5} << L{25, 2, 40, 5};
    QTest::newRow("F(t) above 1000 -> 200")
        << View::ForceTime << LL{{900, 900, 0, 0}} << L{800, 100, 40, 5} << L{1125, 200, 40, 5};
    QTest::newRow("F(L) above 1000 -> 250")
        << View::ForceDeform << LL{{900, 900, 1, 0}} << L{800, 100, 1, 0.2} << L{1125, 250, 2, 0.2};
    // In F(L) the first value alone can trigger: f5 = 25 reaches 25, even though f20 is larger.
    QTest::newRow("F(L) fast force triggers")
        << View::ForceDeform << LL{{25, 60, 1, 0}} << L{25, 2, 1, 0.2} << L{75, 10, 2, 0.2};
    QTest::newRow("F(L) deformation steps +2.5")
        << View::ForceDeform << LL{{1, 1, 2.1, 0}, {1, 1, 2.5, 0}} << L{25, 2, 2, 0.2} << L{25, 2, 4.5, 0.5};
    QTest::newRow("F(L) deformation back below 2")
        << View::ForceDeform << LL{{1, 1, 7, 0}, {1, 1, 1.5, 0}} << L{25, 2, 7, 1} << L{25, 2, 2, 0.2};
    // The bottom increment comes from the maximum of 12 on every call, even when nothing crosses a
    // threshold.
    QTest::newRow("F(L) increment on every refresh")
        << View::ForceDeform << LL{{1, 1, 3, 0}} << L{25, 2, 12, 0.2} << L{25, 2, 12, 2};
    QTest::newRow("L(t) deformation on left")
        << View::DeformTime << LL{{1, 1, 2.0, 10}, {1, 1, 2.2, 10}} << L{1, 0.1, 20, 2} << L{4.5, 0.5, 20, 2};
  }
  void ranging() {
    QFETCH(View, view);
    QFETCH(QList<QList<double>>, steps);
    QFETCH(QList<double>, start);
    QFETCH(QList<double>, expected);
    // The start list is unpacked as left {maximum, increment}, then bottom {maximum, increment}.
    ViewTops axes{{start[0], start[1]}, {start[2], start[3]}};
    // Each call takes the axes the previous call returned, so a row tests the whole sequence.
    for (const auto& s : steps) axes = rangeWhileRecording(view, axes, {s[0], s[1], s[2], s[3]});
    QCOMPARE(axes.left.maximum, expected[0]);
    QCOMPARE(axes.left.increment, expected[1]);
    QCOMPARE(axes.bottom.maximum, expected[2]);
    QCOMPARE(axes.bottom.increment, expected[3]);
  }

  void zoomArithmetic_data() {
    QTest::addColumn<int>("clicks");
    QTest::addColumn<double>("percent");  // 0: "X+"
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::newRow("X+ once") << 1 << 0.0 << 1.0 << 9.0;
    QTest::newRow("X+ twice") << 2 << 0.0 << 1.8 << 8.2;
    QTest::newRow("wheel down") << 1 << kWheelDownPercent << 1.0 << 99.0;
    QTest::newRow("wheel up") << 1 << kWheelUpPercent << -1.0 << 101.0;
    QTest::newRow("percent 100 keeps") << 1 << 100.0 << 0.0 << 100.0;
  }
  void zoomArithmetic() {
    QFETCH(int, clicks);
    QFETCH(double, percent);
    // X+ rows start from 0..10, percent rows from 0..100. X+ cuts 10% of the span from each side:
    // 0..10 becomes 1..9, then a span of 8 loses 0.8 per side, giving 1.8..8.2.
    Span s = percent == 0.0 ? Span{0, 10} : Span{0, 100};
    for (int i = 0; i < clicks; ++i) s = percent == 0.0 ? stretchX(s) : zoomPercent(s, percent);
    QFETCH(double, lo);
    QFETCH(double, hi);
    // On failure the message shows the span actually reached.
    QVERIFY2(qAbs(s.minimum - lo) < 1e-12 && qAbs(s.maximum - hi) < 1e-12,
             qPrintable(QString("%1..%2").arg(s.minimum).arg(s.maximum)));
  }
};

// No widget is built, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestAxisRules)
#include "tst_results_axes.moc"
