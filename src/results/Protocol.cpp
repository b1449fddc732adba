/*
 * Builds the heading lines of the printed loading protocol, the rectangle the chart is printed
 * into and the protocol's PDF name. The specimen line takes its texts by splitting its literal at
 * each "%s", so nothing typed is read as a format. The results line goes through snprintf under a
 * per-thread "C" locale. The result line is the strength report shifted right by twenty spaces.
 */
#include "results/Protocol.h"

#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The heading's literals, exactly as printed.
const char* const kTitleLine = "                            ПРОТОКОЛ НАГРУЖЕНИЯ №______    от    %s ";
const char* const kRuleLine = "        ______________________________________________________________________________ ";
const char* const kBlankLine = "  ";
const char* const kSpecimenLine =
    "        ОБРАЗЕЦ:   Серия ( описание )...%s    Маркировка...%s     Размеры...%s    Площадь...%s";
const char* const kResultsLine = "        РЕЗУЛЬТАТЫ: Dmax= %5.2f мм   при   Fmax= %5.2f кН ";

// The literal with each "%s" replaced by the next text, as it is: a '%' in a text is
// never taken for a conversion.
QString fillTexts(const char* literal, const QStringList& texts) {
  // Four "%s" give five parts. A literal without any gives one part and comes back unchanged. A
  // text missing from the list is put in as empty.
  const QStringList parts = QString::fromUtf8(literal).split(QStringLiteral("%s"));
  QString out = parts.first();
  for (qsizetype i = 1; i < parts.size(); ++i) out += texts.value(i - 1) + parts[i];
  return out;
}

// printf formatting of two doubles in the "C" locale for this thread only: a Russian
// desktop's LC_NUMERIC would write a decimal comma.
QString formatTwoInC(const char* fmt, double a, double b) {
  // Made once and kept for the process. uselocale changes only the calling thread, and the
  // previous locale is restored before returning.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  const locale_t previous = uselocale(cLocale);
  std::vector<char> bytes(128);
  int n = std::snprintf(bytes.data(), bytes.size(), fmt, a, b);
  // snprintf reports the length it needed, so a second call with that many bytes plus the
  // terminator writes the whole text. A negative result, an encoding error, gives an empty string.
  if (n >= int(bytes.size())) {  // a huge value: every digit is written
    bytes.resize(size_t(n) + 1);
    n = std::snprintf(bytes.data(), bytes.size(), fmt, a, b);
  }
  uselocale(previous);
  return QString::fromUtf8(bytes.data(), std::max(n, 0));
}

// Only '/' is replaced and a '_' already in the text stays, so "A/1" and "A_1" give the same part.
QString fileNamePart(QString text) { return text.replace(QLatin1Char('/'), QLatin1Char('_')); }

}  // namespace

QString protocolResultLine(const QString& report) { return QString(20, QLatin1Char(' ')) + report; }

QStringList protocolHeading(const QString& dateText, const SpecimenTexts& specimen, double deformAtMax,
                            double forceMax) {
  const QString blank = QString::fromUtf8(kBlankLine);
  return {fillTexts(kTitleLine, {dateText}),
          QString::fromUtf8(kRuleLine),
          blank,
          fillTexts(kSpecimenLine, {specimen.series, specimen.marking, specimen.size, specimen.area}),
          blank,
          formatTwoInC(kResultsLine, deformAtMax, forceMax),
          blank};
}

QRectF protocolPrintRect(const QSizeF& pagePixels) {
  const double marginX = std::round(pagePixels.width() * 0.15);
  const double marginY = std::round(pagePixels.height() * 0.15);
  const double left = marginX - 800, top = marginY - 800;
  const double right = pagePixels.width() - marginX + 800, bottom = pagePixels.height() - marginY + 600;
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QString protocolFileName(const QDateTime& moment, const QString& series, const QString& marking) {
  const QDate d = moment.date();
  const QTime t = moment.time();
  return QString::asprintf("%u-%02u-%02u_%02u%02u_", unsigned(d.year()), unsigned(d.month()), unsigned(d.day()),
                           unsigned(t.hour()), unsigned(t.minute())) +
         fileNamePart(series) + QLatin1Char('_') + fileNamePart(marking) + QStringLiteral(".pdf");
}
