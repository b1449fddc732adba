/*
 * Filters that judge one typed character against the edit's whole current text and keep no state
 * between calls. The speed filter alone turns a comma into a point. The linearizer filter gives a
 * three-way verdict, which can also clear the text, instead of a character.
 */
#include "control/KeyFilters.h"

namespace {
bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
}  // namespace

QChar integerKeyFilter(const QString& currentText, QChar key) {
  if (key.unicode() == kBackspace) return key;
  if (!isAsciiDigit(key)) return QChar(0);
  // Only the first character is checked, so "10" still takes another "0" and becomes "100".
  if (key == u'0' && currentText.startsWith(u'0')) return QChar(0);
  return key;
}

QChar speedKeyFilter(const QString& currentText, QChar key) {
  if (key.unicode() == kBackspace) return key;
  if (key == u',' || key == u'.') return QChar(u'.');
  if (!isAsciiDigit(key)) return QChar(0);
  if (key == u'0' && currentText.startsWith(u'0') && !currentText.contains(u'.')) return QChar(0);
  return key;
}

QChar scaleKeyFilter(const QString& currentText, QChar key) {
  if (!isAsciiDigit(key)) return QChar(0);
  if (key == u'0' && currentText.startsWith(u'0')) return QChar(0);
  return key;
}

LinKey linearizerKeyFilter(const QString& currentText, QChar key, int digits) {
  const qsizetype n = currentText.size();
  if (!isAsciiDigit(key) && key != u'-') return LinKey::Drop;
  if (key == u'0' && n == 0) return LinKey::Drop;
  if (key == u'-' && n != 0) return LinKey::Drop;
  // This comes before the length limits, so a text like "07" or "-05" is cleared whatever its
  // length.
  if (currentText.contains(QStringLiteral("-0")) || currentText.startsWith(u'0')) return LinKey::DropAndClear;
  // The sign does not count against the limit. With digits 4, "-123" (n 4) takes a key and "-1234"
  // (n 5) takes none.
  if (currentText.startsWith(u'-') && n >= digits + 1) return LinKey::Drop;
  if (!currentText.contains(u'-') && n >= digits) return LinKey::Drop;
  return LinKey::Take;
}
