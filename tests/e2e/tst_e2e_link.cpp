// The console's conversation with the press controller, end to end: the real
// main window, its link thread and tick timer, against a scripted controller on
// a pseudo-terminal that notes every request and answers as it is told.
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>
#include <clocale>
#include <cmath>
#include <memory>

#include "ConsoleHome.h"
#include "ScriptedController.h"
#include "TMainForm.h"
#include "TestBoxes.h"

using ostrak::CmdControl;
using ostrak::CmdPoll;
using ostrak::CmdReadParams;
using ostrak::CmdWriteParams;

namespace {

const QByteArray kPoll = QByteArray::fromHex("777563200000000a");
const QString kPortOk = QStringLiteral("Порт COM1 - ОК");
const QString kNoLink = QStringLiteral("       НЕТ СВЯЗИ !!!    ");

uint8_t codeOf(const QByteArray &f) { return uint8_t(f[3]); }
QByteArray payloadOf(const QByteArray &f) { return f.mid(8, f.size() - 10); }
int16_t setpointOf(const QByteArray &controlFrame) {
  return int16_t(uint8_t(controlFrame[16]) | (uint8_t(controlFrame[17]) << 8));
}

// Indexes of the requests with the given code.
QList<int> indexesOf(const QList<ScriptedController::Request> &rs,
                     uint8_t code) {
  QList<int> out;
  for (int i = 0; i < rs.size(); ++i)
    if (codeOf(rs[i].bytes) == code)
      out << i;
  return out;
}

// One console against one scripted controller, in a home folder of its own.
struct Console {
  ConsoleHome home;
  TestBoxes boxes;
  ScriptedController press;
  std::unique_ptr<TMainForm> w;

  // ini: extra lines for OstrakPress.ini, written before the console starts.
  bool start(const QByteArray &ini = {}, bool keepSlave = false,
             const std::function<void()> &beforeOpen = {}) {
    if (!press.start(keepSlave))
      return false;
    if (!ini.isEmpty()) {
      QFile f(home.file(QStringLiteral("OstrakPress.ini")));
      if (!f.open(QIODevice::WriteOnly))
        return false;
      f.write(ini);
    }
    if (beforeOpen)
      beforeOpen();
    qputenv("OSTRAK_COM1", press.link().toLocal8Bit());
    w = std::make_unique<TMainForm>();
    std::setlocale(LC_NUMERIC, "C");
    return true;
  }
  // Waits until the start-up control frame has been sent and answered.
  bool settled() {
    return QTest::qWaitFor(
        [&] { return w->controlReplies >= 1 && !w->sendControl; }, 5000);
  }
  // Waits until the controller has seen `more` further requests.
  bool waitRequests(int more, int timeoutMs = 5000) {
    const int target = press.requestCount() + more;
    return QTest::qWaitFor([&] { return press.requestCount() >= target; },
                           timeoutMs);
  }
  ~Console() {
    if (w)
      w->close();
    w.reset();
  }
};

} // namespace

class TstE2eLink : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }
  void startUpControlThenPolls();
  void measurementDecoded();
  void requestsInPriorityOrder();
  void setpoints();
  void watchdogAndBlinkingWarning();
  void badCrc_data();
  void badCrc();
  void portSettingsBackAfterClose();
  void hangUpSurvived();
  void closeWhileRunningStopsFirst_data();
  void closeWhileRunningStopsFirst();
  void closeNotRunningSendsNothing();
  void closeWhileControllerTalks_data();
  void closeWhileControllerTalks();
};

