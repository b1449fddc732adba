// The strength and loading-rate evaluation on synthetic records: a steady ramp, too fast a
// rate, a step change of rate, a preload, a test too short to judge, no area.
#include <QLocale>
#include <QTest>
#include <cmath>
#include <vector>

#include "results/Strength.h"

namespace {

// A record sampled every 100 ms: the force (kN) given by the pieces (duration s, rate kN/s)
// in turn from `start` kN, then a fall to a tenth of the peak over 0.5 s (the break).
struct Record {
  // These are parallel arrays: entry i of timeMs and forceN form one sample, and their data
  // pointers go straight to evaluateStrength.
  std::vector<uint32_t> timeMs;
  std::vector<int32_t> forceN;
};
// Each piece adds lround(seconds × 10) samples. So 66.7 s at 13.5 kN/s gives 667 steps and a peak
// of 900.45 kN, the Fmax the summary prints.
Record ramp(double start, const std::vector<std::pair<double, double>>& pieces) {
  Record r;
  double t = 0, f = start;
  r.timeMs.push_back(0);
  r.forceN.push_back(int32_t(f * 1000));
  for (const auto& [seconds, rate] : pieces) {
    for (int i = 0; i < int(std::lround(seconds * 10)); ++i) {
      t += 0.1;
      // The force is summed in doubles and only rounded on storing, so rounding does not pile up
      // over hundreds of steps.
      f += rate * 0.1;
      r.timeMs.push_back(uint32_t(std::lround(t * 1000)));
      r.forceN.push_back(int32_t(std::lround(f * 1000)));
    }
  }
  // Five samples after the peak scale it by 1 - 0.18 i, ending at 1 - 0.9, a tenth. f stays at the
  // peak, so no later sample exceeds it.
  for (int i = 1; i <= 5; ++i) {
    r.timeMs.push_back(uint32_t(std::lround((t + 0.1 * i) * 1000)));
    r.forceN.push_back(int32_t(std::lround(f * 1000 * (1 - 0.18 * i))));
  }
  return r;
}

// 150 × 150 mm. A rate of 13.5 kN/s is 13500 N/s over 22500 mm², which is 0.6 MPa/s.
constexpr int kCube150 = 22500;  // mm²

}  // namespace

class TestStrength : public QObject {
  Q_OBJECT

