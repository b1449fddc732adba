// The console's conversation with the press controller, end to end: the real
// console, its link thread and tick timer, against a scripted controller on
// a pseudo-terminal that notes every request and answers as it is told.
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QtTest>
#include <clocale>
#include <cmath>
#include <functional>
#include <memory>

#include "ScriptedController.h"
#include "TestConsole.h"
#include "link/PressConnection.h"
#include "platform/ui/Widgets.h"

using ostrak::CmdControl;
using ostrak::CmdPoll;
using ostrak::CmdReadParams;
using ostrak::CmdWriteParams;

namespace {

const QByteArray kPoll = QByteArray::fromHex("777563200000000a");
const QString kPortOk = QStringLiteral("Порт COM1 - ОК");
const QString kNoLink = QStringLiteral("       НЕТ СВЯЗИ !!!    ");

uint8_t codeOf(const QByteArray& f) { return uint8_t(f[3]); }
QByteArray payloadOf(const QByteArray& f) { return f.mid(8, f.size() - 10); }
int16_t setpointOf(const QByteArray& controlFrame) {
  return int16_t(uint8_t(controlFrame[16]) | (uint8_t(controlFrame[17]) << 8));
}

// Indexes of the requests with the given code.
QList<int> indexesOf(const QList<ScriptedController::Request>& rs, uint8_t code) {
  QList<int> out;
  for (int i = 0; i < rs.size(); ++i)
    if (codeOf(rs[i].bytes) == code) out << i;
  return out;
}

// Runs the event loop as the application does until cond holds or timeoutMs has
// passed. A hand-over from the link thread runs as soon as it is posted, where
// QTest::qWaitFor sleeps 10 ms between its passes: enough for a controller that
// talks every 2 ms to outrun it.
template <typename Cond>
bool runEventLoopUntil(Cond cond, int timeoutMs) {
  if (cond()) return true;
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (cond()) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  look.start(2);
  loop.exec();
  return cond();
}

// One console against one scripted controller that answers before the console opens
// its port.
struct Linked {
  ScriptedController press;
  std::unique_ptr<TestConsole> console;

  // ini: the settings file found at start, when not null. beforeOpen runs once the
  // controller's line exists and before the console opens it.
  bool start(const QByteArray& ini = QByteArray(), bool keepSlave = false,
             const std::function<void()>& beforeOpen = {}) {
    if (!press.start(keepSlave)) return false;
    if (beforeOpen) beforeOpen();
    console = std::make_unique<TestConsole>(press.link(), ini);
    return true;
  }
  TestConsole& c() { return *console; }
  PressConnection& link() { return console->connection(); }
  TSpeedButton* button(const char* name) { return console->ctl<TSpeedButton>(name); }
  // Waits until the start-up control frame has been sent and answered.
  bool settled() {
    return QTest::qWaitFor([&] { return link().controlReplies() >= 1 && !link().controlRequested(); }, 5000);
  }
  // Waits until the controller has seen `more` further requests.
  bool waitRequests(int more, int timeoutMs = 5000) {
    const int target = press.requestCount() + more;
    return QTest::qWaitFor([&] { return press.requestCount() >= target; }, timeoutMs);
  }
  // Waits until no control frame is asked for and the last one sent is behind the
  // controller's answer (two further requests have reached it).
  bool quiet() {
    return QTest::qWaitFor([&] { return !link().controlRequested(); }, 5000) && waitRequests(2);
  }
  // The operator presses "Старт"; returns once its control frame is answered.
  bool startPress() {
    const uint32_t before = link().controlReplies();
    button("btPlay")->click();
    return runEventLoopUntil([&] { return link().controlReplies() > before && !link().controlRequested(); }, 5000);
  }
};

}  // namespace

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
  Linked l;
  QVERIFY(l.start());
  QVERIFY(l.settled());
  QVERIFY(l.waitRequests(10));

  const auto rs = l.press.requests();
  const QList<int> controls = indexesOf(rs, CmdControl);
  QCOMPARE(controls.size(), 1);
  const QByteArray f = rs[controls[0]].bytes;
  QCOMPARE(f.size(), 22);
  QCOMPARE(f.left(8), QByteArray::fromHex("777563700e00000a"));
  const QByteArray p = payloadOf(f);
  QCOMPARE(uint8_t(p[0]), uint8_t(0x22));  // return to the initial position
  QCOMPARE(uint8_t(p[1]), uint8_t(0));     // no program accepted yet
  QCOMPARE(setpointOf(f), int16_t(0));
  for (int i : {2, 4, 5, 6, 7, 10, 11}) QCOMPARE(uint8_t(p[i]), uint8_t(0));
  QCOMPARE(uint8_t(p[3]) & ~0x03, 0);
  const uint16_t crc = ostrak::crc16Kermit(reinterpret_cast<const uint8_t*>(p.constData()), 12);
  QCOMPARE(uint8_t(f[20]), uint8_t(crc & 0xFF));
  QCOMPARE(uint8_t(f[21]), uint8_t(crc >> 8));

  for (int i = 0; i < rs.size(); ++i)
    if (i != controls[0]) QCOMPARE(rs[i].bytes, kPoll);
}

