// The regulator parameters dialog: the read and the write against the simulator and a
// scripted controller on a pseudo-terminal (log lines, the bytes on the line, no answer,
// a memory failure, an answer in the last poll), the gain edits' key filter, a gain that
// does not convert, presses queued behind a running sequence, and the event loop kept
// running without a handler ever running inside another.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

#include "PtyPeer.h"
#include "SimProcess.h"
#include "TestBoxes.h"
#include "dialogs/TFormRegulator.h"
#include "link/Frame.h"
#include "link/PressConnection.h"
#include "platform/ui/Widgets.h"

using namespace ostrak;

namespace {

// Tells when an event that only the event loop delivers (a timer, a queued call, a
// socket) is delivered while another such event is being handled: someone ran the
// event loop inside a handler.
class WatchedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t != QEvent::Timer && t != QEvent::MetaCall && t != QEvent::SockAct) return QApplication::notify(receiver, e);
    if (inLoopEvent_) nested = true;
    inLoopEvent_ = true;
    const bool result = QApplication::notify(receiver, e);
    inLoopEvent_ = false;
    return result;
  }
  static inline bool nested = false;

 private:
  bool inLoopEvent_ = false;
};

const QString kRequest = QStringLiteral("> Запрос параметров из ЗМТ");
const QString kReceived = QStringLiteral("< Параметры получены");
const QString kNoAnswer = QStringLiteral("ОШИБКА:  ЗМТ не отвечает ! ");
const QString kTransfer = QStringLiteral("> Передача параметров в ЗМТ");
const QString kTransferred = QStringLiteral("< Параметры переданы");
const QString kMemoryFailure = QStringLiteral("ОШИБКА: сбой памяти ЗМТ !");
const QString kSeparator = QString(49, QLatin1Char('-'));

QByteArray frameOf(uint8_t code, uint8_t param, const QByteArray& payload = {}) {
  uint8_t out[kFrameHeaderSize + kMaxPayload + 2];
  const size_t n =
      buildFrame(out, code, param, reinterpret_cast<const uint8_t*>(payload.constData()), int(payload.size()));
  return QByteArray(reinterpret_cast<const char*>(out), qsizetype(n));
}

QByteArray bytesOf(const PressConnection::ParameterBlock& b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// A parameter block with the given gains and flags, as the controller keeps it.
QByteArray parameterBlock(uint8_t kf, uint8_t kl, uint8_t kz, uint8_t invf = 0, uint8_t invl = 0) {
  QByteArray b(16, '\0');
  b[0] = char(0x77);
  b[1] = 0x01;
  b[2] = char(kf);
  b[3] = char(kl);
  b[8] = char(kz);
  b[10] = char(invf);
  b[11] = char(invl);
  b[15] = 0x0A;
  return b;
}

// The controller's end of the line, scripted: keeps every frame the console sends and
// answers each with what answer() returns (nothing when empty).
class ScriptedController {
 public:
  bool open() {
    if (!pty_.open()) return false;
    qputenv("OSTRAK_COM1", pty_.slavePath().toLocal8Bit());
    QObject::connect(&timer_, &QTimer::timeout, [this] { pump(); });
    timer_.start(5);
    return true;
  }
  QByteArrayList framesOf(uint8_t code) const {
    QByteArrayList out;
    for (const QByteArray& f : frames)
      if (uint8_t(f[3]) == code) out << f;
    return out;
  }
  std::function<QByteArray(const QByteArray&)> answer;
  QByteArrayList frames;

 private:
  void pump() {
    pending_ += pty_.readAll();
    while (pending_.size() >= 8) {
      const qsizetype length = 8 + (uint8_t(pending_[4]) | (uint8_t(pending_[5]) << 8));
      if (pending_.size() < length) break;
      const QByteArray f = pending_.left(length);
      pending_.remove(0, length);
      frames << f;
      if (answer) {
        const QByteArray reply = answer(f);
        if (!reply.isEmpty()) pty_.write(reply);
      }
    }
  }
  PtyPeer pty_;
  QTimer timer_;
  QByteArray pending_;
};

bool openLine(PressConnection& c) {
  return c.open(QStringLiteral("COM1")) == PressConnection::OpenResult::Opened && c.setEnabled(true);
}

QStringList logOf(const TFormRegulator& f) { return f.Memo1->toPlainText().split(QLatin1Char('\n')); }

QStringList shownOf(const TFormRegulator& f) {
  return {f.edKF0->text(), f.edKL0->text(), f.edKZ0->text(), f.cbINVF0->isChecked() ? "x" : "-",
          f.cbINVL0->isChecked() ? "x" : "-"};
}

// Clicks as the operator does: from inside the event loop, where a handler that ran the
// loop again would show as nested.
bool clickFromLoop(QAbstractButton* b) {
  bool clicked = false;
  QTimer::singleShot(0, b, [&] {
    QTest::mouseClick(b, Qt::LeftButton);
    clicked = true;
  });
  return QTest::qWaitFor([&] { return clicked; }, 5000);
}

// Runs until the dialog has nothing left to do (a wait is at most 20 polls of 20 ms).
bool settle(const TFormRegulator& f) {
  QElapsedTimer t;
  t.start();
  while (f.busy()) {
    if (t.elapsed() > 5000) return false;
    QTest::qWait(5);
  }
  return true;
}

}  // namespace