// The first frame that carries something is the start-up return: mode 0x22, no
// channel, setpoint 0; after it, with nothing asked, every request is the
// 8-byte poll.
void TstE2eLink::startUpControlThenPolls() {
  Console c;
  QVERIFY(c.start());
  QVERIFY(c.settled());
  QVERIFY(c.waitRequests(10));

  const auto rs = c.press.requests();
  const QList<int> controls = indexesOf(rs, CmdControl);
  QCOMPARE(controls.size(), 1);
  const QByteArray f = rs[controls[0]].bytes;
  QCOMPARE(f.size(), 22);
  QCOMPARE(f.left(8), QByteArray::fromHex("777563700e00000a"));
  const QByteArray p = payloadOf(f);
  QCOMPARE(uint8_t(p[0]), uint8_t(0x22)); // return to the initial position
  QCOMPARE(uint8_t(p[1]), uint8_t(0));    // no program accepted yet
  QCOMPARE(setpointOf(f), int16_t(0));
  for (int i : {2, 4, 5, 6, 7, 10, 11})
    QCOMPARE(uint8_t(p[i]), uint8_t(0));
  QCOMPARE(uint8_t(p[3]) & ~0x03, 0);
  const uint16_t crc =
      ostrak::crc16Kermit(reinterpret_cast<const uint8_t *>(p.constData()), 12);
  QCOMPARE(uint8_t(f[20]), uint8_t(crc & 0xFF));
  QCOMPARE(uint8_t(f[21]), uint8_t(crc >> 8));

  for (int i = 0; i < rs.size(); ++i)
    if (i != controls[0])
      QCOMPARE(rs[i].bytes, kPoll);
}

// Every measurement reply lands in the state; the contact, the means and their
// truncation toward zero, the status bytes.
void TstE2eLink::measurementDecoded() {
  Console c;
  QVERIFY(c.start());
  QVERIFY(c.settled());
  c.press.answerPolls = false; // only the frames written below arrive
  QVERIFY(c.waitRequests(2));
  TMainForm &w = *c.w;
  QVERIFY(!w.meas.contactLatched);

  int expected = w.ioCount;
  auto feed = [&](const QList<QByteArray> &frames) {
    for (const QByteArray &f : frames)
      c.press.send(f);
    expected += int(frames.size());
    return QTest::qWaitFor([&] { return w.ioCount >= expected; }, 5000);
  };
  using SC = ScriptedController;
  const double kN = 250.0 / 26214;

  // A raw force of 127 is no contact; 128 is, at that frame's position.
  QVERIFY(feed({SC::measurementFrame(127, 500, 0x02, 0, 0, 0x01)}));
  QVERIFY(!w.meas.contactLatched);
  QCOMPARE(w.meas.status1, uint8_t(0x02));
  QCOMPARE(w.meas.status4, uint8_t(0x01));
  QCOMPARE(w.linkWatchdog, 40);
  QVERIFY(feed({SC::measurementFrame(128, -32767, 0x15, 0x01, 0x7F, 0)}));
  QVERIFY(w.meas.contactLatched);
  QCOMPARE(w.meas.positionZero, -32767);
  QCOMPARE(w.meas.deformationCounts, 0);
  QCOMPARE(w.meas.elapsedMs, 0u);
  QCOMPARE(w.meas.status1, uint8_t(0x15));
  QCOMPARE(w.meas.status2, uint8_t(0x01));
  QCOMPARE(w.meas.status3, uint8_t(0x7F));
  QCOMPARE(w.meas.status4, uint8_t(0));

  // Full scale over twenty frames.
  QList<QByteArray> twenty;
  for (int i = 0; i < 20; ++i)
    twenty << SC::measurementFrame(26214, -32767);
  QVERIFY(feed(twenty));
  QCOMPARE(w.meas.forceCounts, int16_t(26214));
  QVERIFY(std::abs(w.meas.forceMean20 - 250.0) < 1e-9);
  QVERIFY(std::abs(w.meas.positionMean20 - (-49.9992)) < 1e-4);
  QCOMPARE(w.meas.deformationMean20, 0.0);

  // Five frames of 512 counts, 1000 counts above the contact position.
  QList<QByteArray> five;
  for (int i = 0; i < 5; ++i)
    five << SC::measurementFrame(512, -31767);
  QVERIFY(feed(five));
  QCOMPARE(w.meas.deformationCounts, 1000);
  QVERIFY(std::abs(w.meas.forceMean5 - 4.8829) < 1e-4);
  QVERIFY(std::abs(w.meas.deformationMean5 - 1.5259) < 1e-4);

  // Means truncate toward zero, on both sides.
  QVERIFY(feed({SC::measurementFrame(1, 0), SC::measurementFrame(1, 0),
                SC::measurementFrame(1, 0), SC::measurementFrame(1, 0),
                SC::measurementFrame(2, 0)}));
  QVERIFY(std::abs(w.meas.forceMean5 - 1 * kN) < 1e-12);
  QVERIFY(feed({SC::measurementFrame(-1, 0), SC::measurementFrame(-1, 0),
                SC::measurementFrame(-1, 0), SC::measurementFrame(-1, 0),
                SC::measurementFrame(-2, 0)}));
  QVERIFY(std::abs(w.meas.forceMean5 - (-1 * kN)) < 1e-12);
}

