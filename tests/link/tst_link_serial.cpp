// The serial link against a pseudo-terminal: the test plays the controller.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "PtyPeer.h"
#include "link/TSerialLink.h"
#include "platform/Log.h"
#include "platform/SerialPort.h"

using namespace ostrak;

namespace {

const QByteArray kPoll = QByteArray::fromHex("777563200000000a");

QByteArray reply(int first) {
  uint8_t p[12];
  for (int i = 0; i < 12; ++i) p[i] = uint8_t(first + i);
  uint8_t out[kFrameHeaderSize + kMaxPayload + 2];
  const size_t n = ostrak::buildFrame(out, CmdPoll, 0, p, 12);
  return QByteArray(reinterpret_cast<const char*>(out), qsizetype(n));
}

// The main window's part, scripted: composition always sends a poll.
struct FakeClient : ILinkClient {
  TSerialLink* link = nullptr;
  QByteArrayList frames;
  int composes = 0;
  int lost = 0;
  int restored = 0;
  QString lostText;
  bool onUiThread = true;
  bool releaseInCompose = false;

  void check() { onUiThread = onUiThread && QThread::currentThread() == qApp->thread(); }
  void decodeFrame() override {
    check();
    frames << QByteArray(reinterpret_cast<const char*>(link->rxFrame()), link->rxLength());
  }
  void composeFrame() override {
    check();
    ++composes;
    link->buildFrame(CmdPoll, 0, nullptr, 0);
    if (releaseInCompose) link->Release();
  }
  void linkLost(const QString& text) override {
    check();
    ++lost;
    lostText = text;
  }
  void linkRestored() override {
    check();
    ++restored;
  }
};

struct LinkFixture {
  QObject ui;
  FakeClient client;
  TSerialLink link{&ui, &client};
  LinkFixture() { client.link = &link; }
};

termios settingsOf(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return t;
}

// A pair of settings that differ from what the link sets in every group.
void setDistinctSettings(int fd) {
  termios t = settingsOf(fd);
  t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE)) | CS7 | PARENB | CSTOPB;
  t.c_lflag |= ICANON | ECHO;
  t.c_iflag |= IXON;
  t.c_cc[VMIN] = 1;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  tcsetattr(fd, TCSANOW, &t);
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Reads polls for about ms, letting the hand-overs run meanwhile.
QByteArray collect(PtyPeer& peer, int ms) {
  QTest::qWait(ms);
  return peer.readAll();
}

// Standard error into a file while it lives; lines() gives what the link wrote there.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    fd_ = ::open(qPrintable(dir_.filePath("stderr")), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd_, 2);
    platform::openLog(dir_.path());  // the console's log, as the process opens it
  }
  ~StderrCapture() {
    platform::closeLog();
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    ::close(fd_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // The port lines ("2026-12-12 22:10:38 Порт ..."), checked for their time stamp.
  QStringList lines() const {
    std::fflush(stderr);
    QFile f(dir_.filePath("stderr"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (Порт .*)$"));
    QStringList out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
      const QRegularExpressionMatch m = stamp.match(line);
      if (m.hasMatch()) out << m.captured(1);
    }
    return out;
  }

 private:
  QTemporaryDir dir_;
  int saved_ = -1;
  int fd_ = -1;
};

using Reason = platform::SerialPort::Reason;

}  // namespace

class TstSerialLink : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { platform::SerialPort::injectFault(platform::SerialPort::Fault::None); }
  void pollsWithoutAnswer();
  void idleThreadSleeps();
  void gridAfterStall();
  void driverThatNeverDrains();
  void framesDelivered();
  void silenceRule_data();
  void silenceRule();
  void settingsRestoredAfterRelease();
  void secondPortWhileOn();
  void openFailures_data();
  void openFailures();
  void deviceAppearsLater();
  void reopenStopsRetries();
  void exclusiveOpen();
  void releaseWhileFramesArrive();
  void releaseInsideComposition();
  void hangUpSurvived();
};