class TstDialogsRegulator : public QObject {
  Q_OBJECT

 private slots:
  void init() { WatchedApplication::nested = false; }
  void controls();
  void readAndWriteWithSimulator();
  void noAnswer();
  void writeAnswers_data();
  void writeAnswers();
  void answerInLastPoll_data();
  void answerInLastPoll();
  void staleBlockIsNoAnswer();
  void gainKeys_data();
  void gainKeys();
  void gainNotConverted();
  void pressesQueuedAndExit();
};

void TstDialogsRegulator::controls() {
  PressConnection c;
  TFormRegulator f(c);
  QCOMPARE(f.objectName(), QStringLiteral("FormRegulator"));
  QCOMPARE(f.windowTitle(), QStringLiteral("Острак   Параметры управления"));
  QVERIFY(!(f.windowFlags() & (Qt::WindowContextHelpButtonHint | Qt::WindowMaximizeButtonHint)));
  const struct {
    const char* name;
    QString text;
  } buttons[] = {{"SpeedButton1", QStringLiteral("Принять из ЗМТ")},
                 {"SpeedButton2", QStringLiteral("Загрузить в ЗМТ")},
                 {"SpeedButton3", QStringLiteral("Выход")}};
  for (const auto& b : buttons) {
    auto* w = f.findChild<QAbstractButton*>(b.name);
    QVERIFY2(w, b.name);
    QCOMPARE(w->text(), b.text);
    QVERIFY(w->font().bold());
  }
  QVERIFY(!f.SpeedButton1->icon().isNull() && !f.SpeedButton2->icon().isNull());
  QStringList groups;
  for (auto* g : f.findChildren<QGroupBox*>()) groups << g->title();
  QCOMPARE(groups,
           QStringList({QStringLiteral(" Канал измерения нагрузки "), QStringLiteral(" Канал измерения перемещения "),
                        QStringLiteral(" Возврат в исходное положение ")}));
  for (const char* name : {"edKF0", "edKL0", "edKZ0"}) {
    auto* e = f.findChild<TEdit*>(name);
    QVERIFY2(e, name);
    QCOMPARE(e->maxLength(), 2);
  }
  for (const char* name : {"cbINVF0", "cbINVL0"}) {
    auto* b = f.findChild<QCheckBox*>(name);
    QVERIFY2(b, name);
    QCOMPARE(b->text(), QStringLiteral("инвертировать сигнал датчика"));
  }
  int gainLabels = 0;
  for (auto* l : f.findChildren<QLabel*>()) gainLabels += l->text() == QStringLiteral("Коэфф. усил. обратной связи");
  QCOMPARE(gainLabels, 3);
  QVERIFY(f.Memo1->isReadOnly());
  QCOMPARE(f.Memo1->objectName(), QStringLiteral("Memo1"));
  QCOMPARE(f.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(shownOf(f), QStringList({"0", "0", "0", "-", "-"}));  // nothing received yet
  QVERIFY(!f.isVisible());                                       // the owner shows it
}

// The gains read, changed, written and read back equal: the simulator stores the block.
// A failing memory keeps the old one. All the while the event loop runs freely and no
// handler runs inside another.
void TstDialogsRegulator::readAndWriteWithSimulator() {
  SimProcess sim;
  QVERIFY(sim.start({QStringLiteral("--noise"), QStringLiteral("0")}));
  qputenv("OSTRAK_COM1", sim.link().toLocal8Bit());
  PressConnection c;
  QVERIFY(openLine(c));
  TFormRegulator f(c);
  QSignalSpy ready(&f, &TFormRegulator::ready);
  QSignalSpy polled(&f, &TFormRegulator::polled);
  int zeroTimerShots = 0;
  QTimer zero;
  connect(&zero, &QTimer::timeout, [&] { ++zeroTimerShots; });
  zero.start(0);

  QTimer::singleShot(0, &f, [&] {
    f.startOpeningRead();
    QVERIFY(f.busy());  // it returns at once
  });
  QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 5000);
  zero.stop();
  QVERIFY(!f.busy());
  QVERIFY(!f.isVisible());
  QCOMPARE(logOf(f), QStringList({kRequest, kReceived, kSeparator}));
  QCOMPARE(shownOf(f), QStringList({"30", "30", "20", "-", "-"}));
  // A dialog that slept through its polls would let the timer fire about once a poll.
  QVERIFY2(zeroTimerShots > 10 * (polled.count() + 2), qPrintable(QString::number(zeroTimerShots)));

  f.edKF0->setText(QStringLiteral("45"));
  f.edKL0->setText(QStringLiteral("7"));
  f.edKZ0->setText(QStringLiteral("99"));
  f.cbINVL0->setChecked(true);
  QVERIFY(clickFromLoop(f.SpeedButton2));
  QVERIFY(settle(f));
  QCOMPARE(logOf(f).mid(3), QStringList({kTransfer, kTransferred, kSeparator}));
  QCOMPARE(bytesOf(c.parametersOut()), parameterBlock(45, 7, 99, 0, 1));

  f.edKF0->setText(QStringLiteral("1"));
  f.edKL0->setText(QStringLiteral("1"));
  f.edKZ0->setText(QStringLiteral("1"));
  f.cbINVL0->setChecked(false);
  QVERIFY(clickFromLoop(f.SpeedButton1));
  QVERIFY(settle(f));
  QCOMPARE(logOf(f).mid(6), QStringList({kRequest, kReceived, kSeparator}));
  QCOMPARE(shownOf(f), QStringList({"45", "7", "99", "-", "x"}));
  QCOMPARE(bytesOf(c.parametersIn()), parameterBlock(45, 7, 99, 0, 1));

  QVERIFY(sim.command(QStringLiteral("memfail on")));
  f.edKF0->setText(QStringLiteral("12"));
  QVERIFY(clickFromLoop(f.SpeedButton2));
  QVERIFY(settle(f));
  QCOMPARE(logOf(f).mid(9), QStringList({kTransfer, kMemoryFailure, kSeparator}));
  QVERIFY(clickFromLoop(f.SpeedButton1));
  QVERIFY(settle(f));
  QCOMPARE(f.edKF0->text(), QStringLiteral("45"));  // not stored
  QCOMPARE(ready.count(), 1);
  QVERIFY(!WatchedApplication::nested);
  c.release();
}