// Write, read and control raised together go out in that order in three passes
// in a row; each reply is filed where the regulator dialog and the status bar
// look.
void TstE2eLink::requestsInPriorityOrder() {
  Console c;
  QVERIFY(c.start());
  QVERIFY(c.settled());
  TMainForm &w = *c.w;
  const QByteArray params =
      QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10");
  c.press.setParams(params);
  c.press.writeAck = 0x05;
  c.press.answerPolls = false; // ioCount then moves only with the three replies
  QVERIFY(c.waitRequests(2));

  for (int i = 0; i < 16; ++i)
    w.regParamsOut[i] = uint8_t(0xA0 + i);
  w.ioCount = 100;
  w.regParamsSent = false;
  w.regParamsReceived = false;
  w.regWriteAck = 0xEE;
  const int from = c.press.requestCount();
  const uint32_t controlsBefore = w.controlReplies;
  w.writeRegParams = w.readRegParams = w.sendControl = true;

  QVERIFY(
      QTest::qWaitFor([&] { return w.controlReplies > controlsBefore; }, 5000));
  const auto rs = c.press.requestsFrom(from);
  int first = -1;
  for (int i = 0; i < rs.size() && first < 0; ++i)
    if (codeOf(rs[i].bytes) != CmdPoll)
      first = i;
  QVERIFY(first >= 0 && first + 2 < rs.size());
  QCOMPARE(codeOf(rs[first].bytes), uint8_t(CmdWriteParams));
  QCOMPARE(codeOf(rs[first + 1].bytes), uint8_t(CmdReadParams));
  QCOMPARE(codeOf(rs[first + 2].bytes), uint8_t(CmdControl));
  QCOMPARE(payloadOf(rs[first].bytes),
           QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));
  QCOMPARE(rs[first + 1].bytes, QByteArray::fromHex("777563600000000a"));
  QVERIFY(!w.writeRegParams && !w.readRegParams && !w.sendControl);
  QVERIFY(w.regParamsSent);

  QCOMPARE(QByteArray(reinterpret_cast<const char *>(w.regParamsIn), 16),
           params);
  QVERIFY(w.regParamsReceived);
  QCOMPARE(w.regWriteAck, uint8_t(0x05));
  QCOMPARE(w.ioCount, 0); // 100, +1, +1, then the control reply resets it

  c.press.answerPolls = true; // measurements raise it again
  QVERIFY(QTest::qWaitFor([&] { return w.ioCount >= 3; }, 5000));
}

// The setpoint from the speed display, per feedback channel.
void TstE2eLink::setpoints() {
  Console c;
  QVERIFY(c.start());
  QVERIFY(c.settled());
  TMainForm &w = *c.w;
  c.press.answerPolls = false; // no supervision between the frames

  struct Row {
    uint8_t quantity;
    const char *shown;
    int16_t setpoint;
    QByteArray bytes;
  };
  const Row rows[] = {
      {1, "5.00", 524, QByteArray::fromHex("0c02")},
      {1, "-5.00", -524, QByteArray::fromHex("f4fd")},
      {2, "0.50", 327, QByteArray::fromHex("4701")},
      {1, "abc", 0, QByteArray::fromHex("0000")}, // no number sends 0
  };
  w.testAccepted = true;
  w.progLoad = true;
  for (const Row &r : rows) {
    w.loadQuantity = r.quantity;
    w.stHandSpeed->setText(QString::fromLatin1(r.shown));
    const int from = c.press.requestCount();
    const uint32_t before = w.controlReplies;
    w.sendControl = true;
    QVERIFY(QTest::qWaitFor([&] { return w.controlReplies > before; }, 5000));
    const auto rs = c.press.requestsFrom(from);
    const QList<int> controls = indexesOf(rs, CmdControl);
    QCOMPARE(controls.size(), 1);
    const QByteArray f = rs[controls[0]].bytes;
    QCOMPARE(uint8_t(f[9]), r.quantity);
    QCOMPARE(setpointOf(f), r.setpoint);
    QCOMPARE(f.mid(16, 2), r.bytes);
  }
}

