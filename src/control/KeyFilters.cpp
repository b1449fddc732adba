#include "control/KeyFilters.h"

namespace {
bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
}  // namespace

QChar integerKeyFilter(const QString& currentText, QChar key) {
  if (key.unicode() == kBackspace) return key;
  if (!isAsciiDigit(key)) return QChar(0);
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
