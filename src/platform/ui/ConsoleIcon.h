// The console's icon: a press frame with its piston and a specimen cube, on a 16-unit grid
// so that it scales to any size. The window's icon and the desktop's icon files (drawn at
// build time) are both this drawing.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace platform {

inline void drawConsoleIcon(QPainter& p, int size) {
  p.setRenderHint(QPainter::Antialiasing);
  const double u = size / 16.0;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 70, 90));
  p.drawRect(QRectF(1 * u, 1 * u, 14 * u, 2 * u));  // crosshead
  p.drawRect(QRectF(1 * u, 1 * u, 2 * u, 14 * u));  // columns
  p.drawRect(QRectF(13 * u, 1 * u, 2 * u, 14 * u));
  p.drawRect(QRectF(1 * u, 13 * u, 14 * u, 2 * u));  // base
  p.setBrush(QColor(220, 40, 30));
  p.drawRect(QRectF(6 * u, 6.5 * u, 4 * u, 4 * u));  // specimen
  p.setBrush(QColor(150, 160, 175));
  p.drawRect(QRectF(5 * u, 10.5 * u, 6 * u, 2.5 * u));  // piston
}

}  // namespace platform