// A driver whose output queue never empties does not hold the link thread: each write
// gives up after its time limit, drops what is left and counts it, and the passes go on;
// once the driver drains again nothing more is counted.
void TstSerialLink::driverThatNeverDrains() {
  PtyPeer peer;
  QVERIFY(peer.open());
  LinkFixture f;
  QVERIFY(f.link.Open("COM1", peer.slavePath()));
  platform::SerialPort::injectFault(platform::SerialPort::Fault::NeverDrains);
  QVERIFY(f.link.SetEnable(true));
  const QByteArray stuck = collect(peer, 1000);
  QVERIFY2(stuck.size() >= 3 * 8, qPrintable(QString::number(stuck.size())));  // passes went on
  const uint32_t undrained = f.link.undrainedWrites();
  QVERIFY(undrained >= 3);
  QVERIFY(f.link.isOpen());  // not taken for a lost device
  platform::SerialPort::injectFault(platform::SerialPort::Fault::None);
  collect(peer, 300);
  const uint32_t settled = f.link.undrainedWrites();
  QVERIFY(settled <= undrained + 1);  // a write under way when the fault went
  QVERIFY(collect(peer, 500).size() >= 5 * 8);
  QCOMPARE(f.link.undrainedWrites(), settled);
  QVERIFY(f.link.SetEnable(false));
}

void TstSerialLink::pollsWithoutAnswer() {
  PtyPeer peer;
  QVERIFY(peer.open());
  LinkFixture f;
  QCOMPARE(f.link.StatusText(), QStringLiteral(" COM-port has NO Errors "));
  QVERIFY(!f.link.isOpen());
  QVERIFY(f.link.Open("COM1", peer.slavePath()));
  QVERIFY(f.link.isOpen());
  QVERIFY(peer.readAll().isEmpty());  // opened, not yet on: nothing sent
  QVERIFY(f.link.SetEnable(true));
  const QByteArray sent = collect(peer, 1000);
  QVERIFY2(sent.size() >= 5 * 8, qPrintable(QString::number(sent.size())));
  QCOMPARE(sent.size() % 8, 0);
  for (qsizetype i = 0; i < sent.size(); i += 8) QCOMPARE(sent.mid(i, 8), kPoll);
  // One request per pass: never more polls than compositions.
  QVERIFY(sent.size() / 8 <= f.client.composes);
  QVERIFY(f.client.frames.isEmpty());

  QVERIFY(f.link.SetEnable(false));
  peer.readAll();
  QTest::qWait(300);
  QVERIFY(peer.readAll().isEmpty());
  QVERIFY(f.client.onUiThread);
}

// Off, the link thread sleeps until it is turned on: it does not wake to look.
void TstSerialLink::idleThreadSleeps() {
  PtyPeer peer;
  QVERIFY(peer.open());
  LinkFixture f;
  QVERIFY(f.link.Open("COM1", peer.slavePath()));
  QTest::qWait(300);
  QVERIFY2(f.link.threadLoops() <= 2, qPrintable(QString::number(f.link.threadLoops())));
  QVERIFY(f.link.SetEnable(true));
  QTRY_VERIFY_WITH_TIMEOUT(f.client.composes >= 3, 3000);
  QVERIFY(f.link.SetEnable(false));
  const uint32_t atOff = f.link.threadLoops();
  QTest::qWait(300);
  // The turn that found it off, and no more.
  QVERIFY2(f.link.threadLoops() - atOff <= 1, qPrintable(QString::number(f.link.threadLoops() - atOff)));
  QVERIFY(peer.readAll().size() >= 3 * 8);
  QTest::qWait(100);
  QVERIFY(peer.readAll().isEmpty());
}

// The passes keep a 50 ms grid; a user-interface thread blocked for eight periods
// does not make them send the missed requests in a burst when it is back: the grid
// starts afresh. Counted on the wire against what the time since allows.
void TstSerialLink::gridAfterStall() {
  PtyPeer peer;
  QVERIFY(peer.open());
  LinkFixture f;
  QVERIFY(f.link.Open("COM1", peer.slavePath()));
  QVERIFY(f.link.SetEnable(true));
  QTRY_VERIFY_WITH_TIMEOUT(f.client.composes >= 3, 3000);
  peer.readAll();
  // The link thread waits in its compose hand-over meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  QElapsedTimer since;
  since.start();
  // An event loop that serves each hand-over at once (qWait sleeps between its turns).
  QEventLoop loop;
  QTimer::singleShot(120, &loop, &QEventLoop::quit);
  loop.exec();
  const QByteArray sent = peer.readAll();
  const qint64 ms = since.elapsed();
  // The stalled pass, one 10 ms after it, then one a period: a burst would send eight more.
  const qsizetype allowed = 3 + ms / 50;
  QVERIFY2(sent.size() >= 8 && sent.size() <= allowed * 8,
           qPrintable(QStringLiteral("%1 requests in %2 ms").arg(sent.size() / 8).arg(ms)));
  QCOMPARE(sent.size() % 8, 0);
}

