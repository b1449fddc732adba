// The press connection alone: opening by port name, the order in which requests become
// frames, the control inputs read when the frame is composed, and what every kind of
// reply changes and signals. Decoding is fed directly; composition runs against a
// pseudo-terminal peer.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "PtyPeer.h"
#include "config/Settings.h"
#include "link/Frame.h"
#include "link/PressConnection.h"

using namespace ostrak;

namespace {

QByteArray frameOf(uint8_t code, uint8_t param, const QByteArray& payload) {
  uint8_t out[kFrameHeaderSize + kMaxPayload + 2];
  const size_t n =
      buildFrame(out, code, param, reinterpret_cast<const uint8_t*>(payload.constData()), int(payload.size()));
  return QByteArray(reinterpret_cast<const char*>(out), qsizetype(n));
}

QByteArray measurement(int16_t force, int16_t position, uint8_t status1 = 0) {
  QByteArray p(12, '\0');
  p[0] = char(force & 0xFF);
  p[1] = char((force >> 8) & 0xFF);
  p[4] = char(position & 0xFF);
  p[5] = char((position >> 8) & 0xFF);
  p[8] = char(status1);
  return frameOf(CmdPoll, 0, p);
}

void decode(PressConnection& c, const QByteArray& f) {
  c.decodeReceived(reinterpret_cast<const uint8_t*>(f.constData()), size_t(f.size()));
}

// Splits what the connection wrote into frames by their headers.
QByteArrayList framesIn(const QByteArray& bytes) {
  QByteArrayList out;
  qsizetype i = 0;
  while (i + 8 <= bytes.size()) {
    const int n = uint8_t(bytes[i + 4]) | (uint8_t(bytes[i + 5]) << 8);
    out << bytes.mid(i, 8 + n);
    i += 8 + n;
  }
  return out;
}

}  // namespace

class TstLinkConnection : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Settings.ForceScale = 250;
    Settings.LengthScale = 100;
    Settings.CheckCrc = true;
    Settings.ForceLinEnable = false;
  }
  void openByName();
  void repliesDecoded();
  void refusedReplies();
  void requestsInPriorityOrder();
  void portAppearsLater();
};

void TstLinkConnection::openByName() {
  PtyPeer peer;
  QVERIFY(peer.open());
  qputenv("OSTRAK_COM2", peer.slavePath().toLocal8Bit());
  qputenv("OSTRAK_COM3", "/nonexistent/tty");
  PressConnection c;
  QCOMPARE(c.open(QStringLiteral("COM4")), PressConnection::OpenResult::UnknownPort);
  QCOMPARE(c.open(QStringLiteral("com2")), PressConnection::OpenResult::UnknownPort);
  QCOMPARE(c.portStateText(), QString());  // nothing reached a port yet
  QCOMPARE(c.open(QStringLiteral("COM3")), PressConnection::OpenResult::Failed);
  QCOMPARE(c.linkStatusText(), QStringLiteral("  Внимание: ошибка при попытке открыть порт связи COM3   "));
  QCOMPARE(c.portFailure(), platform::SerialPort::Reason::NoDevice);
  QCOMPARE(c.portStateText(), QStringLiteral("Порт COM3 - ошибка (нет устройства)"));
  QCOMPARE(c.portDetailText(), QStringLiteral("Порт COM3 (/nonexistent/tty): нет такого устройства"));
  QVERIFY(!c.portOpen());
  QVERIFY(!c.deviceLost());
  QCOMPARE(c.open(QStringLiteral("COM2")), PressConnection::OpenResult::Opened);
  QVERIFY(c.portOpen());
  QCOMPARE(c.portName(), QStringLiteral("COM2"));
  QCOMPARE(c.portFailure(), platform::SerialPort::Reason::None);
  QCOMPARE(c.portStateText(), QStringLiteral("Порт COM2 - ОК"));
  QCOMPARE(c.portDetailText(), QStringLiteral("Порт COM2 (%1)").arg(peer.slavePath()));
  QVERIFY(peer.readAll().isEmpty());  // opened, not on: nothing sent
  c.release();
  QVERIFY(c.released());
  QCOMPARE(c.open(QStringLiteral("COM2")), PressConnection::OpenResult::UnknownPort);
}

