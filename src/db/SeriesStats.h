// The statistics of a series of specimens (the cubes of one batch tested together): their
// count, the mean strength, the spread, and which specimens lie too far from the mean.
#pragma once

#include <QList>

struct SeriesStats {
  int count = 0;
  double meanFc = 0;  // MPa
  double minFc = 0;
  double maxFc = 0;
  double range = 0;   // max − min
  double stdDev = 0;  // sample standard deviation (n − 1); 0 for fewer than two specimens
  // Indexes (into the values given) of the specimens more than 15 % from the mean.
  QList<int> outliers;
};

// How far from the mean, in per cent of it, a specimen may lie before it is marked: the
// usual check of a triple.
constexpr int kSeriesOutlierPercent = 15;

// Pure: the statistics of the strengths fc (MPa) of a series, in the order given.
SeriesStats seriesStatistics(const QList<double>& fc);