// Nothing answers: the read and the write each end as no answer, the controls show
// zeros; the controller got exactly the read request and the write as laid out.
void TstDialogsRegulator::noAnswer() {
  ScriptedController peer;
  QVERIFY(peer.open());
  PressConnection c;
  QVERIFY(openLine(c));
  TFormRegulator f(c);
  QSignalSpy ready(&f, &TFormRegulator::ready);
  f.startOpeningRead();
  QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 5000);
  QCOMPARE(logOf(f), QStringList({kRequest, kNoAnswer, kSeparator}));
  QCOMPARE(shownOf(f), QStringList({"0", "0", "0", "-", "-"}));
  QCOMPARE(peer.framesOf(CmdReadParams), QByteArrayList({QByteArray::fromHex("777563600000000a")}));

  f.edKF0->setText(QStringLiteral("12"));
  f.edKL0->setText(QStringLiteral("34"));
  f.edKZ0->setText(QStringLiteral("56"));
  f.cbINVF0->setChecked(true);
  f.SpeedButton2Click();
  QVERIFY(settle(f));
  QCOMPARE(logOf(f).mid(3), QStringList({kTransfer, kNoAnswer, kSeparator}));
  const QByteArray block = QByteArray::fromHex(
      "7701"
      "0c22"
      "00000000"
      "38"
      "00"
      "0100"
      "000000"
      "0a");
  QCOMPARE(peer.framesOf(CmdWriteParams), QByteArrayList({QByteArray::fromHex("777563501200000a") + block +
                                                          frameOf(CmdWriteParams, 0, block).right(2)}));
  QVERIFY(!WatchedApplication::nested);
  c.release();
}