void TstLinkConnection::repliesDecoded() {
  PressConnection c;
  QSignalSpy measured(&c, &PressConnection::measured);
  QSignalSpy read(&c, &PressConnection::parametersRead);
  QSignalSpy written(&c, &PressConnection::parametersWritten);
  QSignalSpy answered(&c, &PressConnection::controlAnswered);
  QCOMPARE(c.watchdog(), 0);

  // A measurement lands in the live state before anyone hears of it.
  int16_t seenForce = 0;
  connect(&c, &PressConnection::measured, this, [&] { seenForce = c.measurement().forceCounts; });
  decode(c, measurement(200, 1000, 0x02));
  QCOMPARE(measured.count(), 1);
  QCOMPARE(seenForce, int16_t(200));
  QVERIFY(c.measurement().contactLatched);
  QCOMPARE(c.measurement().status1, uint8_t(0x02));
  QCOMPARE(c.watchdog(), 40);
  QCOMPARE(c.ioCount(), 1);
  QCOMPARE(c.lastReplyKind(), uint8_t(CmdPoll));

  QByteArray block(16, '\0');
  for (int i = 0; i < 16; ++i) block[i] = char(i + 1);
  decode(c, frameOf(CmdReadParams, 0, block));
  QCOMPARE(read.count(), 1);
  QVERIFY(c.parametersReceived());
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(c.parametersIn().data()), 16), block);
  QCOMPARE(c.ioCount(), 2);

  decode(c, frameOf(CmdWriteParams, 0x5A, QByteArray()));
  QCOMPARE(written.count(), 1);
  QCOMPARE(written.at(0).at(0).value<quint8>(), quint8(0x5A));
  QCOMPARE(c.writeStatus(), uint8_t(0x5A));
  QCOMPARE(c.ioCount(), 3);

  decode(c, frameOf(CmdControl, 0, QByteArray()));
  QCOMPARE(answered.count(), 1);
  QCOMPARE(c.controlReplies(), 1u);
  QCOMPARE(c.ioCount(), 0);
  QCOMPARE(measured.count(), 1);
}

// A reply with a wrong CRC or length is counted and changes nothing else.
void TstLinkConnection::refusedReplies() {
  PressConnection c;
  QSignalSpy measured(&c, &PressConnection::measured);
  QSignalSpy dropped(&c, &PressConnection::frameDropped);
  QByteArray bad = measurement(5000, 0);
  bad[bad.size() - 1] = char(bad[bad.size() - 1] ^ 0x55);
  decode(c, bad);
  decode(c, frameOf(CmdPoll, 0, QByteArray(10, '\0')));  // a measurement of 10 bytes
  QCOMPARE(dropped.count(), 2);
  QCOMPARE(c.droppedFrames(), 2u);
  QCOMPARE(measured.count(), 0);
  QCOMPARE(c.watchdog(), 0);
  QCOMPARE(c.measurement().forceCounts, int16_t(0));

  Settings.CheckCrc = false;  // [LINK] CHECK_CRC=0 accepts it
  decode(c, bad);
  QCOMPARE(measured.count(), 1);
  QCOMPARE(c.droppedFrames(), 2u);
}

