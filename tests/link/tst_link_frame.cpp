// Frame building, the CRC, the byte-stream assembler and the reply check.
#include <QtTest>

#include "link/Frame.h"

using namespace ostrak;

namespace {

// Builds a complete frame into a buffer sized for the largest payload plus the two CRC bytes, and
// returns only the bytes written.
QByteArray frame(uint8_t code, const QByteArray& payload, uint8_t param = 0) {
  uint8_t out[kFrameHeaderSize + kMaxPayload + 2];
  const size_t n =
      buildFrame(out, code, param, reinterpret_cast<const uint8_t*>(payload.constData()), int(payload.size()));
  return QByteArray(reinterpret_cast<const char*>(out), qsizetype(n));
}

// Returns `count` bytes counting up from `first`, so each payload byte can be told apart in a hex
// diff.
QByteArray payload(int count, int first = 1) {
  QByteArray p;
  for (int i = 0; i < count; ++i) p.append(char(first + i));
  return p;
}

}  // namespace

class TstFrame : public QObject {
  Q_OBJECT
 private slots:
  void crc_data();
  void crc();
  void build_data();
  void build();
  void assembler_data();
  void assembler();
  void checkReply_data();
  void checkReply();
};

void TstFrame::crc_data() {
  QTest::addColumn<QByteArray>("data");
  QTest::addColumn<int>("expected");
  // The CRC of the nine ASCII digits is compared with 0x2189.
  QTest::newRow("check value") << QByteArray("123456789") << 0x2189;
  // An empty input gives a CRC of 0.
  QTest::newRow("empty") << QByteArray() << 0x0000;
  QTest::newRow("one byte 0x01") << QByteArray("\x01", 1) << 0x1189;
}

void TstFrame::crc() {
  QFETCH(QByteArray, data);
  QFETCH(int, expected);
  QCOMPARE(int(crc16Kermit(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()))), expected);
}

void TstFrame::build_data() {
  QTest::addColumn<QByteArray>("built");
  QTest::addColumn<QByteArray>("expected");
  QTest::newRow("poll") << frame(CmdPoll, {}) << QByteArray::fromHex("777563200000000a");
  const QByteArray p12 = payload(12);
  const uint16_t c = crc16Kermit(reinterpret_cast<const uint8_t*>(p12.constData()), 12);
  QTest::newRow("12-byte payload, N=0x0E")
      << frame(CmdControl, p12)
      << QByteArray::fromHex("777563700e00000a") + p12 + QByteArray(1, char(c & 0xFF)) + QByteArray(1, char(c >> 8));
  // A negative payload count is treated as no payload, so the one byte passed in is ignored and
  // the result equals the plain poll frame.
  QTest::newRow("negative count is no payload") << [] {
    uint8_t out[kFrameHeaderSize + kMaxPayload + 2];
    const uint8_t one = 5;
    return QByteArray(reinterpret_cast<const char*>(out), qsizetype(buildFrame(out, CmdPoll, 0, &one, -1)));
  }() << QByteArray::fromHex("777563200000000a");
}

void TstFrame::build() {
  QFETCH(QByteArray, built);
  QFETCH(QByteArray, expected);
  QCOMPARE(built.toHex(' '), expected.toHex(' '));
}