// Every measurement reply lands in the state; the contact, the means and their
// truncation toward zero, the status bytes.
void TstE2eLink::measurementDecoded() {
  Linked l;
  QVERIFY(l.start());
  QVERIFY(l.settled());
  l.press.answerPolls = false;  // only the frames written below arrive
  QVERIFY(l.waitRequests(2));
  PressConnection& link = l.link();
  const TMeasurementState& m = link.measurement();
  QVERIFY(!m.contactLatched);

  int expected = link.ioCount();
  auto feed = [&](const QList<QByteArray>& frames) {
    for (const QByteArray& f : frames) l.press.send(f);
    expected += int(frames.size());
    return QTest::qWaitFor([&] { return link.ioCount() >= expected; }, 5000);
  };
  using SC = ScriptedController;
  const double kN = 250.0 / 26214;

  // A raw force of 127 is no contact; 128 is, at that frame's position.
  QVERIFY(feed({SC::measurementFrame(127, 500, 0x02, 0, 0, 0x01)}));
  QVERIFY(!m.contactLatched);
  QCOMPARE(m.status1, uint8_t(0x02));
  QCOMPARE(m.status4, uint8_t(0x01));
  QCOMPARE(link.watchdog(), 40);
  QVERIFY(feed({SC::measurementFrame(128, -32767, 0x15, 0x01, 0x7F, 0)}));
  QVERIFY(m.contactLatched);
  QCOMPARE(m.positionZero, -32767);
  QCOMPARE(m.deformationCounts, 0);
  QCOMPARE(m.elapsedMs, 0u);
  QCOMPARE(m.status1, uint8_t(0x15));
  QCOMPARE(m.status2, uint8_t(0x01));
  QCOMPARE(m.status3, uint8_t(0x7F));
  QCOMPARE(m.status4, uint8_t(0));

  // Full scale over twenty frames.
  QList<QByteArray> twenty;
  for (int i = 0; i < 20; ++i) twenty << SC::measurementFrame(26214, -32767);
  QVERIFY(feed(twenty));
  QCOMPARE(m.forceCounts, int16_t(26214));
  QVERIFY(std::abs(m.forceMean20 - 250.0) < 1e-9);
  QVERIFY(std::abs(m.positionMean20 - (-49.9992)) < 1e-4);
  QCOMPARE(m.deformationMean20, 0.0);

  // Five frames of 512 counts, 1000 counts above the contact position.
  QList<QByteArray> five;
  for (int i = 0; i < 5; ++i) five << SC::measurementFrame(512, -31767);
  QVERIFY(feed(five));
  QCOMPARE(m.deformationCounts, 1000);
  QVERIFY(std::abs(m.forceMean5 - 4.8829) < 1e-4);
  QVERIFY(std::abs(m.deformationMean5 - 1.5259) < 1e-4);

  // Means truncate toward zero, on both sides.
  QVERIFY(feed({SC::measurementFrame(1, 0), SC::measurementFrame(1, 0), SC::measurementFrame(1, 0),
                SC::measurementFrame(1, 0), SC::measurementFrame(2, 0)}));
  QVERIFY(std::abs(m.forceMean5 - 1 * kN) < 1e-12);
  QVERIFY(feed({SC::measurementFrame(-1, 0), SC::measurementFrame(-1, 0), SC::measurementFrame(-1, 0),
                SC::measurementFrame(-1, 0), SC::measurementFrame(-2, 0)}));
  QVERIFY(std::abs(m.forceMean5 - (-1 * kN)) < 1e-12);
}

