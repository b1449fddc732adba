/*
 * Builds the console's controls on Qt widgets. Speed buttons can be checked only when they belong
 * to a TSpeedGroup, which keeps at most one of them down: the others are released before one is
 * put down, while TSpeedGroup::show sets the state directly. TShape and TStaticText repaint or
 * change their palette only when a colour really changes. TEdit keeps its own typing limit outside
 * QLineEdit, so setText is never cut. Single typed characters, input-method commits and the three
 * ways of pasting are all sized by room(), which counts what is left once the selection is
 * replaced.
 */
#include "platform/ui/Widgets.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <limits>

TSpeedButton::TSpeedButton(const QString& objectName, QWidget* parent, TSpeedGroup* group)
    : QToolButton(parent), group_(group) {
  setObjectName(objectName);
  // Without a group the button is not checkable, so a click never leaves it down.
  setCheckable(group != nullptr);
  setAutoRaise(false);
  setFocusPolicy(Qt::NoFocus);  // speed buttons never take the keyboard focus
  if (group) group->add(this);
}

void TSpeedButton::setDownState(bool d) {
  if (!group_) return;
  // Requests for the current state return early, so no toggled signal is sent.
  if (d == isChecked()) return;
  if (!d) {
    if (!group_->allowAllUp()) return;
    setChecked(false);
    return;
  }
  // The others are released first, so two buttons are never checked at the same time.
  for (TSpeedButton* other : group_->buttons())
    if (other != this && other->isChecked()) other->setChecked(false);
  setChecked(true);
}

// Two passes: first release every button except down, then check down. A null down leaves all
// buttons up.
void TSpeedGroup::show(const TSpeedButton* down) {
  for (TSpeedButton* b : buttons_)
    if (b != down && b->isChecked()) b->setChecked(false);
  for (TSpeedButton* b : buttons_)
    if (b == down && !b->isChecked()) b->setChecked(true);
}

void TSpeedButton::nextCheckState() {
  // An operator's click: down if up; up again only where the group allows it.
  if (!group_) return;
  // This replaces QToolButton's plain toggle so the group's rules apply: in a group that keeps one
  // button down, clicking the down button leaves it down.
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
  // Only circles are antialiased; rectangles stay on the pixel grid.
  p.setRenderHint(QPainter::Antialiasing, kind_ == Circle);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(color_);
  // The inset keeps the 1-pixel outline inside the widget: an 18×18 widget draws from (1,1) to
  // (15,15).
  const QRect r = rect().adjusted(1, 1, -2, -2);
  if (kind_ == Circle)
    p.drawEllipse(r);
  else
    p.drawRect(r);
}

TStaticText::TStaticText(const QString& objectName, const QString& text, QWidget* parent) : QLabel(text, parent) {
  setObjectName(objectName);
  // Without auto fill, the label would not paint its Window colour behind the text.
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
  if (palette().color(QPalette::WindowText) == c) return;
  QPalette p = palette();
  p.setColor(QPalette::WindowText, c);
  setPalette(p);
}

TEdit::TEdit(const QString& objectName, const QString& text, int maxLength, QWidget* parent) : QLineEdit(text, parent) {
  setObjectName(objectName);
  setMaxLength(maxLength);
  setAcceptDrops(false);  // text dropped in would pass by the limit and the key filter
}

QColor TEdit::color() const { return palette().color(QPalette::Base); }

void TEdit::setColor(const QColor& c) {
  if (color() == c) return;
  QPalette p = palette();
  p.setColor(QPalette::Base, c);
  setPalette(p);
}

int TEdit::room() const {
  if (typingLimit_ == 0) return std::numeric_limits<int>::max();
  // Example: limit 3 and text "12" with "2" selected gives 3 − (2 − 1) = 2. A text already longer
  // than the limit gives 0, not a negative number.
  return std::max(0, typingLimit_ - int(text().size() - selectedText().size()));
}

void TEdit::insertLimited(const QString& s) {
  const QString fitting = s.left(room());
  // With no room, a selection is still removed by inserting the empty string. With neither room
  // nor a selection, nothing changes.
  if (!fitting.isEmpty() || hasSelectedText()) insert(fitting);
}

void TEdit::pasteLimited() {
  if (!isReadOnly()) insertLimited(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void TEdit::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Paste)) {
    pasteLimited();
    e->accept();
    return;
  }
  QChar ch;
  // Backspace goes through the filter as QChar(8), so a filter can refuse or replace it.
  if (e->key() == Qt::Key_Backspace)
    ch = QChar(8);
  else if (e->text().size() == 1 && e->text().at(0).isPrint())
    ch = e->text().at(0);
  else {
    QLineEdit::keyPressEvent(e);  // movement, deletion and short-cuts pass unfiltered
    return;
  }
  const QChar original = ch;
  // The filter changes ch in place; QChar(0) means refused.
  if (onKeyPress) onKeyPress(this, ch);
  // A character refused by the filter, or one the limit has no room for, is dropped.
  if (ch.isNull() || (ch != QChar(8) && room() == 0)) {
    e->accept();
    return;
  }
  // An unchanged character is left to QLineEdit's own handling of the event; a replaced one is
  // inserted, or backspaced, by hand.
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

void TEdit::inputMethodEvent(QInputMethodEvent* e) {
  int free = room();
  // The text being replaced frees its own length: limit 5, a full text and a replacement length of
  // 2 give room for 2.
  if (free != std::numeric_limits<int>::max()) free += std::max(0, e->replacementLength());
  if (e->commitString().size() <= free) {
    QLineEdit::inputMethodEvent(e);
    return;
  }
  QInputMethodEvent limited(e->preeditString(), e->attributes());
  // The commit is cut to the room left; the preedit and its attributes pass unchanged.
  limited.setCommitString(e->commitString().left(free), e->replacementStart(), e->replacementLength());
  QLineEdit::inputMethodEvent(&limited);
  e->accept();
}

void TEdit::mouseReleaseEvent(QMouseEvent* e) {
  // The middle button pastes the desktop's selection (X11): within the limit too.
  if (e->button() == Qt::MiddleButton && !isReadOnly() && QGuiApplication::clipboard()->supportsSelection()) {
    // The selection is dropped first, so the pasted text goes in at the cursor instead of
    // replacing the selection.
    deselect();
    insertLimited(QGuiApplication::clipboard()->text(QClipboard::Selection));
    e->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(e);
}

void TEdit::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createStandardContextMenu();
  if (!menu) return;
  // The menu's "Paste" (QLineEdit's own text, then its short-cut) pastes within the limit.
  const QString pasteText = QCoreApplication::translate("QLineEdit", "&Paste");
  for (QAction* a : menu->actions()) {
    // startsWith is used because the action's text may carry a shortcut suffix after the
    // translated label.
    if (!a->text().startsWith(pasteText)) continue;
    // Only this action's connections to this edit are removed, and the action is then routed to
    // pasteLimited.
    disconnect(a, &QAction::triggered, this, nullptr);
    connect(a, &QAction::triggered, this, &TEdit::pasteLimited);
  }
  // popup does not block, so the menu deletes itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}
