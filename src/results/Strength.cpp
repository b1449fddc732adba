/*
 * Judges a compression test's loading against a strength standard and words the outcome.
 * evaluateStrength finds the peak and fits a least-squares line to the rising branch between 30 %
 * and 90 % of it. From that slope it derives the rate, its worst one-second deviation and the load
 * at which steady loading began. strengthRule supplies the bounds these are compared with. The
 * summary, report and verdict functions only format a StrengthResult, in MPa when an area is given
 * and kN otherwise.
 */
#include "results/Strength.h"

#include <algorithm>
#include <cmath>
#include <vector>

StrengthStandard strengthStandardFromName(const QString& name) {
  const QString n = name.trimmed().toUpper();
  if (n == QStringLiteral("ASTM C39")) return StrengthStandard::AstmC39;
  if (n == QStringLiteral("NONE")) return StrengthStandard::None;
  // Any other name, unknown ones included, is taken as EN 12390-3.
  return StrengthStandard::En12390_3;
}

StrengthRule strengthRule(StrengthStandard standard) {
  switch (standard) {
    case StrengthStandard::AstmC39:
      return {0.20, 0.30, 10.0, 30.0};  // 0.25 ± 0.05 MPa/s
    case StrengthStandard::En12390_3:
    case StrengthStandard::None:
      break;
  }
  // None shares this rule; evaluateStrength judges nothing for None and uses only its constancy
  // bound to find the initial load.
  return {0.40, 0.80, 10.0, 30.0};  // a rate chosen within 0.6 ± 0.2 MPa/s, held within ±10 %
}

QString strengthStandardName(StrengthStandard standard) {
  switch (standard) {
    case StrengthStandard::AstmC39:
      return QStringLiteral("ASTM C39");
    case StrengthStandard::None:
      return QStringLiteral("none");
    case StrengthStandard::En12390_3:
      break;
  }
  return QStringLiteral("EN 12390-3");
}

QString strengthVerdict(const StrengthResult& r) {
  if (!r.judged) return QString();
  return r.passed() ? QStringLiteral("соответствует") : QStringLiteral("не соответствует");
}

QString strengthSummary(const StrengthResult& r) {
  QString s = r.hasStrength ? QString::asprintf("fc = %.3f ", r.fcMpa) + QStringLiteral("МПа")
                            : QString::asprintf("Fmax = %.3f ", r.fmaxKn) + QStringLiteral("кН");
  if (!r.hasRate)
    s += QStringLiteral("   v = —");
  else if (r.hasStrength)
    s += QString::asprintf("   v = %.3f ", r.rateMpaPerS) + QStringLiteral("МПа/с");
  else
    s += QString::asprintf("   v = %.2f ", r.rateKnPerS) + QStringLiteral("кН/с");
  if (r.judged) s += r.passed() ? QStringLiteral(" ✓") : QStringLiteral(" ✗");
  return s;
}

QString strengthReport(const StrengthResult& r, StrengthStandard standard) {
  QString s = r.hasStrength ? QString::asprintf("fc = %.3f ", r.fcMpa) + QStringLiteral("МПа")
                            : QString::asprintf("Fmax = %.3f ", r.fmaxKn) + QStringLiteral("кН, площадь не задана");
  // Without a rate, the report ends with the reason evaluateStrength gave.
  if (!r.hasRate) return s + QStringLiteral(";  скорость не оценена: ") + r.noRate;
  // Empty when not judged, so an unjudged report shows its figures without verdicts.
  const auto verdict = [&](bool ok) {
    return r.judged ? (ok ? QStringLiteral(" — соответствует") : QStringLiteral(" — не соответствует")) : QString();
  };
  s += QStringLiteral(";  ");
  if (r.judged) s += strengthStandardName(standard) + QStringLiteral(": ");
  s += QStringLiteral("скорость ");
  if (r.hasStrength) s += QString::asprintf("%.3f ", r.rateMpaPerS) + QStringLiteral("МПа/с (");
  s += QString::asprintf("%.2f ", r.rateKnPerS) + QStringLiteral("кН/с");
  if (r.hasStrength) s += QStringLiteral(")");
  s += verdict(r.rateInRange);
  s += QStringLiteral(", постоянство ") + QString::asprintf("±%.1f %%", r.constancyPct) + verdict(r.rateConstant);
  s += QStringLiteral(", начальная нагрузка ") + QString::asprintf("%.0f %%", r.initialLoadPct) +
       verdict(r.initialLoadOk);
  return s;
}

namespace {

// The force (N) at time t (s), linear between the samples around it.
double forceAt(const uint32_t* timeMs, const int32_t* forceN, int32_t from, int32_t to, double t) {
  const double ms = t * 1000.0;
  int32_t i = from;
  while (i + 1 <= to && double(timeMs[i + 1]) < ms) ++i;
  if (i >= to) return forceN[to];
  const double t0 = timeMs[i], t1 = timeMs[i + 1];
  // Two samples at one time: the later force is taken instead of dividing by zero.
  if (t1 <= t0) return forceN[i + 1];
  return forceN[i] + (forceN[i + 1] - forceN[i]) * (ms - t0) / (t1 - t0);
}

}  // namespace