// Write, read and control raised together go out in that order in three passes
// in a row; each reply is filed where the regulator dialog and the status bar
// look.
void TstE2eLink::requestsInPriorityOrder() {
  Linked l;
  QVERIFY(l.start());
  QVERIFY(l.settled());
  PressConnection& link = l.link();
  const QByteArray params = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10");
  l.press.setParams(params);
  l.press.writeAck = 0x05;
  QVERIFY(QTest::qWaitFor([&] { return link.ioCount() >= 2; }, 5000));
  l.press.answerPolls = false;  // ioCount then moves only with the three replies
  QVERIFY(l.waitRequests(2));

  PressConnection::ParameterBlock out{};
  for (int i = 0; i < 16; ++i) out[size_t(i)] = uint8_t(0xA0 + i);
  // Nothing of the regulator's yet; the polls answered so far are counted.
  const int ioBefore = link.ioCount();
  QVERIFY(ioBefore >= 2);
  QVERIFY(!link.parametersSent());
  QVERIFY(!link.parametersReceived());
  QCOMPARE(link.writeStatus(), uint8_t(0));
  const int from = l.press.requestCount();
  const uint32_t controlsBefore = link.controlReplies();
  link.requestParameterWrite(out);
  link.requestParameterRead();
  link.requestControl();

  QVERIFY(QTest::qWaitFor([&] { return link.controlReplies() > controlsBefore; }, 5000));
  const auto rs = l.press.requestsFrom(from);
  int first = -1;
  for (int i = 0; i < rs.size() && first < 0; ++i)
    if (codeOf(rs[i].bytes) != CmdPoll) first = i;
  QVERIFY(first >= 0 && first + 2 < rs.size());
  QCOMPARE(codeOf(rs[first].bytes), uint8_t(CmdWriteParams));
  QCOMPARE(codeOf(rs[first + 1].bytes), uint8_t(CmdReadParams));
  QCOMPARE(codeOf(rs[first + 2].bytes), uint8_t(CmdControl));
  QCOMPARE(payloadOf(rs[first].bytes), QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));
  QCOMPARE(rs[first + 1].bytes, QByteArray::fromHex("777563600000000a"));
  QVERIFY(!link.parameterWriteRequested() && !link.parameterReadRequested() && !link.controlRequested());
  QVERIFY(link.parametersSent());

  QCOMPARE(QByteArray(reinterpret_cast<const char*>(link.parametersIn().data()), 16), params);
  QVERIFY(link.parametersReceived());
  QCOMPARE(link.writeStatus(), uint8_t(0x05));
  QCOMPARE(link.ioCount(), 0);  // ioBefore, +1, +1, then the control reply resets it

  l.press.answerPolls = true;  // measurements raise it again
  QVERIFY(QTest::qWaitFor([&] { return link.ioCount() >= 3; }, 5000));
}

