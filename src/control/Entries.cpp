#include "control/Entries.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

EConvertError::EConvertError(const QString& message) : message_(message), utf8_(message.toUtf8()) {}

namespace {

bool isCBlank(QChar c) {
  const char16_t u = c.unicode();
  return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

bool isHexDigit(QChar c) {
  const char16_t u = c.unicode();
  return isDigit(c) || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u <= '9') return u - '0';
  if (u >= 'a') return u - 'a' + 10;
  return u - 'A' + 10;
}

// A "C" locale object that lives for the whole process, so the conversion of the span we
// matched never depends on LC_NUMERIC.
locale_t cLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return loc;
}

}  // namespace

double cTextToNumber(const QString& text) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && isCBlank(text[i])) ++i;

  std::string span;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) span += char(text[i++].unicode());

  qsizetype mantissaDigits = 0;
  while (i < n && isDigit(text[i])) {
    span += char(text[i++].unicode());
    ++mantissaDigits;
  }
  if (i < n && text[i] == u'.') {
    qsizetype j = i + 1;
    std::string fraction = ".";
    while (j < n && isDigit(text[j])) {
      fraction += char(text[j++].unicode());
      ++mantissaDigits;
    }
    if (mantissaDigits > 0) {
      span += fraction;
      i = j;
    }
  }
  if (mantissaDigits == 0) return 0;

  // The exponent belongs to the number only when at least one digit follows it.
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    qsizetype j = i + 1;
    std::string exponent = "e";
    if (j < n && (text[j] == u'+' || text[j] == u'-')) exponent += char(text[j++].unicode());
    qsizetype expDigits = 0;
    while (j < n && isDigit(text[j])) {
      exponent += char(text[j++].unicode());
      ++expDigits;
    }
    if (expDigits > 0) span += exponent;
  }

  // The span holds nothing but a plain decimal number, so the C conversion reads it whole
  // and rounds it correctly (and gives +-HUGE_VAL on overflow).
  return strtod_l(span.c_str(), nullptr, cLocale());
}

int strToIntChecked(const QString& text) {
  const auto fail = [&text]() { return EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text)); };
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';

  int base = 10;
  if (i < n && text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  if (i >= n) throw fail();

  // Accumulated as a magnitude in 64 bits and checked against the 32-bit range on every
  // digit, so a long text cannot overflow the accumulator.
  const int64_t limit = negative ? int64_t(2147483648LL) : int64_t(2147483647LL);
  int64_t magnitude = 0;
  for (; i < n; ++i) {
    const QChar c = text[i];
    int digit;
    if (base == 10 && isDigit(c))
      digit = c.unicode() - '0';
    else if (base == 16 && isHexDigit(c))
      digit = hexValue(c);
    else
      throw fail();
    magnitude = magnitude * base + digit;
    if (magnitude > limit) throw fail();
  }
  return int(negative ? -magnitude : magnitude);
}

QString formatC(const char* fmt, ...) {
  // The C library's own formatting (its rounding of halves included), in the "C"
  // locale for this thread only: a Russian desktop's LC_NUMERIC would write a comma.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  const locale_t previous = uselocale(cLocale);
  char small[256];
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  QByteArray bytes;
  if (n >= int(sizeof small)) {
    bytes.resize(n + 1);
    std::vsnprintf(bytes.data(), size_t(n) + 1, fmt, copy);
    bytes.resize(n);
  } else if (n > 0) {
    bytes = QByteArray(small, n);
  }
  va_end(copy);
  uselocale(previous);
  return QString::fromUtf8(bytes);
}

QString forceReadoutFormat(int forceScale) {
  if (forceScale <= 100) return QStringLiteral(" %7.3f");
  if (forceScale <= 500) return QStringLiteral(" %7.2f");
  if (forceScale <= 2500) return QStringLiteral(" %7.1f");
  return QStringLiteral(" %7.0f");
}

QString forceReadout(double valueKn, int forceScale) {
  if (forceScale <= 100) return formatC(" %7.3f", valueKn);
  if (forceScale <= 500) return formatC(" %7.2f", valueKn);
  if (forceScale <= 2500) return formatC(" %7.1f", valueKn);
  return formatC(" %7.0f", valueKn);
}

QString shortestReal(double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  if (value == 0) return QStringLiteral("0");

  // Fifteen significant digits, correctly rounded: "d.dddddddddddddde+XX".
  const QString sci = QString::asprintf("%.14e", std::fabs(value));
  const qsizetype ePos = sci.indexOf(u'e');
  QString digits = sci.left(ePos).remove(u'.');
  const int exponent = sci.mid(ePos + 1).toInt();
  while (digits.size() > 1 && digits.endsWith(u'0')) digits.chop(1);

  QString out = value < 0 ? QStringLiteral("-") : QString();
  if (exponent >= 15 || exponent < -4) {
    out += digits.left(1);
    if (digits.size() > 1) out += u'.' + digits.mid(1);
    out += u'E' + QString::number(exponent);
  } else if (exponent >= 0) {
    if (digits.size() <= exponent + 1) {
      out += digits + QString(exponent + 1 - digits.size(), u'0');
    } else {
      out += digits.left(exponent + 1) + u'.' + digits.mid(exponent + 1);
    }
  } else {
    out += QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
  }
  return out;
}

QString journalLine(uint32_t counter, double force, double position, double deformation) {
  return formatC(" [%03u]  F=%7.3f кН    L=%7.3f мм    D=%7.3f мм ", unsigned(counter), double(float(force)),
                 double(float(position)), double(float(deformation)));
}