// The write's outcome as the controller's status tells it; a status of 0x77 is what the
// dialog puts there itself, so it reads as no answer.
void TstDialogsRegulator::writeAnswers_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("outcome");
  QTest::newRow("stored") << 0 << kTransferred;
  QTest::newRow("memory failure") << 1 << kMemoryFailure;
  QTest::newRow("other failure") << 0xFF << kMemoryFailure;
  QTest::newRow("0x77") << 0x77 << kNoAnswer;
}

void TstDialogsRegulator::writeAnswers() {
  QFETCH(int, status);
  QFETCH(QString, outcome);
  ScriptedController peer;
  QVERIFY(peer.open());
  peer.answer = [&](const QByteArray& f) {
    return uint8_t(f[3]) == CmdWriteParams ? frameOf(CmdWriteParams, uint8_t(status)) : QByteArray();
  };
  PressConnection c;
  QVERIFY(openLine(c));
  TFormRegulator f(c);
  f.SpeedButton2Click();
  QVERIFY(settle(f));
  QCOMPARE(logOf(f), QStringList({kTransfer, outcome, kSeparator}));
  QCOMPARE(peer.framesOf(CmdWriteParams).size(), 1);
  c.release();
}

// A block that arrives during the last of the 20 polls is reported as no answer, yet
// shown; one poll earlier it is an answer.
void TstDialogsRegulator::answerInLastPoll_data() {
  QTest::addColumn<int>("afterPoll");
  QTest::addColumn<QString>("outcome");
  QTest::newRow("19th poll") << 18 << kReceived;
  QTest::newRow("20th poll") << 19 << kNoAnswer;
}

void TstDialogsRegulator::answerInLastPoll() {
  QFETCH(int, afterPoll);
  QFETCH(QString, outcome);
  PressConnection c;  // no port: the request never leaves, the block comes in by hand
  TFormRegulator f(c);
  const QByteArray block = frameOf(CmdReadParams, 0, parameterBlock(11, 22, 33, 1, 0));
  connect(&f, &TFormRegulator::polled, [&] {
    if (f.stage() == TFormRegulator::Stage::ReadAnswer && f.polls() == afterPoll)
      c.decodeReceived(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size()));
  });
  f.SpeedButton1Click();
  QVERIFY(settle(f));
  QCOMPARE(logOf(f), QStringList({kRequest, outcome, kSeparator}));
  QCOMPARE(shownOf(f), QStringList({"11", "22", "33", "x", "-"}));
}