// The setpoint from the commanded speed the window shows, per feedback channel.
// Each row is the operator's last action; the one control frame it asks for is
// looked at.
void TstE2eLink::setpoints() {
  Linked l;
  QVERIFY(l.start());
  QVERIFY(l.settled());
  TestConsole& c = l.c();
  PressConnection& link = l.link();
  l.press.answerPolls = false;  // no supervision between the frames

  auto choose = [&](int quantityIndex) {
    auto* box = c.ctl<QComboBox>("cbSelPar");
    box->setCurrentIndex(quantityIndex);
    emit box->activated(quantityIndex);
  };
  // A program chosen at the initial position: its panel is enabled on the next tick.
  auto chooseProgram = [&](const char* programButton, const char* panelControl) {
    c.button("btFREEclear")->click();
    c.button(programButton)->click();
    return waitFor([&] { return c.ctl(panelControl)->isEnabled(); }, 3000);
  };
  struct Row {
    const char* what;
    std::function<bool()> prepare;
    const char* trigger;
    uint8_t quantity;
    const char* shown;
    int16_t setpoint;
    QByteArray bytes;
  };
  const Row rows[] = {
      {"load to a force",
       [&] {
         choose(0);
         return true;
       },
       "btFREEnew", 1, "5.0", 524, QByteArray::fromHex("0c02")},
      {"manual, down",
       [&] {
         if (!chooseProgram("btFREEhand", "btPLUS")) return false;
         c.button("btFREEnew")->click();
         for (int i = 0; i < 4; ++i) c.button("btPLUS")->click();
         return true;
       },
       "btPLUS", 1, "-5.00", -524, QByteArray::fromHex("f4fd")},
      // The feedback chosen again takes the speed back to 0.
      {"manual, feedback again", [] { return true; }, "btLoopF", 1, "0.0", 0, QByteArray::fromHex("0000")},
      {"load to a displacement",
       [&] {
         if (!chooseProgram("btFREEsimple", "edFreeSimpleSetForce")) return false;
         choose(1);
         return true;
       },
       "btFREEnew", 2, "0.50", 327, QByteArray::fromHex("4701")},
  };
  for (const Row& r : rows) {
    QVERIFY2(r.prepare(), r.what);
    QVERIFY2(l.quiet(), r.what);
    const int from = l.press.requestCount();
    const uint32_t before = link.controlReplies();
    c.button(r.trigger)->click();
    QVERIFY2(QTest::qWaitFor([&] { return link.controlReplies() > before; }, 5000), r.what);
    QCOMPARE(c.ctl<QLabel>("stHandSpeed")->text().trimmed(), QString::fromLatin1(r.shown));
    const auto rs = l.press.requestsFrom(from);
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
  Linked l;
  QVERIFY(l.start());
  QVERIFY(l.settled());
  TestConsole& c = l.c();
  PressConnection& link = l.link();
  QVERIFY(
      QTest::qWaitFor([&] { return c->statusText(2).startsWith(QStringLiteral("СВЯЗЬ-ОК  ( I/O count: ")); }, 3000));
  QVERIFY(link.watchdog() > 35);

  l.press.answerPolls = false;
  l.press.answerOthers = false;
  const int from = l.press.requestCount();
  QVERIFY(QTest::qWaitFor([&] { return l.press.requestCount() - from >= 20; }, 5000));
  {
    // One less per request since the last answer. Composition runs on this
    // thread a frame ahead of what the controller has read, and a reply may
    // have been under way when it fell silent.
    const int seen = l.press.requestCount() - from;
    const int watchdog = link.watchdog();
    QVERIFY2(watchdog <= 40 - seen + 2 && watchdog >= 40 - seen - 2,
             qPrintable(QStringLiteral("watchdog %1 after %2 unanswered").arg(watchdog).arg(seen)));
    QVERIFY(watchdog > 0);
  }
  QVERIFY(QTest::qWaitFor([&] { return l.press.requestCount() - from >= 42; }, 5000));
  QCOMPARE(link.watchdog(), 0);

  // Watch panel 2 change over two seconds.
  QList<QPair<uint32_t, QString>> changes;
  QString last = c->statusText(2);
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 2300) {
    QTest::qWait(3);
    const QString now = c->statusText(2);
    if (now != last) changes.append({c.controller().tickCount(), now});
    last = now;
  }
  QCOMPARE(link.watchdog(), 0);  // and it stays there
  int shown = 0, cleared = 0;
  for (const auto& ch : changes) {
    if (ch.second == kNoLink) {
      QCOMPARE(ch.first, 5u);
      ++shown;
    } else {
      QCOMPARE(ch.second, QString());
      QCOMPARE(ch.first, 9u);
      ++cleared;
    }
  }
  QVERIFY2(shown >= 2 && cleared >= 2, qPrintable(QStringLiteral("%1 shown, %2 cleared").arg(shown).arg(cleared)));
}

// A reply with a wrong CRC is dropped and counted in panel 0, unless the check
// is turned off in the settings file.
void TstE2eLink::badCrc_data() {
  QTest::addColumn<QByteArray>("ini");
  QTest::addColumn<bool>("dropped");
  QTest::newRow("checked") << QByteArray() << true;
  QTest::newRow("CHECK_CRC=0") << QByteArray("[LINK]\r\nCHECK_CRC=0\r\n") << false;
}

