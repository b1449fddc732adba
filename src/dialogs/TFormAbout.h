// The About window: a banner, the program's title and version, a picture at the lower
// right; a click anywhere on it closes it.
#pragma once

#include <QDialog>

class QLabel;

class TFormAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TFormAbout(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* e) override;

 private:
  QLabel *Image1 = nullptr, *Image2 = nullptr, *lbTitle = nullptr, *lbVersion = nullptr;
};
