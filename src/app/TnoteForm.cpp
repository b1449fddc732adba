#include "app/TnoteForm.h"

#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "control/Entries.h"
#include "control/TestController.h"
#include "link/Measurement.h"
#include "platform/Cp1251.h"
#include "platform/Log.h"
#include "platform/SafeFile.h"
#include "platform/ui/Dialogs.h"

TnoteForm* noteForm = nullptr;

namespace {

constexpr int kOldClientWidth = 303, kClientHeight = 578;
constexpr int kMargin = 4;
constexpr int kCursorWidth = 1;

// The widest line the journal meets in practice: four-digit counter, each value eight
// characters (6250 kN is the force channel's end on the largest scale; the displacement
// and deformation may run negative).
QString widestLine() { return journalLine(1000, 6250.0, -999.999, -999.999); }

QPixmap journalPicture(const QString& kind) {
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(30, 30, 30), 1.5));
  if (kind == "lock") {  // a pin fixing a sheet
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 6, 14, 16));
    p.setBrush(QColor(220, 0, 0));
    p.drawEllipse(QRectF(13, 2, 8, 8));
  } else if (kind == "save") {  // a floppy disk
    p.setBrush(QColor(40, 70, 160));
    p.drawRect(QRectF(3, 3, 18, 18));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 3, 10, 7));
  } else {  // a cleared sheet
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 3, 14, 18));
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(QPointF(7, 7), QPointF(17, 17));
    p.drawLine(QPointF(17, 7), QPointF(7, 17));
  }
  return pm;
}

QToolButton* pictureButton(const QString& name, const QString& hint, const QString& kind, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setIcon(journalPicture(kind));
  b->setIconSize(QSize(24, 24));
  b->setFixedSize(40, 34);
  return b;
}

}  // namespace

TnoteForm::TnoteForm(const TestController& controller, const TMeasurementState& live, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool), controller_(controller), live_(live) {
  setObjectName(QStringLiteral("noteForm"));
  setWindowTitle(QStringLiteral("Ostrak Журнал"));
  // A tool window of the main window: it stays above it while shown.
  setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  noteMemo = new QPlainTextEdit(this);
  noteMemo->setObjectName(QStringLiteral("noteMemo"));
  noteMemo->setReadOnly(true);
  noteMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  noteMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The lines are columns of readings to compare down the page: a monospace font keeps
  // them under each other. At a legible size no monospace font fits a line into the
  // 303 px the window once had (a line is 53 to 57 characters), so the window is as
  // wide as its widest line needs, at its old height.
  QFont mono(QStringLiteral("DejaVu Sans Mono"), 8);
  mono.setStyleHint(QFont::Monospace);
  noteMemo->setFont(mono);
  v->addWidget(noteMemo, 1);
  auto* row = new QHBoxLayout;
  btLock = pictureButton(QStringLiteral("btLock"), QStringLiteral("фиксация значений ( Insert )"), "lock", this);
  btSave = pictureButton(QStringLiteral("btSave"), QStringLiteral("сохранить в файл..."), "save", this);
  BitBtn2 = pictureButton(QStringLiteral("BitBtn2"), QStringLiteral("очистить журнал"), "clear", this);
  row->addWidget(btLock);
  row->addWidget(btSave);
  row->addStretch(1);
  row->addWidget(BitBtn2);
  v->addLayout(row);
  const int memoWidth =
      QFontMetrics(mono).horizontalAdvance(widestLine()) + 2 * int(std::ceil(noteMemo->document()->documentMargin())) +
      kCursorWidth + 2 * noteMemo->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, noteMemo);
  setFixedSize(std::max(kOldClientWidth, memoWidth + 2 * kMargin), kClientHeight);
  connect(btLock, &QToolButton::clicked, this, [this] { btLockClick(); });
  connect(btSave, &QToolButton::clicked, this, [this] { btSaveClick(); });
  connect(BitBtn2, &QToolButton::clicked, this, [this] { BitBtn2Click(); });
  noteMemo->installEventFilter(this);  // the window sees Insert first, even in the memo
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(noteMemo->viewport()),
                     static_cast<QWidget*>(btLock), static_cast<QWidget*>(BitBtn2)}) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
  // Placed at the main window's top-left corner; the lines start empty at [001].
  if (mainWindow) move(mainWindow->frameGeometry().topLeft());
  noteMemo->clear();
  lineCounter = 1;
}

TnoteForm::~TnoteForm() {
  if (noteForm == this) noteForm = nullptr;
}

void TnoteForm::btLockClick() {
  if (!controller_.journalFixingAllowed()) return;
  noteMemo->appendPlainText(journalLine(lineCounter, live_.forceMean5, live_.positionMean20, live_.deformationMean5));
  ++lineCounter;
}

void TnoteForm::BitBtn2Click() {
  noteMemo->clear();
  lineCounter = 1;
}

QStringList TnoteForm::lines() const {
  QStringList out;
  for (QTextBlock b = noteMemo->document()->begin(); b.isValid(); b = b.next()) out << b.text();
  if (out.size() == 1 && out.first().isEmpty()) out.clear();  // an empty memo holds no line
  return out;
}

bool TnoteForm::saveLines(const QString& path, QString* error) const {
  QByteArray bytes;
  for (const QString& line : lines()) bytes += platform::toCp1251(line) + "\r\n";
  QString reason;
  if (!platform::writeFileSafely(path, bytes, &reason)) {
    if (error) *error = QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
    return false;
  }
  return true;
}

void TnoteForm::btSaveClick() {
  platform::FileDialogRequest r;
  r.owner = this;
  r.title = QStringLiteral("Данные блокнота...");
  r.filter = QStringLiteral("Текстовой файл(*.txt)|*.txt");
  r.filterIndex = 1;
  r.defaultExt = QStringLiteral("txt");
  r.overwritePrompt = true;
  const QString path = platform::askSaveFile(r);
  if (path.isEmpty()) return;
  QString error;
  if (!saveLines(path, &error))
    platform::showMessage(this, platform::BoxIcon::Error, QString(), error);
  else
    platform::logLine(QStringLiteral("Журнал сохранён в файл %1").arg(QDir::toNativeSeparators(path)));
}

void TnoteForm::FormKeyDown(int key) {
  if (key == Qt::Key_Insert) btLockClick();
}

void TnoteForm::keyPressEvent(QKeyEvent* e) {
  FormKeyDown(e->key());
  QWidget::keyPressEvent(e);
}

void TnoteForm::noteMemoMouseMove() {
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

bool TnoteForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == noteMemo && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Insert) {
    FormKeyDown(Qt::Key_Insert);
    return true;
  }
  if (event->type() == QEvent::MouseMove) noteMemoMouseMove();
  return QWidget::eventFilter(watched, event);
}
