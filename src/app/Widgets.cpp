/*
 * Qt widgets with the small behaviours the forms rely on: grouped speed buttons of which at most
 * one is down, a shape filled with a settable colour, and a label and a line edit whose colours
 * live in their palettes. The line edit also lets a callback replace or swallow each typed
 * character.
 */
#include "app/Widgets.h"

#include <QKeyEvent>
#include <QPainter>

TSpeedButton::TSpeedButton(const QString& objectName, QWidget* parent, TSpeedGroup* group)
    : QToolButton(parent), group_(group) {
  setObjectName(objectName);
  // Only grouped buttons are checkable; an ungrouped button acts as a plain push button.
  setCheckable(group != nullptr);
  setAutoRaise(false);
  setFocusPolicy(Qt::NoFocus);  // speed buttons never take the keyboard focus
  if (group) group->add(this);
}

// Keeps at most one button of the group down: pressing B while A is down lifts A before B goes
// down. Lifting the down button works only when the group allows all buttons up; otherwise the
// call leaves it down.
void TSpeedButton::setDownState(bool d) {
  if (!group_) return;
  if (d == isChecked()) return;
  if (!d) {
    if (!group_->allowAllUp()) return;
    setChecked(false);
    return;
  }
  for (TSpeedButton* other : group_->buttons())
    if (other != this && other->isChecked()) other->setChecked(false);
  setChecked(true);
}

// Sets the group's state directly: down becomes the only button down. A null down, or a button not
// in the group, lifts them all, without asking allowAllUp.
void TSpeedGroup::show(const TSpeedButton* down) {
  for (TSpeedButton* b : buttons_)
    if (b != down && b->isChecked()) b->setChecked(false);
  for (TSpeedButton* b : buttons_)
    if (b == down && !b->isChecked()) b->setChecked(true);
}

void TSpeedButton::nextCheckState() {
  // An operator's click: down if up; up again only where the group allows it.
  if (!group_) return;
  // Routing the click through setDownState keeps the group's rule.
  setDownState(!isChecked());
}

TShape::TShape(const QString& objectName, QWidget* parent, Kind kind) : QWidget(parent), kind_(kind) {
  setObjectName(objectName);
  setMinimumSize(14, 14);
}

void TShape::setBrushColor(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  update();
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, kind_ == Circle);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(color_);
  // The inset keeps the one-pixel outline inside the widget on every side.
  const QRect r = rect().adjusted(1, 1, -2, -2);
  if (kind_ == Circle)
    p.drawEllipse(r);
  else
    p.drawRect(r);
}

TStaticText::TStaticText(const QString& objectName, const QString& text, QWidget* parent) : QLabel(text, parent) {
  setObjectName(objectName);
  // Without background filling, the Window colour set by setBackground would not be painted.
  setAutoFillBackground(true);
}

QColor TStaticText::background() const { return palette().color(QPalette::Window); }

void TStaticText::setBackground(const QColor& c) {
  if (background() == c) return;
  QPalette p = palette();
  p.setColor(QPalette::Window, c);
  setPalette(p);
}

void TStaticText::setFontColor(const QColor& c) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, c);
  setPalette(p);
}

TEdit::TEdit(const QString& objectName, const QString& text, int maxLength, QWidget* parent) : QLineEdit(text, parent) {
  setObjectName(objectName);
  if (maxLength > 0) setMaxLength(maxLength);
}

QColor TEdit::color() const { return palette().color(QPalette::Base); }

void TEdit::setColor(const QColor& c) {
  if (color() == c) return;
  QPalette p = palette();
  p.setColor(QPalette::Base, c);
  setPalette(p);
}

void TEdit::keyPressEvent(QKeyEvent* e) {
  if (!onKeyPress) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  QChar ch;
  if (e->key() == Qt::Key_Backspace)
    ch = QChar(8);
  else if (e->text().size() == 1 && e->text().at(0).isPrint())
    ch = e->text().at(0);
  else {
    QLineEdit::keyPressEvent(e);  // movement, deletion and short-cuts pass unfiltered
    return;
  }
  const QChar original = ch;
  onKeyPress(this, ch);
  // The callback may clear ch to swallow the key, or leave it unchanged to let the line edit
  // handle it. If it changes ch, the new character is inserted, or a backspace is done when it
  // becomes code 8.
  if (ch.isNull()) {
    e->accept();
    return;
  }
  if (ch == original) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  if (ch == QChar(8))
    backspace();
  else
    insert(QString(ch));
  e->accept();
}
