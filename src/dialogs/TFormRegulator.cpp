#include "dialogs/TFormRegulator.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "control/Entries.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Widgets.h"

namespace {

// A wait gives up after this many polls.
constexpr int kMaxPolls = 20;
constexpr int kShortPollMs = 10;
constexpr int kLongPollMs = 20;

// Positions in the 16-byte parameter block, the same both ways.
constexpr size_t kMarker0 = 0, kMarker1 = 1, kKF0 = 2, kKL0 = 3, kKZ0 = 8, kINVF0 = 10, kINVL0 = 11, kEnd = 15;

const QString kSeparator = QString(49, QLatin1Char('-'));

// The buttons' pictures: a box (the controller) with an arrow leaving it towards the
// computer, or entering it.
QPixmap exchangePicture(bool intoBox) {
  constexpr int size = 20;
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 1));
  p.setBrush(QColor(230, 200, 120));
  const QRectF box(intoBox ? 10.5 : 0.5, 3.5, 9, 13);
  p.drawRect(box);
  p.setPen(QPen(QColor(20, 20, 20), 1));
  p.drawLine(QPointF(box.left() + 2, 7.5), QPointF(box.right() - 2, 7.5));
  p.drawLine(QPointF(box.left() + 2, 10.5), QPointF(box.right() - 2, 10.5));
  // The arrow points right, into the box on the right or out of the box on the left.
  const qreal from = intoBox ? 0.5 : 6.5;
  const qreal tip = intoBox ? 13.5 : 19.5;
  QPainterPath arrow;
  arrow.moveTo(from, 8.5);
  arrow.lineTo(tip - 5, 8.5);
  arrow.lineTo(tip - 5, 5);
  arrow.lineTo(tip, 10);
  arrow.lineTo(tip - 5, 15);
  arrow.lineTo(tip - 5, 11.5);
  arrow.lineTo(from, 11.5);
  arrow.closeSubpath();
  p.setPen(QPen(QColor(0, 60, 0), 1));
  p.setBrush(QColor(0, 160, 0));
  p.drawPath(arrow);
  return pm;
}

TSpeedButton* exchangeButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new TSpeedButton(name, parent);
  b->setText(caption);
  QFont f = b->font();
  f.setBold(true);
  b->setFont(f);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setIconSize(QSize(20, 20));
  b->setMinimumHeight(32);
  return b;
}

}  // namespace