void TstFrame::assembler_data() {
  QTest::addColumn<QByteArray>("stream");
  QTest::addColumn<QByteArrayList>("frames");
  const QByteArray poll = frame(CmdPoll, {});
  const QByteArray reply = frame(CmdPoll, payload(12, 0x10));
  // Bytes before the start byte are discarded without producing a frame.
  QTest::newRow("two stray bytes, then a 22-byte frame") << QByteArray("\x01\x02", 2) + reply << QByteArrayList{reply};
  QTest::newRow("N=0 completes at the eighth byte") << poll + poll << QByteArrayList{poll, poll};
  QByteArray tooLong = QByteArray::fromHex("77756320fd03000a");  // N=1021: 1029 bytes do not fit
  QTest::newRow("header too long for the buffer is dropped")
      << tooLong + QByteArray(20, '\x00') + reply << QByteArrayList{reply};
  QByteArray exact = QByteArray::fromHex("77756320f803000a") + QByteArray(1016, '\x33');  // 1024 bytes
  // The largest frame that fits fills the 1024-byte buffer exactly and is still delivered. The
  // poll that follows is then framed normally.
  QTest::newRow("N=1016 fills the buffer exactly") << exact + poll << QByteArrayList{exact, poll};
  // Without a start byte, nothing is ever assembled.
  QTest::newRow("noise without a start byte") << QByteArray::fromHex("00112233445566") << QByteArrayList{};
  // A header without its 0x0A keeps the N of the last good header (14 here).
  const QByteArray noise = QByteArray::fromHex("7700000000000000") + QByteArray(14, '\x01');
  QTest::newRow("noise from 0x77 takes the last N") << reply + noise << QByteArrayList{reply, noise};
  // A frame cut off after 15 bytes is never reported, because `push` returns true only when the
  // last byte arrives.
  QTest::newRow("partial frame stays pending") << reply.left(15) << QByteArrayList{};
}

void TstFrame::assembler() {
  QFETCH(QByteArray, stream);
  QFETCH(QByteArrayList, frames);
  FrameAssembler a;
  QByteArrayList got;
  // `frame()` and `frameLength()` are read only right after `push` returns true, while that
  // completed frame is current.
  for (char c : stream)
    if (a.push(uint8_t(c))) got << QByteArray(reinterpret_cast<const char*>(a.frame()), qsizetype(a.frameLength()));
  QCOMPARE(got, frames);
}

void TstFrame::checkReply_data() {
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<bool>("checkCrc");
  QTest::addColumn<int>("expected");
  const QByteArray good = frame(CmdPoll, payload(12));
  QByteArray badCrc = good;
  badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 0x55);
  QByteArray nOne = QByteArray::fromHex("777563200100000a") + QByteArray(1, '\x00');
  // A poll reply must carry 12 payload bytes, and a parameter-read reply 16; any other length is
  // `BadLength`.
  QTest::newRow("measurement ok") << good << true << int(ReplyCheck::Ok);
  QTest::newRow("bad CRC checked") << badCrc << true << int(ReplyCheck::BadCrc);
  // With CRC checking off, a corrupted CRC passes, but the length checks still apply.
  QTest::newRow("bad CRC not checked") << badCrc << false << int(ReplyCheck::Ok);
  // A declared length of 1 is too short to hold a CRC, so it fails even with CRC checking off.
  QTest::newRow("N=1") << nOne << false << int(ReplyCheck::BadLength);
  QTest::newRow("measurement of 10 bytes") << frame(CmdPoll, payload(10)) << true << int(ReplyCheck::BadLength);
  QTest::newRow("measurement without payload") << frame(CmdPoll, {}) << true << int(ReplyCheck::BadLength);
  QTest::newRow("parameter block of 16") << frame(CmdReadParams, payload(16)) << true << int(ReplyCheck::Ok);
  QTest::newRow("parameter block of 12") << frame(CmdReadParams, payload(12)) << true << int(ReplyCheck::BadLength);
  // A reply with fewer bytes than its header declares is `BadLength`.
  QTest::newRow("shorter than its N") << good.left(good.size() - 1) << false << int(ReplyCheck::BadLength);
  // A reply shorter than a header is refused before its length field is read.
  QTest::newRow("shorter than a header") << good.left(5) << false << int(ReplyCheck::BadLength);
}

void TstFrame::checkReply() {
  QFETCH(QByteArray, reply);
  QFETCH(bool, checkCrc);
  QFETCH(int, expected);
  QCOMPARE(int(ostrak::checkReply(reinterpret_cast<const uint8_t*>(reply.constData()), size_t(reply.size()), checkCrc)),
           expected);
}

QTEST_GUILESS_MAIN(TstFrame)
#include "tst_link_frame.moc"