void TstE2eLink::badCrc() {
  QFETCH(QByteArray, ini);
  QFETCH(bool, dropped);
  Linked l;
  QVERIFY(l.start(ini));
  QVERIFY(l.settled());
  TestConsole& c = l.c();
  PressConnection& link = l.link();
  const TMeasurementState& m = link.measurement();
  l.press.setMeasurement(300, 1000);
  QVERIFY(QTest::qWaitFor([&] { return m.forceCounts == 300; }, 3000));
  l.press.answerPolls = false;
  l.press.answerOthers = false;
  // Let the watchdog run down a little so a re-arm shows.
  QVERIFY(QTest::qWaitFor([&] { return link.watchdog() < 30; }, 5000));
  QCOMPARE(link.droppedFrames(), 0u);

  const int io = link.ioCount();
  l.press.send(ScriptedController::measurementFrame(3000, 2000, 0, 0, 0, 0, /*badCrc*/ true));
  if (dropped) {
    QVERIFY(QTest::qWaitFor([&] { return link.droppedFrames() == 1; }, 3000));
    QCOMPARE(m.forceCounts, int16_t(300));
    QCOMPARE(m.positionCounts, int16_t(1000));
    QCOMPARE(link.ioCount(), io);
    QVERIFY(link.watchdog() < 30);
    // Panel 0 keeps the port's state and adds the count.
    QVERIFY(QTest::qWaitFor([&] { return c->statusText(0) != kPortOk; }, 2000));
    QVERIFY(c->statusText(0).startsWith(kPortOk));
    QVERIFY(c->statusText(0).endsWith(QLatin1Char('1')));

    // The next good frame is decoded as usual.
    l.press.send(ScriptedController::measurementFrame(3000, 2000));
    QVERIFY(QTest::qWaitFor([&] { return m.forceCounts == 3000; }, 3000));
    QCOMPARE(link.droppedFrames(), 1u);
  } else {
    QVERIFY(QTest::qWaitFor([&] { return m.forceCounts == 3000; }, 3000));
    QCOMPARE(m.positionCounts, int16_t(2000));
    QCOMPARE(link.ioCount(), io + 1);
    QCOMPARE(link.droppedFrames(), 0u);
    QCOMPARE(c->statusText(0), kPortOk);
  }
  QVERIFY(link.watchdog() >= 38);
}

// The port's settings as found at opening are back after the console lets it
// go.
void TstE2eLink::portSettingsBackAfterClose() {
  Linked l;
  termios before{};
  QVERIFY(l.start({}, /*keepSlave*/ true, [&] {
    termios t{};
    QCOMPARE(tcgetattr(l.press.slaveFd(), &t), 0);
    t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE)) | CS7 | PARENB | CSTOPB;
    t.c_lflag |= ICANON | ECHO;
    t.c_iflag |= IXON;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    QCOMPARE(tcsetattr(l.press.slaveFd(), TCSANOW, &t), 0);
    QCOMPARE(tcgetattr(l.press.slaveFd(), &before), 0);
  }));
  QVERIFY(l.settled());
  termios during{};
  QCOMPARE(tcgetattr(l.press.slaveFd(), &during), 0);
  QCOMPARE(cfgetospeed(&during), speed_t(B57600));
  QCOMPARE(during.c_cflag & CSIZE, tcflag_t(CS8));

  l.c()->close();
  QVERIFY(l.c()->closed());  // at rest the close is immediate
  termios after{};
  QCOMPARE(tcgetattr(l.press.slaveFd(), &after), 0);
  QCOMPARE(after.c_cflag, before.c_cflag);
  QCOMPARE(after.c_lflag, before.c_lflag);
  QCOMPARE(after.c_iflag, before.c_iflag);
  QCOMPARE(cfgetospeed(&after), speed_t(B9600));
}

