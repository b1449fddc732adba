/*
 * Shows a fixed-size about window on a white background, centered on the primary screen. A banner
 * runs across the top, with the title and version under it and a rule and small picture at the
 * bottom right. Every child ignores the mouse, so a left click anywhere reaches mousePressEvent
 * and closes the window with accept.
 */
#include "dialogs/TFormAbout.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// A picture stretched to its frame; the pictures are JPEG images kept with the window.
QLabel* picture(const QString& name, const QString& resource, QSize size, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setFixedSize(size);
  l->setScaledContents(true);
  // Loaded from the Qt resource path; a missing resource gives a null pixmap and an empty frame.
  l->setPixmap(QPixmap(resource));
  l->setAttribute(Qt::WA_TransparentForMouseEvents);  // a click on it closes the window too
  return l;
}
}  // namespace

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormAbout"));
  setWindowTitle(QStringLiteral("О программе..."));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // A white window background; autoFillBackground makes the dialog paint it itself.
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setAutoFillBackground(true);

  Image1 = picture(QStringLiteral("Image1"), QStringLiteral(":/about/banner.jpg"), QSize(520, 110), this);
  lbTitle = new QLabel(QStringLiteral("Управляющая программа    \" Ostrak Devir Base\""), this);
  lbTitle->setObjectName(QStringLiteral("lbTitle"));
  QFont title(QStringLiteral("Liberation Serif"));
  // The serif style hint lets font matching fall back to a serif face when the named family is
  // absent.
  title.setStyleHint(QFont::Serif);
  title.setPointSize(15);
  title.setBold(true);
  lbTitle->setFont(title);
  QPalette navy = lbTitle->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  lbTitle->setPalette(navy);
  lbTitle->setAlignment(Qt::AlignCenter);
  lbVersion = new QLabel(QStringLiteral("Версия  1.2"), this);
  lbVersion->setObjectName(QStringLiteral("lbVersion"));
  lbVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* rule = new QFrame(this);
  rule->setObjectName(QStringLiteral("Bevel1"));
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  Image2 = picture(QStringLiteral("Image2"), QStringLiteral(":/about/cube.jpg"), QSize(120, 90), this);
  // The casts give the initializer list one element type.
  for (QWidget* w : {static_cast<QWidget*>(lbTitle), static_cast<QWidget*>(lbVersion), static_cast<QWidget*>(rule)})
    w->setAttribute(Qt::WA_TransparentForMouseEvents);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(Image2);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 14, 16, 12);
  body->addWidget(lbTitle);
  body->addSpacing(18);
  body->addWidget(lbVersion);
  body->addWidget(rule);
  body->addSpacing(8);
  body->addLayout(bottom);
  auto* top = new QVBoxLayout(this);
  // No outer margins, so the banner meets the window's edges; the body's own margins inset the
  // text.
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  top->addWidget(Image1);
  top->addLayout(body);
  top->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TFormAbout::mousePressEvent(QMouseEvent* e) {
  // The left button closes the window with accept; other buttons go on to QDialog's handling.
  if (e->button() == Qt::LeftButton) {
    accept();
    return;
  }
  QDialog::mousePressEvent(e);
}