// 40 requests without an answer take the watchdog to 0; the status bar then
// blinks the warning once a second (shown at tick 5, cleared at tick 9).
void TstE2eLink::watchdogAndBlinkingWarning() {
  Console c;
  QVERIFY(c.start());
  QVERIFY(c.settled());
  TMainForm &w = *c.w;
  QVERIFY(QTest::qWaitFor(
      [&] {
        return w.statusText(2).startsWith(
            QStringLiteral("СВЯЗЬ-ОК  ( I/O count: "));
      },
      3000));
  QVERIFY(w.linkWatchdog > 35);

  c.press.answerPolls = false;
  c.press.answerOthers = false;
  const int from = c.press.requestCount();
  QVERIFY(QTest::qWaitFor([&] { return c.press.requestCount() - from >= 20; },
                          5000));
  {
    // One less per request since the last answer. Composition runs on this
    // thread a frame ahead of what the controller has read, and a reply may
    // have been under way when it fell silent.
    const int seen = c.press.requestCount() - from;
    QVERIFY2(w.linkWatchdog <= 40 - seen + 2 && w.linkWatchdog >= 40 - seen - 2,
             qPrintable(QStringLiteral("watchdog %1 after %2 unanswered")
                            .arg(w.linkWatchdog)
                            .arg(seen)));
    QVERIFY(w.linkWatchdog > 0);
  }
  QVERIFY(QTest::qWaitFor([&] { return c.press.requestCount() - from >= 42; },
                          5000));
  QCOMPARE(w.linkWatchdog, 0);

  // Watch panel 2 change over two seconds.
  QList<QPair<uint32_t, QString>> changes;
  QString last = w.statusText(2);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 2300) {
    QTest::qWait(3);
    const QString now = w.statusText(2);
    if (now != last)
      changes.append({w.tickCount, now});
    last = now;
  }
  QCOMPARE(w.linkWatchdog, 0); // and it stays there
  int shown = 0, cleared = 0;
  for (const auto &ch : changes) {
    if (ch.second == kNoLink) {
      QCOMPARE(ch.first, 5u);
      ++shown;
    } else {
      QCOMPARE(ch.second, QString());
      QCOMPARE(ch.first, 9u);
      ++cleared;
    }
  }
  QVERIFY2(shown >= 2 && cleared >= 2,
           qPrintable(
               QStringLiteral("%1 shown, %2 cleared").arg(shown).arg(cleared)));
}

// A reply with a wrong CRC is dropped and counted in panel 0, unless the check
// is turned off in the settings file.
void TstE2eLink::badCrc_data() {
  QTest::addColumn<QByteArray>("ini");
  QTest::addColumn<bool>("dropped");
  QTest::newRow("checked") << QByteArray() << true;
  QTest::newRow("CHECK_CRC=0")
      << QByteArray("[LINK]\r\nCHECK_CRC=0\r\n") << false;
}

