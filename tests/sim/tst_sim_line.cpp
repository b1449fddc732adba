// The real ostrak-sim executable over its pseudo-terminal: replies, faults, the
// command channel and the link's life.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QtTest>
#include <memory>

#include "PressModel.h"
#include "SimFrames.h"
#include "link/Frame.h"

using namespace ostrak;
using namespace ostrak::sim;

namespace {

// The OSTRAK_SIM environment variable, when set and not empty, names the simulator binary;
// otherwise the binary is looked for next to the test executable.
QString simPath() {
  const QString env = qEnvironmentVariable("OSTRAK_SIM");
  if (!env.isEmpty()) return env;
  return QCoreApplication::applicationDirPath() + "/ostrak-sim";
}

// Reads a little-endian 16-bit word at offset and reinterprets it as signed, so a word above
// 0x7FFF comes out negative.
int16_t word(const std::vector<uint8_t>& f, size_t offset) {
  return int16_t(uint16_t(f[offset] | (f[offset + 1] << 8)));
}

// One simulator process and the console's end of its line.
class Sim {
 public:
  // Each Sim gets its own temporary directory, so the link path is fresh for every test and goes
  // away with the object. start() does not wait; openPort is what waits for the simulator to
  // announce itself.
  explicit Sim(const QStringList& extra) {
    link_ = dir_.path() + "/press";
    proc_.setProgram(simPath());
    proc_.setArguments(QStringList{"--link", link_} + extra);
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc_.start();
  }
  // The console's end is closed before the process is stopped. The simulator gets three seconds to
  // end after SIGTERM before it is killed.
  ~Sim() {
    closePort();
    if (proc_.state() != QProcess::NotRunning) {
      proc_.terminate();
      if (!proc_.waitForFinished(3000)) proc_.kill();
      proc_.waitForFinished(1000);
    }
  }

  // Waits for a line of standard output that starts with prefix.
  bool waitLine(const QString& prefix, int timeoutMs = 5000) {
    // Lines that do not match are read and thrown away, so a later call cannot find them. Waiting
    // in 50 ms slices keeps the deadline checked even when no output arrives.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
      while (proc_.canReadLine()) {
        const QString line = QString::fromUtf8(proc_.readLine()).trimmed();
        if (line.startsWith(prefix)) return true;
      }
      proc_.waitForReadyRead(50);
    }
    return false;
  }

  // Opening only after the "ready" line keeps the test from racing the simulator while it creates
  // the link. The descriptor is non-blocking, so the read loop in exchange stops once the line is
  // drained. Raw mode keeps the terminal layer from altering frame bytes. After a close, a second
  // call needs a further "ready" line.
  bool openPort() {
    if (!waitLine("ready")) return false;
    fd_ = ::open(link_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd_, TCSANOW, &tio);
    return true;
  }
  void closePort() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Sends one request and returns the reply frame, or nothing within timeoutMs.
  std::vector<uint8_t> exchange(const std::vector<uint8_t>& req, int timeoutMs = 1000) {
    // A short write counts as no reply. Each call starts a fresh assembler, returns the first
    // complete frame and stops reading there.
    if (::write(fd_, req.data(), req.size()) != ssize_t(req.size())) return {};
    FrameAssembler assembler;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
      pollfd p{fd_, POLLIN, 0};
      // Polling in 20 ms slices lets the deadline end the wait; a timeout or a poll error just
      // goes round the loop again.
      if (::poll(&p, 1, 20) <= 0) continue;
      uint8_t byte;
      while (::read(fd_, &byte, 1) == 1)
        if (assembler.push(byte)) return {assembler.frame(), assembler.frame() + assembler.frameLength()};
    }
    return {};
  }
  std::vector<uint8_t> poll() { return exchange(request(CmdPoll)); }

  // The simulator echoes each accepted command as "ok " followed by the command, and that echo is
  // what this waits for.
  bool command(const QByteArray& line) {
    proc_.write(line + "\n");
    return waitLine("ok " + QString::fromUtf8(line));
  }

  QProcess& process() { return proc_; }
  QString link() const { return link_; }
  int fd() const { return fd_; }

 private:
  QTemporaryDir dir_;
  QString link_;
  QProcess proc_;
  // This is -1 whenever the console's end is closed, and closePort relies on that.
  int fd_ = -1;
};