void TstSerialLink::framesDelivered() {
  PtyPeer peer;
  QVERIFY(peer.open());
  LinkFixture f;
  QVERIFY(f.link.Open("COM1", peer.slavePath()));
  QVERIFY(f.link.SetEnable(true));
  const QByteArray a = reply(1), b = reply(0x40);
  peer.write(QByteArray("\x01\x02", 2) + a + b.left(5));
  QTest::qWait(120);
  peer.write(b.mid(5));  // split across passes
  QTRY_COMPARE_WITH_TIMEOUT(f.client.frames.size(), 2, 3000);
  QCOMPARE(f.client.frames, (QByteArrayList{a, b}));
  QVERIFY(f.client.onUiThread);
}

void TstSerialLink::silenceRule_data() {
  QTest::addColumn<int>("silenceMs");
  QTest::addColumn<bool>("dropped");
  QTest::newRow("short pause: partial kept") << 120 << false;
  QTest::newRow("long silence: partial dropped") << 2000 << true;
}

// A partial frame is dropped only after 11 passes without a byte.
void TstSerialLink::silenceRule() {
  QFETCH(int, silenceMs);
  QFETCH(bool, dropped);
  PtyPeer peer;
  QVERIFY(peer.open());
  LinkFixture f;
  QVERIFY(f.link.Open("COM1", peer.slavePath()));
  QVERIFY(f.link.SetEnable(true));
  const QByteArray full = reply(1);
  const QByteArray partial = full.left(11);
  peer.write(partial);
  QTest::qWait(silenceMs);
  peer.write(full);
  QTRY_VERIFY_WITH_TIMEOUT(!f.client.frames.isEmpty(), 3000);
  QTest::qWait(200);
  if (dropped)
    QCOMPARE(f.client.frames, QByteArrayList{full});
  else
    QCOMPARE(f.client.frames, QByteArrayList{partial + full.left(11)});
}

void TstSerialLink::settingsRestoredAfterRelease() {
  PtyPeer peer;
  QVERIFY(peer.open());
  setDistinctSettings(peer.slaveFd());
  const termios before = settingsOf(peer.slaveFd());
  {
    LinkFixture f;
    QVERIFY(f.link.Open("COM1", peer.slavePath()));
    const termios during = settingsOf(peer.slaveFd());
    QCOMPARE(int(cfgetospeed(&during)), int(B57600));
    QCOMPARE(int(during.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS)), int(CS8));
    QCOMPARE(int(during.c_lflag & (ICANON | ECHO)), 0);
    QVERIFY(f.link.SetEnable(true));
    QTest::qWait(200);
    f.link.Release();
  }
  QVERIFY(sameSettings(settingsOf(peer.slaveFd()), before));
}

// Opening another port while on: the old one is given up (its settings back),
// the new one carries the polls.
void TstSerialLink::secondPortWhileOn() {
  PtyPeer one, two;
  QVERIFY(one.open());
  QVERIFY(two.open());
  const termios oneBefore = settingsOf(one.slaveFd());
  LinkFixture f;
  QVERIFY(f.link.Open("COM1", one.slavePath()));
  QVERIFY(f.link.SetEnable(true));
  QVERIFY(!collect(one, 300).isEmpty());
  QVERIFY(f.link.Open("COM2", two.slavePath()));
  one.readAll();
  QVERIFY(f.link.SetEnable(true));
  const QByteArray onTwo = collect(two, 600);
  QVERIFY(onTwo.size() >= 8);
  QCOMPARE(onTwo.left(8), kPoll);
  QVERIFY(one.readAll().isEmpty());
  QVERIFY(sameSettings(settingsOf(one.slaveFd()), oneBefore));
  // The first port is free again.
  platform::SerialPort again;
  QVERIFY(again.open(one.slavePath()));
}