// One frame a pass, the highest request first: write, read, control, else a poll. The
// control frame carries the controller's inputs as they are when it is composed.
void TstLinkConnection::requestsInPriorityOrder() {
  PtyPeer peer;
  QVERIFY(peer.open());
  qputenv("OSTRAK_COM1", peer.slavePath().toLocal8Bit());
  PressConnection c;
  ControlInputs inputs;
  inputs.run = RunCommand::Return;
  inputs.forceScale = 250;
  inputs.lengthScale = 100;
  int sourceReads = 0;
  c.setControlSource([&] {
    ++sourceReads;
    return inputs;
  });
  QCOMPARE(c.open(QStringLiteral("COM1")), PressConnection::OpenResult::Opened);

  PressConnection::ParameterBlock out{};
  for (int i = 0; i < 16; ++i) out[size_t(i)] = uint8_t(0xA0 + i);
  c.requestControl();
  c.requestParameterRead();
  c.requestParameterWrite(out);
  inputs.run = RunCommand::Run;  // changed after the request: the frame carries this
  inputs.channel = kChannelForce;
  inputs.speed = 5;
  inputs.pump = true;
  QVERIFY(c.controlRequested() && c.parameterReadRequested() && c.parameterWriteRequested());
  QVERIFY(c.setEnabled(true));
  QByteArray sent;
  QTRY_VERIFY_WITH_TIMEOUT((sent += peer.readAll(), framesIn(sent).size() >= 5), 3000);
  QVERIFY(c.setEnabled(false));  // quiet from the return on
  sent += peer.readAll();
  QTest::qWait(150);
  QVERIFY(peer.readAll().isEmpty());

  const QByteArrayList frames = framesIn(sent);
  QCOMPARE(frames[0], frameOf(CmdWriteParams, 0, QByteArray(reinterpret_cast<const char*>(out.data()), 16)));
  QVERIFY(c.parametersSent());
  QCOMPARE(frames[1], frameOf(CmdReadParams, 0, QByteArray()));
  QCOMPARE(uint8_t(frames[2][3]), uint8_t(CmdControl));
  QCOMPARE(sourceReads, 1);
  const QByteArray payload = frames[2].mid(8, 12);
  QCOMPARE(uint8_t(payload[0]), kModeRun);
  QCOMPARE(uint8_t(payload[1]), kChannelForce);
  QCOMPARE(uint8_t(payload[3]), kFlagPump);
  QCOMPARE(int16_t(uint8_t(payload[8]) | (uint8_t(payload[9]) << 8)), int16_t(524));  // 5 kN/s
  QCOMPARE(c.controlBlock().setpoint, int16_t(524));
  for (qsizetype i = 3; i < frames.size(); ++i) QCOMPARE(frames[i], frameOf(CmdPoll, 0, QByteArray()));
  // Nothing answered: the watchdog never rose.
  QCOMPARE(c.watchdog(), 0);
  c.release();
}

// A port missing at open is taken up when its device appears, and the controller hears
// the control inputs first, as after a lost device.
void TstLinkConnection::portAppearsLater() {
  QTemporaryDir dir;
  const QString path = dir.filePath("ttyPress");
  qputenv("OSTRAK_COM1", path.toLocal8Bit());
  PressConnection c;
  QSignalSpy restored(&c, &PressConnection::portRestored);
  QSignalSpy lost(&c, &PressConnection::portLost);
  QCOMPARE(c.open(QStringLiteral("COM1")), PressConnection::OpenResult::Failed);
  QVERIFY(c.setEnabled(true));
  QTest::qWait(1200);
  QVERIFY(!c.controlRequested());

  PtyPeer peer;
  QVERIFY(peer.open());
  QVERIFY(QFile::link(peer.slavePath(), path));
  QTRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, 5000);
  QVERIFY(c.portOpen());
  QCOMPARE(c.portStateText(), QStringLiteral("Порт COM1 - ОК"));
  QByteArray sent;
  QTRY_VERIFY_WITH_TIMEOUT((sent += peer.readAll(), framesIn(sent).size() >= 2), 3000);
  const QByteArrayList frames = framesIn(sent);
  QCOMPARE(uint8_t(frames[0][3]), uint8_t(CmdControl));
  QCOMPARE(frames[1], frameOf(CmdPoll, 0, QByteArray()));
  QCOMPARE(lost.count(), 0);
  c.release();
}

QTEST_MAIN(TstLinkConnection)
#include "tst_link_connection.moc"
