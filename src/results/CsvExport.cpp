#include "results/CsvExport.h"

#include <algorithm>
#include <cstdio>

#include "results/TTestRecord.h"

namespace CsvExport {

namespace {

// A sample line is at most three 11-character numbers, two semicolons and the line feed.
constexpr int kLineBuffer = 64;

// Appends one sample line to out. The C library formats plain integers the same in every
// locale. long long holds the unsigned 32-bit time on every platform and prints as "%ld".
void appendSample(QByteArray& out, uint32_t timeMs, int32_t deformUm, int32_t forceN) {
  char line[kLineBuffer];
  const int n = std::snprintf(line, sizeof line, "%6lld;%6lld;%6lld\n", static_cast<long long>(timeMs),
                              static_cast<long long>(deformUm), static_cast<long long>(forceN));
  out.append(line, n);
}

}  // namespace

bool fitsFileName(const QString& text) {
  static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
  return std::none_of(text.begin(), text.end(),
                      [](QChar c) { return c.category() == QChar::Other_Control || forbidden.contains(c); });
}

QString fileName(const QDateTime& moment, const QString& series, const QString& marking) {
  if (!fitsFileName(series) || !fitsFileName(marking)) return QString();
  const QDate d = moment.date();
  const QTime t = moment.time();
  return QString::asprintf("%u-%02u-%02u_%02u%02u_", unsigned(d.year()), unsigned(d.month()), unsigned(d.day()),
                           unsigned(t.hour()), unsigned(t.minute())) +
         series + u'_' + marking + QStringLiteral(".csv");
}

QByteArray headerLine() {
  char line[kLineBuffer];
  const int n =
      std::snprintf(line, sizeof line, "%s;%s;%s\n", "   t, milliSecond   ", " D, microMeter  ", "    F, Nuton    ");
  return QByteArray(line, n);
}

QByteArray sampleLine(uint32_t timeMs, int32_t deformUm, int32_t forceN) {
  QByteArray out;
  appendSample(out, timeMs, deformUm, forceN);
  return out;
}

QByteArray fileBytes(const TTestRecord& record) {
  const int32_t count = std::clamp(record.sampleCount, 0, TTestRecord::kMaxSamples);
  QByteArray out = headerLine();
  out.reserve(out.size() + qsizetype(count) * 21);  // a typical line: three six-character columns
  for (int32_t i = 0; i < count; ++i) appendSample(out, record.timeMs[i], record.deformUm[i], record.forceN[i]);
  return out;
}

}  // namespace CsvExport