void TstE2eLink::badCrc() {
  QFETCH(QByteArray, ini);
  QFETCH(bool, dropped);
  Console c;
  QVERIFY(c.start(ini));
  QVERIFY(c.settled());
  TMainForm &w = *c.w;
  c.press.setMeasurement(300, 1000);
  QVERIFY(QTest::qWaitFor([&] { return w.meas.forceCounts == 300; }, 3000));
  c.press.answerPolls = false;
  c.press.answerOthers = false;
  // Let the watchdog run down a little so a re-arm shows.
  QVERIFY(QTest::qWaitFor([&] { return w.linkWatchdog < 30; }, 5000));
  QCOMPARE(w.droppedFrames, 0u);

  const int io = w.ioCount;
  c.press.send(ScriptedController::measurementFrame(3000, 2000, 0, 0, 0, 0,
                                                    /*badCrc*/ true));
  if (dropped) {
    QVERIFY(QTest::qWaitFor([&] { return w.droppedFrames == 1; }, 3000));
    QCOMPARE(w.meas.forceCounts, int16_t(300));
    QCOMPARE(w.meas.positionCounts, int16_t(1000));
    QCOMPARE(w.ioCount, io);
    QVERIFY(w.linkWatchdog < 30);
    // Panel 0 keeps the port's state and adds the count.
    QVERIFY(QTest::qWaitFor([&] { return w.statusText(0) != kPortOk; }, 2000));
    QVERIFY(w.statusText(0).startsWith(kPortOk));
    QVERIFY(w.statusText(0).endsWith(QLatin1Char('1')));

    // The next good frame is decoded as usual.
    c.press.send(ScriptedController::measurementFrame(3000, 2000));
    QVERIFY(QTest::qWaitFor([&] { return w.meas.forceCounts == 3000; }, 3000));
    QCOMPARE(w.droppedFrames, 1u);
  } else {
    QVERIFY(QTest::qWaitFor([&] { return w.meas.forceCounts == 3000; }, 3000));
    QCOMPARE(w.meas.positionCounts, int16_t(2000));
    QCOMPARE(w.ioCount, io + 1);
    QCOMPARE(w.droppedFrames, 0u);
    QCOMPARE(w.statusText(0), kPortOk);
  }
  QVERIFY(w.linkWatchdog >= 38);
}

// The port's settings as found at opening are back after the console lets it
// go.
void TstE2eLink::portSettingsBackAfterClose() {
  Console c;
  termios before{};
  QVERIFY(c.start({}, /*keepSlave*/ true, [&] {
    termios t{};
    QCOMPARE(tcgetattr(c.press.slaveFd(), &t), 0);
    t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE)) | CS7 | PARENB | CSTOPB;
    t.c_lflag |= ICANON | ECHO;
    t.c_iflag |= IXON;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    QCOMPARE(tcsetattr(c.press.slaveFd(), TCSANOW, &t), 0);
    QCOMPARE(tcgetattr(c.press.slaveFd(), &before), 0);
  }));
  QVERIFY(c.settled());
  termios during{};
  QCOMPARE(tcgetattr(c.press.slaveFd(), &during), 0);
  QCOMPARE(cfgetospeed(&during), speed_t(B57600));
  QCOMPARE(during.c_cflag & CSIZE, tcflag_t(CS8));

  c.w->close();
  QVERIFY(c.w->closed());
  termios after{};
  QCOMPARE(tcgetattr(c.press.slaveFd(), &after), 0);
  QCOMPARE(after.c_cflag, before.c_cflag);
  QCOMPARE(after.c_lflag, before.c_lflag);
  QCOMPARE(after.c_iflag, before.c_iflag);
  QCOMPARE(cfgetospeed(&after), speed_t(B9600));
}

// A hang-up of the controller's line: the link shows as lost at once, a raised
// request waits, and when the line is back the controller gets a control frame
// first.
void TstE2eLink::hangUpSurvived() {
  Console c;
  QVERIFY(c.start());
  QVERIFY(c.settled());
  TMainForm &w = *c.w;
  QVERIFY(w.linkWatchdog > 35);
  QCOMPARE(w.statusText(0), kPortOk);

  c.press.hangUp();
  QVERIFY(QTest::qWaitFor([&] { return w.linkDeviceLost; }, 5000));
  QCOMPARE(w.linkWatchdog, 0);
  QVERIFY(w.statusText(0).startsWith(QStringLiteral("Порт COM1 - ")));
  QVERIFY(w.statusText(0) != kPortOk);
  QCOMPARE(w.statusText(0), w.link()->StatusText());
  QVERIFY(c.boxes.messages.isEmpty()); // the operator is not stopped by a box

  w.sendControl = true;
  QTest::qWait(1500); // several failed retries
  QVERIFY(w.sendControl);
  QCOMPARE(w.linkWatchdog, 0);
  QVERIFY(w.linkDeviceLost);

  const int from = c.press.requestCount();
  QVERIFY(c.press.comeBack());
  QVERIFY(QTest::qWaitFor([&] { return w.statusText(0) == kPortOk; }, 5000));
  QVERIFY(!w.linkDeviceLost);
  QVERIFY(QTest::qWaitFor(
      [&] { return c.press.requestCount() - from >= 3 && w.linkWatchdog > 35; },
      5000));
  const auto rs = c.press.requestsFrom(from);
  QCOMPARE(codeOf(rs[0].bytes), uint8_t(CmdControl));
  QCOMPARE(uint8_t(rs[0].bytes[8]),
           uint8_t(0x22)); // still the mode the window shows
  QVERIFY(!w.sendControl);
}