// A hang-up of the controller's line: the link shows as lost at once, a raised
// request waits, and when the line is back the controller gets a control frame
// first.
void TstE2eLink::hangUpSurvived() {
  Linked l;
  QVERIFY(l.start());
  QVERIFY(l.settled());
  TestConsole& c = l.c();
  PressConnection& link = l.link();
  QVERIFY(link.watchdog() > 35);
  QCOMPARE(c->statusText(0), kPortOk);

  l.press.hangUp();
  QVERIFY(QTest::qWaitFor([&] { return link.deviceLost(); }, 5000));
  QCOMPARE(link.watchdog(), 0);
  QVERIFY(c->statusText(0).startsWith(QStringLiteral("Порт COM1 - ")));
  QVERIFY(c->statusText(0) != kPortOk);
  QCOMPARE(c->statusText(0), link.linkStatusText());
  QVERIFY(c.boxes.messages.isEmpty());  // the operator is not stopped by a box

  link.requestControl();
  QTest::qWait(1500);  // several failed retries
  QVERIFY(link.controlRequested());
  QCOMPARE(link.watchdog(), 0);
  QVERIFY(link.deviceLost());

  const int from = l.press.requestCount();
  QVERIFY(l.press.comeBack());
  QVERIFY(QTest::qWaitFor([&] { return c->statusText(0) == kPortOk; }, 5000));
  QVERIFY(!link.deviceLost());
  QVERIFY(QTest::qWaitFor([&] { return l.press.requestCount() - from >= 3 && link.watchdog() > 35; }, 5000));
  const auto rs = l.press.requestsFrom(from);
  QCOMPARE(codeOf(rs[0].bytes), uint8_t(CmdControl));
  QCOMPARE(uint8_t(rs[0].bytes[8]), uint8_t(0x22));  // still the mode the window shows
  QVERIFY(!link.controlRequested());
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
  Linked l;
  QVERIFY(l.start());
  QVERIFY(l.settled());
  TestConsole& c = l.c();
  PressConnection& link = l.link();
  QVERIFY(l.startPress());
  QVERIFY(l.button("btPlay")->down() && !l.button("btStop")->down() && !l.button("btBack")->down());
  QVERIFY(!link.controlRequested());
  l.press.answerOthers = answered;
  const uint32_t repliesBefore = link.controlReplies();
  const int from = l.press.requestCount();

  QElapsedTimer t;
  t.start();
  c->close();
  // The window waits for the controller to take the stop from the event loop.
  QVERIFY(QTest::qWaitFor([&] { return c->closed(); }, 5000));
  const qint64 closeMs = t.elapsed();
  QVERIFY(l.button("btStop")->down());
  QVERIFY(!l.button("btPlay")->down());

  QTest::qWait(100);
  const auto rs = l.press.requestsFrom(from);
  const QList<int> controls = indexesOf(rs, CmdControl);
  QCOMPARE(controls.size(), 1);
  QCOMPARE(uint8_t(rs[controls[0]].bytes[8]), uint8_t(0x00));
  if (answered) {
    QCOMPARE(link.controlReplies(), repliesBefore + 1);
  } else {
    QCOMPARE(link.controlReplies(), repliesBefore);
  }
  qInfo("close took %lld ms", closeMs);
  QVERIFY2(closeMs < 5000, "the close did not end");
}

void TstE2eLink::closeNotRunningSendsNothing() {
  Linked l;
  QVERIFY(l.start());
  QVERIFY(l.settled());
  TestConsole& c = l.c();
  QVERIFY(l.button("btBack")->down());
  QVERIFY(l.waitRequests(3));
  QVERIFY(!l.link().controlRequested());
  const int from = l.press.requestCount();
  c->close();
  QVERIFY(c->closed());
  QTest::qWait(100);
  const auto rs = l.press.requestsFrom(from);
  for (const auto& r : rs) QCOMPARE(r.bytes, kPoll);
  QCOMPARE(l.button("btBack")->down(), true);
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
  Linked l;
  QVERIFY(l.start());
  QVERIFY(l.settled());
  TestConsole& c = l.c();
  PressConnection& link = l.link();
  l.press.setMeasurement(500, 100);
  l.press.chatter = true;
  const int io = link.ioCount();
  QVERIFY(runEventLoopUntil([&] { return link.ioCount() > io + 50; }, 5000));
  if (running) QVERIFY(l.startPress());
  const int from = l.press.requestCount();

  QElapsedTimer t;
  t.start();
  c->close();
  QVERIFY(runEventLoopUntil([&] { return c->closed(); }, 5000));
  const qint64 closeMs = t.elapsed();
  qInfo("close with a talking controller took %lld ms", closeMs);
  QVERIFY2(closeMs < 3000, qPrintable(QStringLiteral("close took %1 ms").arg(closeMs)));
  l.press.chatter = false;
  const QList<int> controls = indexesOf(l.press.requestsFrom(from), CmdControl);
  QCOMPARE(controls.size(), running ? 1 : 0);
}

QTEST_MAIN(TstE2eLink)
#include "tst_e2e_link.moc"