// Serialises a control block into the kControlBlockSize-byte payload of a control request.
std::vector<uint8_t> controlPayload(uint8_t mode, uint8_t channel, uint8_t flags, int setpoint) {
  ControlBlock b;
  b.mode = mode;
  b.channel = channel;
  b.flags = flags;
  b.setpoint = int16_t(setpoint);
  std::vector<uint8_t> p(kControlBlockSize);
  b.toBytes(p.data());
  return p;
}

}  // namespace

class TestSimLine : public QObject {
  Q_OBJECT

 private slots:
  // Fails at once and shows the resolved path when the binary is missing, instead of letting every
  // test time out.
  void initTestCase() { QVERIFY2(QFileInfo(simPath()).isExecutable(), qPrintable(simPath())); }

  void pollAnsweredWithMeasurement() {
    Sim sim({"--noise", "0"});
    QVERIFY(sim.openPort());
    const auto reply = sim.poll();
    // The 22 bytes are the 8 of a frame without payload, plus a 12-byte measurement and its 2 CRC
    // bytes. With noise off, the force reads 0 and the piston sits at the initial -32000.
    QCOMPARE(reply.size(), size_t(22));
    QCOMPARE(std::vector<uint8_t>(reply.begin(), reply.begin() + 8),
             std::vector<uint8_t>({0x77, 0x75, 0x63, 0x20, 0x0E, 0x00, 0x00, 0x0A}));
    QVERIFY(crcOk(reply));
    QCOMPARE(word(reply, 8), int16_t(0));
    QCOMPARE(word(reply, 12), int16_t(-32000));
    QCOMPARE(reply[16], kStatus1Initial);
    QCOMPARE(reply[19], kStatus4Bottom);
  }

  void parametersWrittenThenRead() {
    Sim sim({});
    QVERIFY(sim.openPort());
    const std::vector<uint8_t> params{0x77, 0x01, 42, 17, 0, 0, 0, 0, 63, 0, 1, 0, 0, 0, 0, 0x0A};
    const auto ack = sim.exchange(request(CmdWriteParams, params));
    QCOMPARE(ack.size(), size_t(8));
    QCOMPARE(ack[3], uint8_t(CmdWriteParams));
    QCOMPARE(ack[6], uint8_t(0));
    const auto read = sim.exchange(request(CmdReadParams));
    QCOMPARE(read.size(), size_t(26));
    QCOMPARE(read[3], uint8_t(CmdReadParams));
    QVERIFY(crcOk(read));
    QCOMPARE(std::vector<uint8_t>(read.begin() + 8, read.begin() + 24), params);
  }

  // The control reply, then the press really moves: 5 mm/s for 0.4 s.
  void controlAnsweredAndActedOn() {
    Sim sim({"--noise", "0", "--no-specimen"});
    QVERIFY(sim.openPort());
    // At 655.35 counts per mm, 5 mm/s is 3276 counts per second. After 0.4 s about 1310 counts are
    // expected. The accepted window of 0.3 to 1.5 times the setpoint (983 to 4914) allows for
    // wall-clock timing.
    const int setpoint = int(5 * 655.35);
    const auto reply = sim.exchange(request(CmdControl, controlPayload(ModeRun, ChannelPosition, FlagPump, setpoint)));
    QCOMPARE(reply, std::vector<uint8_t>({0x77, 0x75, 0x63, 0x70, 0, 0, 0, 0x0A}));
    QTest::qWait(400);
    const auto m = sim.poll();
    QCOMPARE(m.size(), size_t(22));
    // The running bit must be set and the initial bit cleared: the piston has left home.
    QCOMPARE(m[16] & (kStatus1Running | kStatus1Initial), int(kStatus1Running));
    // Adding back the initial -32000 turns the position into the distance travelled, in counts.
    const int moved = word(m, 12) + 32000;
    QVERIFY2(moved > setpoint * 0.3 && moved < setpoint * 1.5, qPrintable(QString::number(moved)));
  }

