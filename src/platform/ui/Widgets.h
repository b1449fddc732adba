// The small set of controls the console is built from: speed buttons in exclusive
// groups, lamps, static readouts, and edits that filter keys as they are typed.
#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QToolButton>
#include <functional>

class TSpeedButton;

// An exclusive group of speed buttons. Putting one down releases the others; a group
// that allows all buttons up lets the down one be released, otherwise it stays down.
class TSpeedGroup {
 public:
  explicit TSpeedGroup(bool allowAllUp = false) : allowAllUp_(allowAllUp) {}
  void add(TSpeedButton* b) { buttons_.append(b); }
  bool allowAllUp() const { return allowAllUp_; }
  void setAllowAllUp(bool on) { allowAllUp_ = on; }
  const QList<TSpeedButton*>& buttons() const { return buttons_; }
  // Shows exactly this button down (none: all up), whatever the group allows: the state
  // comes from the test controller, which has applied the group's rules already.
  void show(const TSpeedButton* down);

 private:
  bool allowAllUp_;
  QList<TSpeedButton*> buttons_;
};

// A speed button. An operator's click puts it down (releasing the others of its group)
// before the click handler runs; code that presses it calls the handler only.
class TSpeedButton : public QToolButton {
  Q_OBJECT
 public:
  TSpeedButton(const QString& objectName, QWidget* parent, TSpeedGroup* group = nullptr);
  bool down() const { return isChecked(); }
  // Down: releases the others of the group. Up: ignored when this is the down button
  // of a group that does not allow all buttons up. A button without group never stays down.
  void setDownState(bool down);
  TSpeedGroup* group() const { return group_; }

 protected:
  void nextCheckState() override;

 private:
  TSpeedGroup* group_;
};

// A lamp: a filled shape whose colour tells on or off.
class TShape : public QWidget {
  Q_OBJECT
 public:
  enum Kind { Rectangle, Circle };
  TShape(const QString& objectName, QWidget* parent, Kind kind = Rectangle);
  QColor brushColor() const { return color_; }
  void setBrushColor(const QColor& c);
  QSize sizeHint() const override { return QSize(18, 18); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Kind kind_;
  QColor color_{192, 192, 192};
};

// A static text whose background and lettering colours can be set.
class TStaticText : public QLabel {
  Q_OBJECT
 public:
  TStaticText(const QString& objectName, const QString& text, QWidget* parent);
  QColor background() const;
  void setBackground(const QColor& c);
  void setFontColor(const QColor& c);
};

// An edit whose typed characters pass a key filter first. The filter gets the character
// and may replace it; QChar(0) rejects it.
// Its maximum length limits what the operator types or pastes, never what the console
// writes: a limit of 3 keeps the operator to three digits, while a deformation stop of
// 1000 mm set from a 2000 mm scale is shown whole. (QLineEdit's own maximum length is not
// used: it also cuts texts set with setText.) A text longer than the limit can be
// shortened or replaced, not lengthened.
class TEdit : public QLineEdit {
  Q_OBJECT
 public:
  TEdit(const QString& objectName, const QString& text, int maxLength, QWidget* parent);
  std::function<void(TEdit*, QChar&)> onKeyPress;
  QColor color() const;
  void setColor(const QColor& c);
  // The typing limit (0: none). These hide QLineEdit's, whose limit stays off.
  int maxLength() const { return typingLimit_; }
  void setMaxLength(int length) { typingLimit_ = length > 0 ? length : 0; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  // How many characters the operator may put in place of the selection.
  int room() const;
  // Inserts as much of text as the limit leaves room for, in place of the selection.
  void insertLimited(const QString& text);
  void pasteLimited();

  int typingLimit_ = 0;
};

namespace colors {
inline const QColor lime{0, 255, 0};
inline const QColor silver{192, 192, 192};
inline const QColor white{255, 255, 255};
inline const QColor grey{128, 128, 128};
inline const QColor yellow{255, 255, 0};
inline const QColor red{255, 0, 0};
inline const QColor blue{0, 0, 255};
inline const QColor darkGreen{0, 128, 0};
inline const QColor black{0, 0, 0};
}  // namespace colors
