// Draws the console's icon for the desktop (the menu entry, the window list) as PNG
// files of the given sizes: the window icon's own drawing. Only shapes are drawn: no
// display and no fonts are needed.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/ConsoleIcon.h"

namespace {

QImage drawIcon(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  platform::drawConsoleIcon(p, size);
  p.end();
  return img;
}

}  // namespace

// usage: ostrak_appicon <size> <file.png> [<size> <file.png>...]
int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: %s <size> <file.png> [<size> <file.png>...]\n", argv[0]);
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const int size = std::atoi(argv[i]);
    const QString path = QString::fromLocal8Bit(argv[i + 1]);
    if (size < 16 || size > 1024 || !drawIcon(size).save(path, "PNG")) {
      std::fprintf(stderr, "cannot write a %s px icon to %s\n", argv[i], argv[i + 1]);
      return 1;
    }
  }
  return 0;
}