  // Every 2nd reply with a CRC is corrupted; every 3rd request goes unanswered.
  void faultsInjected_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");  // per poll: g good, b bad CRC, - no reply
    QTest::newRow("bad crc every 2") << QStringList{"--bad-crc-every", "2"} << "gbgbgb";
    QTest::newRow("drop every 3") << QStringList{"--drop-every", "3"} << "gg-gg-";
  }
  void faultsInjected() {
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    Sim sim(args);
    QVERIFY(sim.openPort());
    QString seen;
    // The 300 ms timeout keeps a dropped reply from stalling the loop. Each poll adds one
    // character, so the string shows which replies were hit.
    for (int i = 0; i < expected.size(); ++i) {
      const auto reply = sim.exchange(request(CmdPoll), 300);
      seen += reply.empty() ? '-' : crcOk(reply) ? 'g' : 'b';
    }
    QCOMPARE(seen, expected);
  }

  void commandChannel() {
    Sim sim({"--noise", "0"});
    QVERIFY(sim.openPort());
    QVERIFY(sim.command("force 100"));
    // The 100 kN override reads as 10486 counts; after release the force returns to the model's
    // own 0.
    QCOMPARE(word(sim.poll(), 8), int16_t(10486));
    QVERIFY(sim.command("release"));
    QCOMPARE(word(sim.poll(), 8), int16_t(0));
    QVERIFY(sim.command("break"));
    QVERIFY(sim.command("silent on"));
    // While silent, a request gets no reply within 300 ms. After "silent off", a normal poll shows
    // the line still works.
    QVERIFY(sim.exchange(request(CmdPoll), 300).empty());
    QVERIFY(sim.command("silent off"));
    QCOMPARE(sim.poll().size(), size_t(22));
    QVERIFY(sim.command("quit"));
    // "quit" must end the process with code 0 and remove the symbolic link.
    QVERIFY(sim.process().waitForFinished(3000));
    QCOMPARE(sim.process().exitCode(), 0);
    QVERIFY(!QFileInfo(sim.link()).isSymLink());
  }

  void silentAfter() {
    Sim sim({"--silent-after", "300"});
    QVERIFY(sim.openPort());
    QCOMPARE(sim.poll().size(), size_t(22));
    // The test waits 400 ms, past the 300 ms given to --silent-after, so the simulator has gone
    // quiet.
    QTest::qWait(400);
    QVERIFY(sim.exchange(request(CmdPoll), 300).empty());
  }

  // The line drops (the console's end sees a hang-up) and comes back under the same
  // link name; a console that reopens the link talks again.
  void hangupRecreatesLink() {
    Sim sim({"--hangup-after", "300", "--hangup-for", "300"});
    QVERIFY(sim.openPort());
    QCOMPARE(sim.poll().size(), size_t(22));
    QVERIFY(sim.waitLine("hangup"));
    // On hang-up, the console's descriptor must report POLLHUP or POLLERR within a second. The
    // descriptor is then closed, and openPort waits for the next "ready" once the link is back
    // after --hangup-for.
    pollfd p{sim.fd(), POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 1000), 1);
    QVERIFY(p.revents & (POLLHUP | POLLERR));
    sim.closePort();
    QVERIFY(sim.openPort());
    QCOMPARE(sim.poll().size(), size_t(22));
  }

  void sigtermRemovesLink() {
    Sim sim({});
    QVERIFY(sim.openPort());
    // While the simulator runs, the link exists as a symbolic link. After SIGTERM the process
    // exits with 0 and removes it.
    QVERIFY(QFileInfo(sim.link()).isSymLink());
    sim.process().terminate();
    QVERIFY(sim.process().waitForFinished(3000));
    QCOMPARE(sim.process().exitCode(), 0);
    QVERIFY(!QFileInfo(sim.link()).isSymLink());
  }

  void refusesToReplaceAFile() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/press";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QProcess proc;
    // A regular file already at the link path must make the simulator exit with a non-zero code
    // and leave the file in place.
    proc.start(simPath(), {"--link", path});
    QVERIFY(proc.waitForFinished(3000));
    QVERIFY(proc.exitCode() != 0);
    QVERIFY(QFileInfo(path).isFile());
  }
};

QTEST_GUILESS_MAIN(TestSimLine)
#include "tst_sim_line.moc"