// A block received long ago does not answer a read that never left (the port gone); it
// is still what the controls show, a gain above 99 in full.
void TstDialogsRegulator::staleBlockIsNoAnswer() {
  PressConnection c;
  const QByteArray old = frameOf(CmdReadParams, 0, parameterBlock(255, 100, 5, 0, 7));
  c.decodeReceived(reinterpret_cast<const uint8_t*>(old.constData()), size_t(old.size()));
  TFormRegulator f(c);
  QSignalSpy ready(&f, &TFormRegulator::ready);
  f.startOpeningRead();
  QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 5000);
  QCOMPARE(logOf(f), QStringList({kRequest, kNoAnswer, kSeparator}));
  QCOMPARE(shownOf(f), QStringList({"255", "100", "5", "-", "x"}));
}

void TstDialogsRegulator::gainKeys_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("pressed");
  QTest::addColumn<QString>("released");
  const int none = Qt::NoModifier;
  QTest::newRow("digit into empty") << "" << int(Qt::Key_7) << none << "7"
                                    << "7";
  QTest::newRow("0 into empty") << "" << int(Qt::Key_0) << none << ""
                                << "";
  QTest::newRow("0 after a digit") << "5" << int(Qt::Key_0) << none << "50"
                                   << "50";
  QTest::newRow("third digit") << "50" << int(Qt::Key_1) << none << "50"
                               << "50";
  QTest::newRow("letter") << "5" << int(Qt::Key_A) << none << "5"
                          << "5";
  QTest::newRow("minus") << "5" << int(Qt::Key_Minus) << none << "5"
                         << "5";
  QTest::newRow("backspace") << "5" << int(Qt::Key_Backspace) << none << "5"
                             << "5";
  QTest::newRow("paste") << "" << int(Qt::Key_V) << int(Qt::ControlModifier) << ""
                         << "";
  QTest::newRow("0 read, digit typed") << "0" << int(Qt::Key_5) << none << "05"
                                       << "";
  QTest::newRow("0 read, cursor moved") << "0" << int(Qt::Key_Left) << none << "0"
                                        << "";
}

void TstDialogsRegulator::gainKeys() {
  QFETCH(QString, before);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, pressed);
  QFETCH(QString, released);
  PressConnection c;
  TFormRegulator f(c);
  QGuiApplication::clipboard()->setText(QStringLiteral("12"));
  for (TEdit* e : {f.edKF0, f.edKL0, f.edKZ0}) {
    e->setText(before);
    QTest::keyPress(e, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(e->text(), pressed);
    QTest::keyRelease(e, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(e->text(), released);
  }
}

// An empty gain stops the write with the conversion error: nothing is logged or sent.
void TstDialogsRegulator::gainNotConverted() {
  TestBoxes boxes;
  PressConnection c;
  TFormRegulator f(c);
  f.edKL0->clear();
  f.edKZ0->setText(QStringLiteral("x"));
  f.SpeedButton2Click();
  QCOMPARE(boxes.messages, QStringList({QStringLiteral("'' is not a valid integer value")}));
  QVERIFY(!f.busy());
  QVERIFY(!c.parameterWriteRequested());
  QCOMPARE(f.Memo1->toPlainText(), QString());
}

// A press during a sequence runs after it; "Выход" during one closes the dialog and
// abandons it (the request stays with the connection).
void TstDialogsRegulator::pressesQueuedAndExit() {
  PressConnection c;  // no port: every wait runs to its end
  TFormRegulator f(c);
  f.show();
  QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
  QVERIFY(f.busy());
  QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
  QCOMPARE(logOf(f), QStringList({kRequest}));
  QVERIFY(settle(f));
  QCOMPARE(logOf(f), QStringList({kRequest, kNoAnswer, kSeparator, kTransfer, kNoAnswer, kSeparator}));

  QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
  QVERIFY(f.busy());
  QTest::mouseClick(f.SpeedButton3, Qt::LeftButton);
  QVERIFY(!f.isVisible());
  QVERIFY(!f.busy());
  QTest::qWait(300);
  QCOMPARE(logOf(f).size(), 7);
  QVERIFY(c.parameterReadRequested());
  QVERIFY(!WatchedApplication::nested);
}

int main(int argc, char** argv) {
  WatchedApplication app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  TstDialogsRegulator test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogs_regulator.moc"
