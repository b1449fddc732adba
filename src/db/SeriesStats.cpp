/*
 * Derives a series' count, extremes, mean, sample deviation and outlier indexes from its
 * strengths, all against one mean.
 */
#include "db/SeriesStats.h"

#include <algorithm>
#include <cmath>

SeriesStats seriesStatistics(const QList<double>& fc) {
  SeriesStats s;
  s.count = int(fc.size());
  if (fc.isEmpty()) return s;
  const auto [lo, hi] = std::minmax_element(fc.begin(), fc.end());
  s.minFc = *lo;
  s.maxFc = *hi;
  s.range = s.maxFc - s.minFc;
  double sum = 0;
  for (double v : fc) sum += v;
  s.meanFc = sum / s.count;
  if (s.count > 1) {
    double sq = 0;
    for (double v : fc) sq += (v - s.meanFc) * (v - s.meanFc);
    s.stdDev = std::sqrt(sq / (s.count - 1));
  }
  // Compared as |fc − mean| · 100 > 15 · mean: a specimen exactly 15 % away is not marked.
  for (int i = 0; i < s.count; ++i) {
    // Example: 30, 32 and 40 give a mean of 34; for 40, |40 − 34|·100 = 600 > 15·34 = 510, so
    // index 2 is marked, while 30 gives 400 and is not.
    if (std::abs(fc[i] - s.meanFc) * 100.0 > kSeriesOutlierPercent * std::abs(s.meanFc)) s.outliers.append(i);
  }
  return s;
}