// Closing while the press runs stops it first: one stop frame, its answer
// awaited for a bounded time, then the ordinary close.
void TstE2eLink::closeWhileRunningStopsFirst_data() {
  QTest::addColumn<bool>("answered");
  QTest::newRow("controller answers") << true;
  QTest::newRow("controller silent") << false;
}

void TstE2eLink::closeWhileRunningStopsFirst() {
  QFETCH(bool, answered);
  Console c;
  QVERIFY(c.start());
  QVERIFY(c.settled());
  TMainForm &w = *c.w;
  w.btPlay->setDownState(true);
  QVERIFY(w.btPlay->down() && !w.btStop->down() && !w.btBack->down());
  QVERIFY(!w.sendControl);
  c.press.answerOthers = answered;
  const uint32_t repliesBefore = w.controlReplies;
  const int from = c.press.requestCount();

  QElapsedTimer t;
  t.start();
  w.close();
  const qint64 closeMs = t.elapsed();
  QVERIFY(w.closed());
  QVERIFY(w.btStop->down());
  QVERIFY(!w.btPlay->down());

  QTest::qWait(100);
  const auto rs = c.press.requestsFrom(from);
  const QList<int> controls = indexesOf(rs, CmdControl);
  QCOMPARE(controls.size(), 1);
  QCOMPARE(uint8_t(rs[controls[0]].bytes[8]), uint8_t(0x00));
  if (answered) {
    QCOMPARE(w.controlReplies, repliesBefore + 1);
  } else {
    QCOMPARE(w.controlReplies, repliesBefore);
  }
  qInfo("close took %lld ms", closeMs);
  QVERIFY2(closeMs < 5000, "the close did not end");
}

void TstE2eLink::closeNotRunningSendsNothing() {
  Console c;
  QVERIFY(c.start());
  QVERIFY(c.settled());
  TMainForm &w = *c.w;
  QVERIFY(w.btBack->down());
  QVERIFY(c.waitRequests(3));
  QVERIFY(!w.sendControl);
  const int from = c.press.requestCount();
  w.close();
  QVERIFY(w.closed());
  QTest::qWait(100);
  const auto rs = c.press.requestsFrom(from);
  for (const auto &r : rs)
    QCOMPARE(r.bytes, kPoll);
  QCOMPARE(c.w->btBack->down(), true);
}

// Closing while the controller keeps talking (frames arriving unasked every 2
// ms) ends promptly and cleanly.
void TstE2eLink::closeWhileControllerTalks_data() {
  QTest::addColumn<bool>("running");
  QTest::newRow("press at rest") << false;
  QTest::newRow("press running") << true;
}

void TstE2eLink::closeWhileControllerTalks() {
  QFETCH(bool, running);
  Console c;
  QVERIFY(c.start());
  QVERIFY(c.settled());
  TMainForm &w = *c.w;
  c.press.setMeasurement(500, 100);
  c.press.chatter = true;
  const int io = w.ioCount;
  QVERIFY(QTest::qWaitFor([&] { return w.ioCount > io + 50; }, 5000));
  if (running)
    w.btPlay->setDownState(true);
  const int from = c.press.requestCount();

  QElapsedTimer t;
  t.start();
  w.close();
  const qint64 closeMs = t.elapsed();
  QVERIFY(w.closed());
  qInfo("close with a talking controller took %lld ms", closeMs);
  QVERIFY2(closeMs < 3000,
           qPrintable(QStringLiteral("close took %1 ms").arg(closeMs)));
  c.press.chatter = false;
  const QList<int> controls = indexesOf(c.press.requestsFrom(from), CmdControl);
  QCOMPARE(controls.size(), running ? 1 : 0);
}

QTEST_MAIN(TstE2eLink)
#include "tst_e2e_link.moc"
