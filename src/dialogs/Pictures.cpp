/*
 * Draws the two button icons with QPainter onto transparent 32×32 pixmaps, using antialiased,
 * round-capped strokes 5 pixels wide.
 */
#include "dialogs/Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace dialogs {

namespace {
QPixmap canvas() {
  QPixmap pm(32, 32);
  // A new QPixmap's content is undefined; the transparent fill makes everything outside the stroke
  // see-through.
  pm.fill(Qt::transparent);
  return pm;
}
}  // namespace

QIcon acceptPicture() {
  QPixmap pm = canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath tick;
  tick.moveTo(5, 17);
  tick.lineTo(13, 25);
  tick.lineTo(27, 7);
  p.setPen(QPen(QColor(0, 128, 0), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(tick);
  return QIcon(pm);
}

QIcon cancelPicture() {
  QPixmap pm = canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(200, 0, 0), 5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(8, 8, 24, 24);
  p.drawLine(24, 8, 8, 24);
  return QIcon(pm);
}

}  // namespace dialogs
