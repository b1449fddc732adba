// Reading the operator's numeric entries and formatting numbers for display and the
// journal. Everything here is independent of the process locale: a Russian desktop sets
// LC_NUMERIC, and the entries and readouts must still use a decimal point.
#pragma once

#include <QString>
#include <cstdint>
#include <exception>

// The conversion error of integer entries. message() is the text the operator sees.
class EConvertError : public std::exception {
 public:
  explicit EConvertError(const QString& message);
  QString message() const { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  QByteArray utf8_;
};

// Reads a real entry the way the C library's text-to-number conversion does in the "C"
// locale: leading blanks skipped, then the longest leading decimal number (sign, digits,
// '.', exponent); no number gives 0. Infinity, NaN and hexadecimal forms are not numbers
// here. A number too large for a double gives +-HUGE_VAL, as the C library does.
double cTextToNumber(const QString& text);

// Reads an integer entry: leading blanks, an optional sign, then decimal digits or
// hexadecimal digits after "$" or "0x". Anything else (trailing blanks included), an empty
// text, or a value outside the 32-bit signed range throws EConvertError with
// "'<text>' is not a valid integer value".
int strToIntChecked(const QString& text);

// C-style formatting with a decimal point whatever the locale.
QString formatC(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Format of the force readout, chosen by the force full scale in kN:
// up to 100 " %7.3f", 101..500 " %7.2f", 501..2500 " %7.1f", above " %7.0f".
QString forceReadoutFormat(int forceScale);
// The force readout text for a value in kN.
QString forceReadout(double valueKn, int forceScale);

// The shortest text of a real, up to 15 significant digits, '.' as the decimal point:
// 5 -> "5", 2.5 -> "2.5", 0.0001 -> "0.0001", 1e-5 -> "1E-5", 1e15 -> "1E15".
QString shortestReal(double value);

// One journal line; each value is rounded to single precision before it is formatted.
QString journalLine(uint32_t counter, double force, double position, double deformation);