TFormRegulator::TFormRegulator(PressConnection& connection, QWidget* parent)
    : QDialog(parent), connection_(connection) {
  setObjectName(QStringLiteral("FormRegulator"));
  setWindowTitle(QStringLiteral("Острак   Параметры управления"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  buildControls();
  pollTimer_.setSingleShot(true);
  pollTimer_.setTimerType(Qt::PreciseTimer);
  connect(&pollTimer_, &QTimer::timeout, this, [this] { poll(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
  showParameters();
}

void TFormRegulator::buildControls() {
  auto gainRow = [this](QGridLayout* grid, TEdit*& edit, const QString& name) {
    grid->addWidget(new QLabel(QStringLiteral("Коэфф. усил. обратной связи"), this), 0, 0);
    edit = new TEdit(name, QString(), 2, this);
    edit->setAlignment(Qt::AlignRight);
    // Three digits fit: a byte above 99 read from the controller is shown whole.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    edit->onKeyPress = [](TEdit* e, QChar& key) { key = gainKeyFilter(e->text(), key); };
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->installEventFilter(this);
    grid->addWidget(edit, 0, 1, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
  };
  auto invertBox = [this](QGridLayout* grid, QCheckBox*& box, const QString& name) {
    box = new QCheckBox(QStringLiteral("инвертировать сигнал датчика"), this);
    box->setObjectName(name);
    grid->addWidget(box, 1, 0, 1, 3);
  };
  auto group = [this](const QString& title, QGridLayout*& grid) {
    auto* g = new QGroupBox(title, this);
    grid = new QGridLayout(g);
    return g;
  };

  QGridLayout* grid = nullptr;
  QGroupBox* force = group(QStringLiteral(" Канал измерения нагрузки "), grid);
  gainRow(grid, edKF0, QStringLiteral("edKF0"));
  invertBox(grid, cbINVF0, QStringLiteral("cbINVF0"));
  QGroupBox* length = group(QStringLiteral(" Канал измерения перемещения "), grid);
  gainRow(grid, edKL0, QStringLiteral("edKL0"));
  invertBox(grid, cbINVL0, QStringLiteral("cbINVL0"));
  QGroupBox* home = group(QStringLiteral(" Возврат в исходное положение "), grid);
  gainRow(grid, edKZ0, QStringLiteral("edKZ0"));

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The separator line fits without wrapping.
  const int memoWidth = Memo1->fontMetrics().horizontalAdvance(kSeparator + QStringLiteral("--")) +
                        2 * int(std::ceil(Memo1->document()->documentMargin())) + 2 * Memo1->frameWidth() +
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Memo1);
  Memo1->setFixedWidth(memoWidth);

  SpeedButton1 = exchangeButton(QStringLiteral("SpeedButton1"), QStringLiteral("Принять из ЗМТ"), this);
  SpeedButton1->setIcon(exchangePicture(false));
  SpeedButton2 = exchangeButton(QStringLiteral("SpeedButton2"), QStringLiteral("Загрузить в ЗМТ"), this);
  SpeedButton2->setIcon(exchangePicture(true));
  SpeedButton2->setLayoutDirection(Qt::RightToLeft);  // the picture on the right
  SpeedButton3 = exchangeButton(QStringLiteral("SpeedButton3"), QStringLiteral("Выход"), this);
  SpeedButton3->setMinimumWidth(90);

  auto* left = new QVBoxLayout;
  left->addWidget(force);
  left->addWidget(length);
  left->addWidget(home);
  left->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addLayout(left);
  top->addWidget(Memo1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(SpeedButton1);
  buttons->addWidget(SpeedButton2);
  buttons->addStretch(1);
  buttons->addWidget(SpeedButton3);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top, 1);
  all->addLayout(buttons);
  all->setSizeConstraint(QLayout::SetFixedSize);  // a fixed border: the size its contents need
}

QChar TFormRegulator::gainKeyFilter(const QString& text, QChar key) {
  // Control characters are refused too: Backspace does not work in these fields.
  if (!(key >= QLatin1Char('0') && key <= QLatin1Char('9'))) return QChar(0);
  if (key == QLatin1Char('0') && text.isEmpty()) return QChar(0);
  return key;
}

bool TFormRegulator::isGainEdit(QObject* o) const { return o == edKF0 || o == edKL0 || o == edKZ0; }

bool TFormRegulator::eventFilter(QObject* watched, QEvent* event) {
  if (!isGainEdit(watched)) return QDialog::eventFilter(watched, event);
  auto* edit = static_cast<TEdit*>(watched);
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* ke = static_cast<QKeyEvent*>(event);
      if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) break;
      // Pasting would pass by the key filter; every other control character (Enter,
      // Escape, Ctrl+letter) is discarded like Backspace.
      const bool controlChar = ke->text().size() == 1 && !ke->text().at(0).isPrint();
      if (ke->matches(QKeySequence::Paste) || (controlChar && ke->key() != Qt::Key_Backspace)) return true;
      break;
    }
    case QEvent::KeyRelease:
      // A gain never starts with 0: whatever put it there, the field is cleared.
      if (edit->text().startsWith(QLatin1Char('0'))) edit->clear();
      break;
    case QEvent::MouseButtonRelease:
      // The middle button would paste the desktop's selection past the key filter.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) return true;
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

void TFormRegulator::keyPressEvent(QKeyEvent* e) {
  // Only "Выход" and the window's close button close it.
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TFormRegulator::closeEvent(QCloseEvent* e) {
  abandon();
  QDialog::closeEvent(e);
}

// ---------------------------------------------------------------------------
// The operator's actions

void TFormRegulator::startOpeningRead() { enqueue({Action::OpeningRead, std::nullopt, QString()}); }

void TFormRegulator::SpeedButton1Click() { enqueue({Action::Read, std::nullopt, QString()}); }

void TFormRegulator::SpeedButton2Click() {
  Request r{Action::Write, std::nullopt, QString()};
  try {
    r.block = blockFromControls();
  } catch (const EConvertError& e) {
    r.conversionError = e.message();
  }
  enqueue(std::move(r));
}

void TFormRegulator::SpeedButton3Click() { close(); }

PressConnection::ParameterBlock TFormRegulator::blockFromControls() const {
  PressConnection::ParameterBlock b{};
  b[kMarker0] = 0x77;
  b[kMarker1] = 0x01;
  // In this order: the first field that does not convert stops the write.
  b[kKF0] = uint8_t(strToIntChecked(edKF0->text()) & 0xFF);
  b[kKL0] = uint8_t(strToIntChecked(edKL0->text()) & 0xFF);
  b[kKZ0] = uint8_t(strToIntChecked(edKZ0->text()) & 0xFF);
  b[kINVF0] = cbINVF0->isChecked() ? 1 : 0;
  b[kINVL0] = cbINVL0->isChecked() ? 1 : 0;
  b[kEnd] = 0x0A;
  return b;
}

void TFormRegulator::enqueue(Request request) {
  queue_.enqueue(std::move(request));
  runNext();
}

void TFormRegulator::runNext() {
  while (stage_ == Stage::Idle && !queue_.isEmpty()) {
    const Request r = queue_.dequeue();
    switch (r.action) {
      case Action::OpeningRead:
      case Action::Read:
        startRead(r.action == Action::OpeningRead);
        break;
      case Action::Write:
        if (r.block)
          startWrite(*r.block);
        else  // nothing is sent
          platform::showMessage(this, platform::BoxIcon::Error, QString(), r.conversionError);
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// The sequences. A poll is one shot of the timer: wait the poll's time, then look.

void TFormRegulator::startRead(bool opening) {
  opening_ = opening;
  answerPollMs_ = opening ? kShortPollMs : kLongPollMs;
  log(QStringLiteral("> Запрос параметров из ЗМТ"));
  connection_.requestParameterRead();
  startWait(Stage::ReadSending, kShortPollMs);
}

void TFormRegulator::startWrite(const PressConnection::ParameterBlock& block) {
  log(QStringLiteral("> Передача параметров в ЗМТ"));
  // The write status becomes 0x77 and "sent" is cleared: an answer with status 0x77 cannot
  // be told from no answer.
  connection_.requestParameterWrite(block);
  startWait(Stage::WriteSending, kShortPollMs);
}

bool TFormRegulator::stillWaiting() const {
  switch (stage_) {
    case Stage::ReadSending:
      return connection_.parameterReadRequested();
    case Stage::ReadAnswer:
      return !connection_.parametersReceived();
    case Stage::WriteSending:
      return !connection_.parametersSent();
    case Stage::WriteAnswer:
      return connection_.writeStatus() == PressConnection::kWriteAwaited;
    case Stage::Idle:
      break;
  }
  return false;
}

void TFormRegulator::startWait(Stage stage, int pollMs) {
  stage_ = stage;
  polls_ = 0;
  pollMs_ = pollMs;
  // A wait looks before its first poll: an outcome already there costs no poll.
  if (stillWaiting())
    pollTimer_.start(pollMs_);
  else
    waitOver();
}

void TFormRegulator::poll() {
  ++polls_;
  if (stillWaiting() && polls_ < kMaxPolls) {
    pollTimer_.start(pollMs_);
    emit polled();
    return;
  }
  waitOver();
}

void TFormRegulator::waitOver() {
  // A wait that used up all its polls has timed out, even when its outcome came in the
  // last one.
  const bool timedOut = polls_ == kMaxPolls;
  switch (stage_) {
    case Stage::ReadSending:
      startWait(Stage::ReadAnswer, answerPollMs_);
      break;
    case Stage::ReadAnswer:
      finishRead(!timedOut);
      break;
    case Stage::WriteSending:
      startWait(Stage::WriteAnswer, kLongPollMs);
      break;
    case Stage::WriteAnswer:
      finishWrite(!timedOut);
      break;
    case Stage::Idle:
      break;
  }
}

void TFormRegulator::finishRead(bool answered) {
  log(answered ? QStringLiteral("< Параметры получены") : QStringLiteral("ОШИБКА:  ЗМТ не отвечает ! "));
  log(kSeparator);
  showParameters();  // in every case: the last block ever received, or zeros
  const bool opening = opening_;
  endSequence();
  if (opening) emit ready();
}

void TFormRegulator::finishWrite(bool answered) {
  if (!answered)
    log(QStringLiteral("ОШИБКА:  ЗМТ не отвечает ! "));
  else if (connection_.writeStatus() != 0)
    log(QStringLiteral("ОШИБКА: сбой памяти ЗМТ !"));
  else
    log(QStringLiteral("< Параметры переданы"));
  log(kSeparator);
  endSequence();
}

void TFormRegulator::endSequence() {
  stage_ = Stage::Idle;
  polls_ = 0;
  opening_ = false;
  runNext();
}

void TFormRegulator::abandon() {
  // Requests already made stay with the connection; the dialog just stops waiting.
  pollTimer_.stop();
  queue_.clear();
  stage_ = Stage::Idle;
  polls_ = 0;
  opening_ = false;
}

void TFormRegulator::showParameters() {
  const PressConnection::ParameterBlock& in = connection_.parametersIn();
  edKF0->setText(QString::number(in[kKF0]));
  edKL0->setText(QString::number(in[kKL0]));
  edKZ0->setText(QString::number(in[kKZ0]));
  cbINVF0->setChecked(in[kINVF0] != 0);
  cbINVL0->setChecked(in[kINVL0] != 0);
}

void TFormRegulator::log(const QString& line) {
  Memo1->appendPlainText(line);
  Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}