void TstSerialLink::openFailures_data() {
  QTest::addColumn<int>("fault");
  QTest::addColumn<QString>("path");  // "pty" for a working pseudo-terminal
  QTest::addColumn<QString>("status");
  QTest::addColumn<int>("reason");
  QTest::addColumn<QString>("panel");   // in the status bar
  QTest::addColumn<QString>("detail");  // in full, after "Порт COM2 (<path>): "
  QTest::addColumn<bool>("recovers");   // taken up once the fault is lifted
  const QString openText = QStringLiteral("  Внимание: ошибка при попытке открыть порт связи COM2   ");
  const QString confText = QStringLiteral(" Внимание: ошибка при конфигурировании COM-порта ! ");
  using F = platform::SerialPort::Fault;
  QTest::newRow("no such device") << int(F::None) << "/nonexistent/ttyX" << openText << int(Reason::NoDevice)
                                  << "нет устройства"
                                  << "нет такого устройства" << false;
  QTest::newRow("open refused") << int(F::OpenRefused) << "pty" << openText << int(Reason::NoPermission)
                                << "нет доступа"
                                << "нет доступа — учётная запись оператора должна входить в группу dialout" << true;
  QTest::newRow("configure refused") << int(F::ConfigureRefused) << "pty" << confText
                                     << int(Reason::ConfigurationRefused) << "не настраивается"
                                     << "устройство не принимает настройки порта" << true;
  QTest::newRow("not a terminal") << int(F::None) << "file" << confText << int(Reason::ConfigurationRefused)
                                  << "не настраивается"
                                  << "устройство не принимает настройки порта" << false;
}

