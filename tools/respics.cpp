// Draws the run and direction button pictures: a normal and a pressed picture each,
// on the key colour that the console makes transparent (the bottom-left pixel's).
// Only shapes are drawn, so no display and no fonts are needed.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <cstdio>

namespace {

constexpr int kSize = 32;
// The transparent colour of the pictures; no shape uses it.
const QColor kKeyColour(255, 0, 255);

void drawShape(QPainter& p, const QString& kind, const QColor& fill) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(40, 40, 40), 1.5));
  p.setBrush(fill);
  if (kind == "play") {
    p.drawPolygon(QPolygonF({QPointF(9, 6), QPointF(26, 16), QPointF(9, 26)}));
  } else if (kind == "stop") {
    p.drawRect(QRectF(8, 8, 16, 16));
  } else if (kind == "back") {
    // a bar (the initial position) and a double triangle pointing at it
    p.drawRect(QRectF(5, 7, 4, 18));
    p.drawPolygon(QPolygonF({QPointF(10, 16), QPointF(18, 8), QPointF(18, 24)}));
    p.drawPolygon(QPolygonF({QPointF(18, 16), QPointF(26, 8), QPointF(26, 24)}));
  } else if (kind == "up") {
    p.drawPolygon(QPolygonF({QPointF(16, 5), QPointF(27, 17), QPointF(20, 17), QPointF(20, 27), QPointF(12, 27),
                             QPointF(12, 17), QPointF(5, 17)}));
  } else if (kind == "down") {
    p.drawPolygon(QPolygonF({QPointF(16, 27), QPointF(27, 15), QPointF(20, 15), QPointF(20, 5), QPointF(12, 5),
                             QPointF(12, 15), QPointF(5, 15)}));
  }
}

bool makePicture(const QString& dir, const QString& kind, int variant) {
  // Drawn smooth on a transparent sheet, then put on the key colour: a pixel at least
  // half covered keeps its own colour, any other becomes the key. So no pixel is a blend
  // with a background, and the console, which takes the colour of the bottom-left pixel
  // as transparent (the glyph convention), shows the picture on the button's own face.
  QImage sheet(kSize, kSize, QImage::Format_ARGB32);
  sheet.fill(Qt::transparent);
  QPainter p(&sheet);
  QColor fill;
  if (kind == "play") fill = variant == 1 ? QColor(0, 110, 0) : QColor(0, 230, 0);
  if (kind == "stop") fill = variant == 1 ? QColor(150, 0, 0) : QColor(255, 40, 40);
  if (kind == "back") fill = variant == 1 ? QColor(0, 0, 140) : QColor(40, 90, 255);
  if (kind == "up" || kind == "down") fill = variant == 1 ? QColor(90, 90, 90) : QColor(255, 160, 0);
  if (variant == 2) {
    // The pressed picture glows: a lit disc behind the shape.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 200));
    p.drawEllipse(QRectF(1, 1, kSize - 2, kSize - 2));
  }
  drawShape(p, kind, fill);
  p.end();
  QImage img(kSize, kSize, QImage::Format_RGB32);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const QColor c = sheet.pixelColor(x, y);
      img.setPixelColor(x, y, c.alpha() >= 128 ? QColor(c.red(), c.green(), c.blue()) : kKeyColour);
    }
  const QString path = QString("%1/%2%3.bmp").arg(dir, kind).arg(variant);
  if (!img.save(path, "BMP")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <Res folder>\n", argv[0]);
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  for (const char* kind : {"play", "stop", "back", "up", "down"})
    for (int v = 1; v <= 2; ++v)
      if (!makePicture(dir, kind, v)) return 1;
  return 0;
}