 private slots:
  // A negative rateMpa means the rate's value is not compared. The last three columns are read
  // only when a rate is found.
  void cases_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<QList<QPointF>>("pieces");  // (seconds, kN/s)
    QTest::addColumn<int>("area");
    QTest::addColumn<bool>("hasRate");
    QTest::addColumn<double>("rateMpa");
    QTest::addColumn<bool>("inRange");
    QTest::addColumn<bool>("constant");
    QTest::addColumn<bool>("initialOk");
    // 0.6 MPa/s on a 150 mm cube is 13.5 kN/s; to 900 kN (40 MPa) in 66.7 s.
    QTest::newRow("0.6 MPa/s, steady") << 0.0 << QList<QPointF>{{66.7, 13.5}} << kCube150 << true << 0.600 << true
                                       << true << true;
    // 20.25 kN/s is 0.9 MPa/s, and 44.4 s of it reaches about 899 kN.
    QTest::newRow("0.9 MPa/s: too fast") << 0.0 << QList<QPointF>{{44.4, 20.25}} << kCube150 << true << 0.900 << false
                                         << true << true;
    // The steady rate (within 10 % of the slope) begins only at the step: both the
    // constancy and the initial load fail.
    QTest::newRow("a 20 % step in rate at 60 %")
        << 0.0 << QList<QPointF>{{40.0, 13.5}, {22.2, 16.2}} << kCube150 << true << -1.0 << true << false << false;
    // 1 s at 180 kN/s gives 180 kN, 20 % of the 900 kN peak, and 53.3 s at 13.5 kN/s adds the
    // remaining 720.
    QTest::newRow("preload to 20 %, then steady")
        << 0.0 << QList<QPointF>{{1.0, 180.0}, {53.3, 13.5}} << kCube150 << true << 0.600 << true << true << true;
    // 2 s at 180 kN/s reaches 360 kN, 40 % of 900, and the steady part starts only there.
    QTest::newRow("preload to 40 %: the window starts in it")
        << 0.0 << QList<QPointF>{{2.0, 180.0}, {40.0, 13.5}} << kCube150 << true << -1.0 << true << false << false;
    // 10 s at 13.5 kN/s reaches 135 kN, half a second at -250 drops it to 10 kN, and 60 s more
    // ends at 820 kN.
    QTest::newRow("a collapse at 15 %, then reloaded steadily")
        << 0.0 << QList<QPointF>{{10.0, 13.5}, {0.5, -250.0}, {60.0, 13.5}} << kCube150 << true << 0.600 << true << true
        << true;
    // 15 samples reach 20.25 kN: enough for a strength of 0.9 MPa but no rate.
    QTest::newRow("broken after 1.5 s: too short")
        << 0.0 << QList<QPointF>{{1.5, 13.5}} << kCube150 << false << 0.0 << false << false << false;
  }
  // Each piece travels through the table as a QPointF, x the duration and y the rate, and is
  // unpacked into the pairs ramp takes.
  void cases() {
    QFETCH(double, start);
    QFETCH(QList<QPointF>, pieces);
    QFETCH(int, area);
    QFETCH(bool, hasRate);
    QFETCH(double, rateMpa);
    QFETCH(bool, inRange);
    QFETCH(bool, constant);
    QFETCH(bool, initialOk);
    std::vector<std::pair<double, double>> p;
    for (const QPointF& q : pieces) p.emplace_back(q.x(), q.y());
    const Record rec = ramp(start, p);
    const StrengthResult r = evaluateStrength(rec.timeMs.data(), rec.forceN.data(), int32_t(rec.timeMs.size()), area,
                                              StrengthStandard::En12390_3);
    QVERIFY(r.hasStrength);
    QCOMPARE(r.fcMpa, r.fmaxKn * 1000 / area);
    QCOMPARE(r.hasRate, hasRate);
    if (!hasRate) {
      QVERIFY(!r.noRate.isEmpty());
      QVERIFY(!r.judged);
      return;
    }
    // Compared to three decimals, the precision the summary prints.
    if (rateMpa >= 0) QCOMPARE(std::round(r.rateMpaPerS * 1000) / 1000, rateMpa);
    // Both sides are in kN/s to three decimals: MPa/s × mm² gives N/s, rounded to whole newtons
    // per second and divided by 1000.
    QCOMPARE(std::round(r.rateKnPerS * 1000) / 1000, std::round(r.rateMpaPerS * area) / 1000);
    QVERIFY(r.judged);
    QCOMPARE(r.rateInRange, inRange);
    QCOMPARE(r.rateConstant, constant);
    QCOMPARE(r.initialLoadOk, initialOk);
    QCOMPARE(r.passed(), inRange && constant && initialOk);
  }

  // Without an area: no strength, the rate in kN/s only, no verdict.
  void noArea() {
    const Record rec = ramp(0, {{66.7, 13.5}});
    const StrengthResult r = evaluateStrength(rec.timeMs.data(), rec.forceN.data(), int32_t(rec.timeMs.size()), 0,
                                              StrengthStandard::En12390_3);
    QVERIFY(!r.hasStrength);
    QVERIFY(r.hasRate);
    // With area 0 the rate is still found, and the 13.5 kN/s ramp reads back to two decimals.
    QCOMPARE(std::round(r.rateKnPerS * 100) / 100, 13.5);
    QVERIFY(!r.judged);
  }

  // The lines the operator reads, decimal points whatever the locale.
  void texts() {
    const Record good = ramp(0, {{66.7, 13.5}});
    const Record fast = ramp(0, {{44.4, 20.25}});
    const Record shortOne = ramp(0, {{1.5, 13.5}});
    const auto eval = [](const Record& rec, int area, StrengthStandard s) {
      return evaluateStrength(rec.timeMs.data(), rec.forceN.data(), int32_t(rec.timeMs.size()), area, s);
    };
    // Russian would write decimal commas, so the expected points show that the texts ignore the
    // default locale.
    QLocale::setDefault(QLocale(QLocale::Russian));
    const StrengthResult g = eval(good, kCube150, StrengthStandard::En12390_3);
    // 900.45 kN over 22500 mm² is 40.02 MPa.
    QCOMPARE(strengthSummary(g), QStringLiteral("fc = 40.020 МПа   v = 0.600 МПа/с ✓"));
    QCOMPARE(strengthVerdict(g), QStringLiteral("соответствует"));
    QVERIFY2(strengthReport(g, StrengthStandard::En12390_3)
                 .startsWith(QStringLiteral("fc = 40.020 МПа;  EN 12390-3: скорость 0.600 МПа/с (13.50 кН/с) — "
                                            "соответствует, постоянство ±")),
             qPrintable(strengthReport(g, StrengthStandard::En12390_3)));
    const StrengthResult f = eval(fast, kCube150, StrengthStandard::En12390_3);
    QVERIFY(strengthSummary(f).endsWith(QStringLiteral("v = 0.900 МПа/с ✗")));
    QCOMPARE(strengthVerdict(f), QStringLiteral("не соответствует"));
    QVERIFY(strengthReport(f, StrengthStandard::En12390_3).contains(QStringLiteral("кН/с) — не соответствует, ")));
    // With area 0, the force in kN and the rate in kN/s take the place of fc and MPa/s.
    QCOMPARE(strengthSummary(eval(good, 0, StrengthStandard::En12390_3)),
             QStringLiteral("Fmax = 900.450 кН   v = 13.50 кН/с"));
    QCOMPARE(strengthVerdict(eval(good, 0, StrengthStandard::En12390_3)), QString());
    const StrengthResult s = eval(shortOne, kCube150, StrengthStandard::En12390_3);
    // 20.25 kN over 22500 mm² is 0.9 MPa, and the rate shows as a dash.
    QCOMPARE(strengthSummary(s), QStringLiteral("fc = 0.900 МПа   v = —"));
    QCOMPARE(strengthReport(s, StrengthStandard::En12390_3),
             QStringLiteral("fc = 0.900 МПа;  скорость не оценена: нагружение слишком короткое для оценки скорости"));
    QVERIFY(!strengthReport(eval(good, kCube150, StrengthStandard::None), StrengthStandard::None)
                 .contains(QStringLiteral("соответствует")));
    // setDefault holds for the whole process, so the C locale is put back for the slots after this
    // one.
    QLocale::setDefault(QLocale::c());
  }

  void standards() {
    QCOMPARE(strengthStandardFromName(QStringLiteral("ASTM C39")), StrengthStandard::AstmC39);
    QCOMPARE(strengthStandardFromName(QStringLiteral("none")), StrengthStandard::None);
    QCOMPARE(strengthStandardFromName(QStringLiteral("EN 12390-3")), StrengthStandard::En12390_3);
    // An empty name falls back to EN 12390-3.
    QCOMPARE(strengthStandardFromName(QString()), StrengthStandard::En12390_3);
    // 0.25 MPa/s passes ASTM C39 and fails EN 12390-3.
    const Record rec = ramp(0, {{160.0, 5.625}});
    const auto judge = [&](StrengthStandard s) {
      return evaluateStrength(rec.timeMs.data(), rec.forceN.data(), int32_t(rec.timeMs.size()), kCube150, s);
    };
    // 160 s at 5.625 kN/s is 900 kN at 0.25 MPa/s.
    QVERIFY(judge(StrengthStandard::AstmC39).passed());
    QVERIFY(!judge(StrengthStandard::En12390_3).rateInRange);
    QVERIFY(!judge(StrengthStandard::None).judged);
  }
};

QTEST_APPLESS_MAIN(TestStrength)
#include "tst_results_strength.moc"