// A refused port is reported with its device and reason, once, and tried again about
// once a second while the link is on: taken up when the trouble ends, never spun on.
void TstSerialLink::openFailures() {
  QFETCH(int, fault);
  QFETCH(QString, path);
  QFETCH(QString, status);
  QFETCH(int, reason);
  QFETCH(QString, panel);
  QFETCH(QString, detail);
  QFETCH(bool, recovers);
  PtyPeer peer;
  QVERIFY(peer.open());
  QTemporaryDir dir;
  if (path == "pty") path = peer.slavePath();
  if (path == "file") {
    path = dir.filePath("plain");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  StderrCapture err;
  LinkFixture f;
  platform::SerialPort::injectFault(platform::SerialPort::Fault(fault));
  QVERIFY(!f.link.Open("COM2", path));
  QCOMPARE(f.link.StatusText(), status);
  QVERIFY(!f.link.isOpen());
  QCOMPARE(int(f.link.failure()), reason);
  QVERIFY(!f.link.deviceLost());
  QCOMPARE(f.link.portStateText(), QStringLiteral("Порт COM2 - ошибка (%1)").arg(panel));
  const QString line = QStringLiteral("Порт COM2 (%1): %2").arg(path, detail);
  QCOMPARE(f.link.portDetailText(), line);
  QCOMPARE(err.lines(), QStringList{line});

  // Nothing goes out while the trouble lasts, even with the link wanted on; the
  // retries report nothing new and do not spin.
  QVERIFY(f.link.SetEnable(true));
  const double cpuBefore = cpuSeconds();
  QVERIFY(collect(peer, 2500).isEmpty());
  QVERIFY2(cpuSeconds() - cpuBefore < 1.0, "the link thread spins on the refused port");
  QCOMPARE(f.client.composes, 0);
  QCOMPARE(f.client.lost, 0);
  QCOMPARE(f.client.restored, 0);
  QCOMPARE(err.lines(), QStringList{line});

  platform::SerialPort::injectFault(platform::SerialPort::Fault::None);
  if (!recovers) {
    QTest::qWait(1500);
    QCOMPARE(f.client.restored, 0);
    QVERIFY(!f.link.isOpen());
    QCOMPARE(err.lines(), QStringList{line});
    return;
  }
  QTRY_COMPARE_WITH_TIMEOUT(f.client.restored, 1, 5000);
  QVERIFY(f.link.isOpen());
  QCOMPARE(int(f.link.failure()), int(Reason::None));
  QCOMPARE(f.link.portStateText(), QStringLiteral("Порт COM2 - ОК"));
  QByteArray got;
  QTRY_VERIFY_WITH_TIMEOUT((got += peer.readAll()).contains(kPoll), 3000);
  QCOMPARE(err.lines(),
           (QStringList{line, QStringLiteral("Порт COM2 (%1): устройство доступно, порт открыт").arg(path)}));
  QCOMPARE(f.client.lost, 0);
}

// The device is not there at open (an adapter not yet plugged in); then it is, but the
// operator may not use it; then it can be used. Each change is reported once.
void TstSerialLink::deviceAppearsLater() {
  QTemporaryDir dir;
  const QString path = dir.filePath("ttyPress");
  StderrCapture err;
  LinkFixture f;
  QVERIFY(!f.link.Open("COM1", path));
  QCOMPARE(int(f.link.failure()), int(Reason::NoDevice));
  QVERIFY(f.link.SetEnable(true));
  QTest::qWait(1200);  // a retry or so finds nothing

  PtyPeer peer;
  QVERIFY(peer.open());
  platform::SerialPort::injectFault(platform::SerialPort::Fault::OpenRefused);
  QVERIFY(QFile::link(peer.slavePath(), path));
  QTRY_COMPARE_WITH_TIMEOUT(f.client.lost, 1, 5000);
  QCOMPARE(f.client.lostText, QStringLiteral("Порт COM1 - ошибка (нет доступа)"));
  QCOMPARE(int(f.link.failure()), int(Reason::NoPermission));
  QCOMPARE(f.link.StatusText(), QStringLiteral("  Внимание: ошибка при попытке открыть порт связи COM1   "));
  QTest::qWait(1500);
  QCOMPARE(f.client.lost, 1);
  QCOMPARE(f.client.composes, 0);

  platform::SerialPort::injectFault(platform::SerialPort::Fault::None);
  QTRY_COMPARE_WITH_TIMEOUT(f.client.restored, 1, 5000);
  QVERIFY(f.link.isOpen());
  QCOMPARE(f.link.portStateText(), QStringLiteral("Порт COM1 - ОК"));
  QByteArray got;
  QTRY_VERIFY_WITH_TIMEOUT((got += peer.readAll()).contains(kPoll), 3000);
  peer.write(reply(5));
  QTRY_COMPARE_WITH_TIMEOUT(f.client.frames.size(), 1, 3000);
  const QString prefix = QStringLiteral("Порт COM1 (%1): ").arg(path);
  QCOMPARE(err.lines(), (QStringList{prefix + "нет такого устройства",
                                     prefix + "нет доступа — учётная запись оператора должна входить в группу dialout",
                                     prefix + "устройство доступно, порт открыт"}));
  QCOMPARE(f.client.lost, 1);
  QVERIFY(f.client.onUiThread);
}

// Opening another port gives up waiting for the old one: it is left alone when it
// appears.
void TstSerialLink::reopenStopsRetries() {
  QTemporaryDir dir;
  const QString oldPath = dir.filePath("ttyOld");
  PtyPeer oldPeer, newPeer;
  QVERIFY(oldPeer.open());
  QVERIFY(newPeer.open());
  LinkFixture f;
  QVERIFY(!f.link.Open("COM1", oldPath));
  QVERIFY(f.link.SetEnable(true));
  QVERIFY(f.link.Open("COM2", newPeer.slavePath()));
  QVERIFY(f.link.SetEnable(true));
  QVERIFY(QFile::link(oldPeer.slavePath(), oldPath));
  QVERIFY(!collect(newPeer, 2500).isEmpty());
  QVERIFY(oldPeer.readAll().isEmpty());
  QCOMPARE(f.client.restored, 0);
  QCOMPARE(f.link.portStateText(), QStringLiteral("Порт COM2 - ОК"));
  platform::SerialPort probe;  // not held by the link
  QVERIFY(probe.open(oldPath));
}

// Root ignores TIOCEXCL; the lock still keeps a second opener out.
void TstSerialLink::exclusiveOpen() {
  PtyPeer peer;
  QVERIFY(peer.open());
  LinkFixture first;
  QVERIFY(first.link.Open("COM1", peer.slavePath()));
  platform::SerialPort other;
  QVERIFY(!other.open(peer.slavePath()));
  QCOMPARE(int(other.reason()), int(Reason::Busy));
  {
    LinkFixture second;
    QVERIFY(!second.link.Open("COM1", peer.slavePath()));
    QCOMPARE(second.link.StatusText(), QStringLiteral("  Внимание: ошибка при попытке открыть порт связи COM1   "));
    QCOMPARE(int(second.link.failure()), int(Reason::Busy));
    QCOMPARE(second.link.portStateText(), QStringLiteral("Порт COM1 - ошибка (порт занят)"));
    QCOMPARE(second.link.portDetailText(),
             QStringLiteral("Порт COM1 (%1): порт занят другой программой").arg(peer.slavePath()));
  }
  first.link.Release();
  QVERIFY(other.open(peer.slavePath()));
}

void TstSerialLink::releaseWhileFramesArrive() {
  PtyPeer peer;
  QVERIFY(peer.open());
  const termios before = settingsOf(peer.slaveFd());
  auto f = std::make_unique<LinkFixture>();
  QVERIFY(f->link.Open("COM1", peer.slavePath()));
  QVERIFY(f->link.SetEnable(true));
  std::atomic<bool> run{true};
  std::thread controller([&] {
    const QByteArray r = reply(7);
    while (run) {
      peer.write(r);
      peer.readAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  QTRY_VERIFY_WITH_TIMEOUT(f->client.frames.size() > 10, 3000);
  QElapsedTimer t;
  t.start();
  f->link.Release();
  const qint64 took = t.elapsed();
  const int framesAtRelease = int(f->client.frames.size());
  QTest::qWait(200);
  run = false;
  controller.join();
  QVERIFY2(took < 2000, qPrintable(QString::number(took)));
  QCOMPARE(int(f->client.frames.size()), framesAtRelease);  // nothing decoded after release
  QVERIFY(sameSettings(settingsOf(peer.slaveFd()), before));
  f.reset();
}

// The window closing from inside a hand-over must not wait for the thread that
// waits for it.
void TstSerialLink::releaseInsideComposition() {
  PtyPeer peer;
  QVERIFY(peer.open());
  auto f = std::make_unique<LinkFixture>();
  QVERIFY(f->link.Open("COM1", peer.slavePath()));
  f->client.releaseInCompose = true;
  f->link.SetEnable(true);
  QTRY_COMPARE_WITH_TIMEOUT(f->client.composes, 1, 3000);
  QTest::qWait(200);
  QCOMPARE(f->client.composes, 1);
  platform::SerialPort again;
  QVERIFY(again.open(peer.slavePath()));
  f.reset();
  QTest::qWait(100);  // the detached thread frees itself
}

// The device goes away (the far side hangs up) and comes back as a new device
// behind the same path.
void TstSerialLink::hangUpSurvived() {
  QTemporaryDir dir;
  const QString path = dir.filePath("ttyPress");
  auto one = std::make_unique<PtyPeer>();
  QVERIFY(one->open(false));
  QVERIFY(QFile::link(one->slavePath(), path));
  LinkFixture f;
  QVERIFY(f.link.Open("COM3", path));
  QVERIFY(f.link.SetEnable(true));
  QVERIFY(!collect(*one, 300).isEmpty());

  one.reset();  // hang-up
  // Nothing behind the path while the peer is away (another program's new pty
  // could take the freed number).
  QVERIFY(QFile::remove(path));
  QVERIFY(QFile::link(dir.filePath("absent"), path));
  QTRY_COMPARE_WITH_TIMEOUT(f.client.lost, 1, 5000);
  QCOMPARE(f.client.lostText, QStringLiteral("Порт COM3 - нет связи (отключён)"));
  QCOMPARE(f.link.portDetailText(), QStringLiteral("Порт COM3 (%1): устройство отключено").arg(path));
  QCOMPARE(f.link.StatusText(), f.client.lostText);
  QVERIFY(f.link.deviceLost());
  QVERIFY(!f.link.isOpen());
  const int composes = f.client.composes;
  const double cpuBefore = cpuSeconds();
  QTest::qWait(1500);  // retries fail meanwhile: no spin, no second report, no composition
  QVERIFY2(cpuSeconds() - cpuBefore < 0.7, "the link thread spins on the lost device");
  QCOMPARE(f.client.lost, 1);
  QCOMPARE(f.client.composes, composes);
  QCOMPARE(f.client.restored, 0);

  PtyPeer two;
  QVERIFY(two.open(false));
  QVERIFY(QFile::remove(path));
  QVERIFY(QFile::link(two.slavePath(), path));
  QTRY_COMPARE_WITH_TIMEOUT(f.client.restored, 1, 5000);
  QVERIFY(f.link.isOpen());
  QVERIFY(!f.link.deviceLost());
  QByteArray got;
  QTRY_VERIFY2_WITH_TIMEOUT(
      (got += two.readAll()).contains(kPoll),
      qPrintable(QString("lost %1, composes %2, %3").arg(f.client.lost).arg(f.client.composes).arg(f.client.lostText)),
      3000);
  two.write(reply(3));
  QTRY_COMPARE_WITH_TIMEOUT(f.client.frames.size(), 1, 3000);
  QCOMPARE(f.client.lost, 1);
  QVERIFY(f.client.onUiThread);
}

QTEST_GUILESS_MAIN(TstSerialLink)
#include "tst_link_serial.moc"
