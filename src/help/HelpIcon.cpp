/*
 * Draws the help window's icon at 16, 32 and 48 pixels, a blue rounded square with a bold white
 * question mark centred on it, and collects all three sizes into one QIcon.
 */
#include "help/HelpIcon.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace help {

QIcon helpIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // u scales a 16-unit drawing, so every size keeps the same proportions.
    const double u = size / 16.0;
    p.setPen(QPen(QColor(30, 50, 110), u));
    p.setBrush(QColor(70, 110, 200));
    p.drawRoundedRect(QRectF(1.5 * u, 1.5 * u, 13 * u, 13 * u), 2 * u, 2 * u);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(int(11 * u));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace help
