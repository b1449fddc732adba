// Result files for the database tests, made by the console's own writer: a loading curve at
// a steady rate up to a peak, then the break.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cmath>
#include <memory>
#include <optional>

#include "db/TestRow.h"
#include "results/ResultFile.h"
#include "results/TTestRecord.h"

// Samples every 100 ms rising at rateKnS to peakKn, then five falling ones; deformation
// grows 2 µm a sample. 0.6 MPa/s on a 150 mm cube (22500 mm²) is 13.5 kN/s.
inline QByteArray resultFileBytes(const QString& series, const QString& marking, const QString& area, double peakKn,
                                  double rateKnS = 13.5, const QString& date = QStringLiteral("05.03.2024")) {
  auto r = std::make_unique<TTestRecord>();
  int n = 0;
  const int rising = int(std::lround(peakKn / rateKnS * 10));
  for (int i = 0; i <= rising; ++i, ++n) {
    r->timeMs[n] = uint32_t(i) * 100u;
    r->forceN[n] = int32_t(std::lround(peakKn * 1000.0 * i / rising));
    r->deformUm[n] = 2 * n;
  }
  for (int i = 1; i <= 5; ++i, ++n) {
    r->timeMs[n] = uint32_t(rising + i) * 100u;
    r->forceN[n] = int32_t(std::lround(peakKn * 1000.0 * (1 - 0.18 * i)));
    r->deformUm[n] = 2 * n;
  }
  r->sampleCount = n;
  ResultFile::SaveValues v;
  v.dateText = date;
  v.lengthScale = 50;
  v.forceScale = 2500;
  v.areaValue = area.toInt();
  return ResultFile::fileBytes(*r, {QStringLiteral("150х150х150"), marking, series, area}, v);
}

// A row as a saved test gives it: a 150 mm cube of press 1207 (fc in MPa, none without an
// area: then Fmax 12.5 kN), loaded at 0.6 MPa/s, its file "/lab/<marking>.zqd"; the checksum
// of the marking's bytes unless one is given.
inline TestRow makeTestRow(const QString& series, const QString& marking, std::optional<double> fc,
                           const QString& verdict, const QDateTime& at, const QString& operatorName,
                           const QString& checksum = QString()) {
  TestRow r;
  r.testedAt = at;
  r.operatorName = operatorName;
  r.machineName = QStringLiteral("Пресс-1");
  r.serialNumber = 1207;
  r.series = series;
  r.marking = marking;
  r.size = QStringLiteral("150х150х150");
  r.areaMm2 = fc ? 22500 : 0;
  r.program = QStringLiteral("Нагрузить до 1000 кН");
  r.fmaxKn = fc ? *fc * 22.5 : 12.5;
  r.dmaxMm = 1.25;
  r.fcMpa = fc;
  if (fc) r.rateMpaPerS = 0.6;
  r.rateKnPerS = 13.5;
  r.verdict = verdict;
  r.standard = QStringLiteral("EN 12390-3");
  r.filePath = QStringLiteral("/lab/%1.zqd").arg(marking);
  r.checksum = checksum.isEmpty() ? fileChecksum(marking.toUtf8()) : checksum;
  return r;
}