StrengthResult evaluateStrength(const uint32_t* timeMs, const int32_t* forceN, int32_t count, int areaMm2,
                                StrengthStandard standard) {
  StrengthResult r;
  if (count <= 0) {
    r.noRate = QStringLiteral("нет измерений");
    return r;
  }
  // max_element returns the first of equal maxima, so the earliest peak is used.
  const int32_t peak = int32_t(std::max_element(forceN, forceN + count) - forceN);
  const double fmax = forceN[peak];
  r.fmaxKn = fmax / 1000.0;
  r.hasStrength = areaMm2 >= 1;
  if (r.hasStrength) r.fcMpa = fmax / areaMm2;

  // The window: the rising branch just before the peak, from its last rise through 30 %
  // to its last crossing of 90 %.
  int32_t last = peak;
  while (last > 0 && forceN[last] > 0.9 * fmax) --last;
  int32_t first = last;
  while (first > 0 && forceN[first - 1] >= 0.3 * fmax) --first;
  const int32_t n = last - first + 1;
  const double spanS = n > 0 ? (double(timeMs[last]) - double(timeMs[first])) / 1000.0 : 0.0;
  // Example: with Fmax 100 kN, last is the last sample at or below 90 kN before the peak, and
  // first is the earliest of the unbroken run at or above 30 kN ending there. A jump from below 30
  // % straight past 90 % leaves last itself below 30 %.
  if (fmax <= 0 || n < 10 || spanS < 2.0 || forceN[last] < 0.3 * fmax) {
    r.noRate = QStringLiteral("нагружение слишком короткое для оценки скорости");
    return r;
  }

  // Least squares of force (N) against time (s).
  double st = 0, sf = 0;
  for (int32_t i = first; i <= last; ++i) {
    st += timeMs[i] / 1000.0;
    sf += forceN[i];
  }
  const double mt = st / n, mf = sf / n;
  double stt = 0, stf = 0;
  for (int32_t i = first; i <= last; ++i) {
    const double dt = timeMs[i] / 1000.0 - mt;
    stt += dt * dt;
    stf += dt * (forceN[i] - mf);
  }
  const double slopeN = stt > 0 ? stf / stt : 0.0;  // N/s
  if (slopeN <= 0) {
    r.noRate = QStringLiteral("нагрузка в окне не растёт");
    return r;
  }
  r.hasRate = true;
  r.rateKnPerS = slopeN / 1000.0;
  if (r.hasStrength) r.rateMpaPerS = slopeN / areaMm2;

  // The mean rate of each whole second of the window, against the slope.
  const double t0 = timeMs[first] / 1000.0, t1 = timeMs[last] / 1000.0;
  double worst = 0;
  // Example: a slope of 5000 N/s and a second in which the force rises 5600 N give a deviation of
  // 12 %. The 1e-9 lets a last second ending exactly at t1 count.
  for (double a = t0; a + 1.0 <= t1 + 1e-9; a += 1.0) {
    const double rate = forceAt(timeMs, forceN, first, last, a + 1.0) - forceAt(timeMs, forceN, first, last, a);
    worst = std::max(worst, std::fabs(rate - slopeN) / slopeN * 100.0);
  }
  r.constancyPct = worst;

  // The initial load: walking back from the window's end a second at a time while the
  // mean rate stays within the bound of the slope, the load where the steady loading began.
  const StrengthRule rule = strengthRule(standard);
  double from = t1;
  const double start = timeMs[0] / 1000.0;
  // Walks back over the whole record up to the window's end, not only the window. It also stops
  // when less than a second is left before the first sample.
  while (from - 1.0 >= start - 1e-9) {
    const double rate = forceAt(timeMs, forceN, 0, last, from) - forceAt(timeMs, forceN, 0, last, from - 1.0);
    if (std::fabs(rate - slopeN) / slopeN * 100.0 > rule.constancyPct) break;
    from -= 1.0;
  }
  r.initialLoadPct = forceAt(timeMs, forceN, 0, last, from) / fmax * 100.0;

  if (standard != StrengthStandard::None && r.hasStrength) {
    r.judged = true;
    // The rates are judged as shown, to three decimals.
    const double shown = std::round(r.rateMpaPerS * 1000.0) / 1000.0;
    r.rateInRange = shown >= rule.minRate - 1e-9 && shown <= rule.maxRate + 1e-9;
    r.rateConstant = r.constancyPct <= rule.constancyPct;
    r.initialLoadOk = r.initialLoadPct <= rule.initialLoadPct + 1e-9;
  }
  return r;
}
