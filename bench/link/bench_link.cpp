// The link as the operator gets it: the pace of the requests against the ideal of one
// per 50 ms pass, side by side with a reference clock; the time from starting the
// console to its first request on the wire; and what the idle console costs.
//
//  1. Start: the real console (ostrak beside this program) started as a child with its
//     COM1 on a pseudo-terminal; the time from the fork to the first request byte read
//     on the far side, and to the first poll. Several runs, median.
//  2. Idle cost: the real console linked to the simulator (ostrak-sim) through the
//     simulated wire, no test, for a while: its CPU share (utime + stime from
//     /proc/<pid>/stat) and its wake-ups (voluntary and involuntary context switches,
//     summed over /proc/<pid>/task/*/status), per thread.
//  3. Pace: the console in this process, its event loop sleeping when idle, linked to
//     the simulator through the simulated wire (WireRelay.h), each request stamped on
//     its own when its last byte would have arrived. Beside it a plain thread sleeps to
//     an absolute 50 ms grid: the reference clock. Two phases: the interface idle (no
//     test), and a load-to test by force recording (decoding, recording, supervision,
//     indication, replots).
//
// Prints figures; never passes or fails.
//
//   bench_link [phase-seconds=20] [idle-seconds=10] [start-runs=5]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchCommon.h"
#include "TMainForm.h"
#include "WireRelay.h"
#include "app/ConsoleStart.h"
#include "link/PressConnection.h"
#include "platform/System.h"
#include "platform/ui/Dialogs.h"

extern char** environ;

namespace {

using bench::control;

using bench::percentile;
using bench::runFor;
using bench::threadCpuMs;

constexpr int64_t kPeriodNs = 50000000;

// Message boxes answered silently.
class QuietBoxes : public platform::IMessageBoxes {
 public:
  void show(const platform::MessageBoxRequest& r) override { std::fprintf(stderr, "box: %s\n", qPrintable(r.text)); }
  void beep(platform::Beep) override {}
  QString askSaveFile(const platform::FileDialogRequest&) override { return {}; }
  QString askOpenFile(const platform::FileDialogRequest&) override { return {}; }
};

// Lets the event loop run until cond holds or timeoutMs has passed.
template <typename Cond>
bool runUntil(Cond cond, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > timeoutMs) return false;
    runFor(20);
  }
  return true;
}

// A plain thread sleeping to an absolute 50 ms grid on the monotonic clock; each wake
// stamped. What the machine lets a periodic thread do, in the same run.
class ReferenceClock {
 public:
  void start() {
    thread_ = std::thread([this] {
      int64_t next = monotonicNs();
      while (!stop_) {
        next += kPeriodNs;
        const timespec at{time_t(next / 1000000000), long(next % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
        const int64_t now = monotonicNs();
        std::lock_guard<std::mutex> g(mutex_);
        ticks_.push_back(now);
      }
    });
  }
  ~ReferenceClock() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<int64_t> ticks() const {
    std::lock_guard<std::mutex> g(mutex_);
    return ticks_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<int64_t> ticks_;
};

// The pace of events stamped at `at` within [from, to): passes per ideal 50 ms period
// over the span from the first to the last, and the intervals between them.
struct Pace {
  size_t count = 0;
  double ratio = 0, p50 = 0, p99 = 0, max = 0;
};

Pace paceOf(const std::vector<int64_t>& at, int64_t from, int64_t to) {
  std::vector<int64_t> in;
  for (int64_t t : at)
    if (t >= from && t < to) in.push_back(t);
  Pace p;
  p.count = in.size();
  if (in.size() < 2) return p;
  p.ratio = double(in.size() - 1) * double(kPeriodNs) / double(in.back() - in.front());
  std::vector<double> gaps;
  for (size_t i = 1; i < in.size(); ++i) gaps.push_back(double(in[i] - in[i - 1]) / 1e6);
  p.p50 = percentile(gaps, 0.5);
  p.p99 = percentile(gaps, 0.99);
  p.max = *std::max_element(gaps.begin(), gaps.end());
  return p;
}

// ostrak-sim on a pseudo-terminal of its own; slavePath() is the side the relay opens.
class Simulator {
 public:
  bool start(const QString& exe) {
    proc_.setProgram(exe);
    proc_.setArguments({QStringLiteral("--link"), dir_.filePath(QStringLiteral("press"))});
    proc_.start();
    if (!proc_.waitForStarted(5000)) return false;
    QElapsedTimer t;
    t.start();
    QByteArray out;
    while (t.elapsed() < 5000) {
      proc_.waitForReadyRead(50);
      out += proc_.readAllStandardOutput();
      const qsizetype at = out.indexOf("ready ");
      const qsizetype end = out.indexOf('\n', at);
      if (at >= 0 && end > at) {
        slave_ = QString::fromLocal8Bit(out.mid(at + 6, end - at - 6)).trimmed();
        return true;
      }
    }
    return false;
  }
  ~Simulator() {
    proc_.terminate();
    if (!proc_.waitForFinished(3000)) proc_.kill();
    proc_.waitForFinished(1000);
  }
  QString slavePath() const { return slave_; }

 private:
  QTemporaryDir dir_;
  QProcess proc_;
  QString slave_;
};

// The real console as a child process, in a folder of its own, its COM1 on `link`.
class ConsoleProcess {
 public:
  bool start(const QString& exe, const QString& link) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string s(*e);
      const size_t eq = s.find('=');
      if (eq != std::string::npos) env[s.substr(0, eq)] = s.substr(eq + 1);
    }
    const std::string home = QFile::encodeName(dir_.path()).toStdString();
    env["OSTRAK_HOME"] = home;
    env["OSTRAK_LOCK_DIR"] = home;
    env["OSTRAK_COM1"] = QFile::encodeName(link).toStdString();
    env["OSTRAK_COM2"] = home + "/no-such-tty";
    env["OSTRAK_COM3"] = home + "/no-such-tty";
    env["QT_QPA_PLATFORM"] = "offscreen";
    std::vector<std::string> strings;
    for (const auto& [k, v] : env) strings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string program = QFile::encodeName(exe).toStdString();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    startNs_ = monotonicNs();
    const int r = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) pid_ = -1;
    return pid_ > 0;
  }
  ~ConsoleProcess() { stop(); }
  // SIGTERM closes the window through its normal path.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 300; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }
  int64_t startNs() const { return startNs_; }

 private:
  QTemporaryDir dir_;
  pid_t pid_ = -1;
  int64_t startNs_ = 0;
};

// CPU ticks and context switches of a process, per thread.
struct ThreadSample {
  QString name;
  long long voluntary = 0, involuntary = 0;
  long long cpuNs = 0;  // from schedstat: finer than the ticks of stat
};
struct ProcessSample {
  long long cpuTicks = 0;  // utime + stime of the whole process
  std::map<int, ThreadSample> threads;
  long long voluntary() const {
    long long n = 0;
    for (const auto& [tid, t] : threads) n += t.voluntary;
    return n;
  }
  long long involuntary() const {
    long long n = 0;
    for (const auto& [tid, t] : threads) n += t.involuntary;
    return n;
  }
};

ProcessSample sampleProcess(pid_t pid) {
  ProcessSample s;
  const QString base = QStringLiteral("/proc/%1").arg(pid);
  QFile stat(base + QStringLiteral("/stat"));
  if (stat.open(QIODevice::ReadOnly)) {
    // After the ")" that ends the name: state is field 3, utime 14, stime 15.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() > 12) s.cpuTicks = f[11].toLongLong() + f[12].toLongLong();
  }
  for (const QString& tid : QDir(base + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile status(base + QStringLiteral("/task/") + tid + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly)) continue;
    ThreadSample t;
    for (const QByteArray& line : status.readAll().split('\n')) {
      const long long value = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
      if (line.startsWith("Name:")) t.name = QString::fromLatin1(line.mid(5).trimmed());
      if (line.startsWith("voluntary_ctxt_switches:")) t.voluntary = value;
      if (line.startsWith("nonvoluntary_ctxt_switches:")) t.involuntary = value;
    }
    QFile schedstat(base + QStringLiteral("/task/") + tid + QStringLiteral("/schedstat"));
    if (schedstat.open(QIODevice::ReadOnly)) t.cpuNs = schedstat.readAll().split(' ').value(0).toLongLong();
    s.threads[tid.toInt()] = t;
  }
  return s;
}

// 1. Fork to the first request byte, and to the first poll.
void startToFirstRequest(const QString& exe, int runs) {
  std::vector<double> firstByte, firstPoll;
  QString firstKind;
  for (int i = 0; i < runs; ++i) {
    WireRelay peer;
    if (!peer.start()) {
      std::fprintf(stderr, "no pseudo-terminal\n");
      return;
    }
    ConsoleProcess console;
    if (!console.start(exe, peer.link())) {
      std::fprintf(stderr, "cannot start %s\n", qPrintable(exe));
      return;
    }
    QElapsedTimer t;
    t.start();
    int64_t pollAt = 0;
    while (t.elapsed() < 10000 && pollAt == 0) {
      for (const WireRelay::Request& r : peer.requests())
        if (r.code == ostrak::CmdPoll) {
          pollAt = r.atNs;
          break;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::vector<WireRelay::Request> rs = peer.requests();
    if (peer.firstByteNs() == 0 || pollAt == 0 || rs.empty()) {
      std::fprintf(stderr, "run %d: no request within 10 s\n", i + 1);
      continue;
    }
    firstByte.push_back(double(peer.firstByteNs() - console.startNs()) / 1e6);
    firstPoll.push_back(double(pollAt - console.startNs()) / 1e6);
    firstKind = rs.front().code == ostrak::CmdControl ? QStringLiteral("a control frame")
                                                      : QStringLiteral("code 0x%1").arg(rs.front().code, 2, 16);
  }
  if (firstByte.empty()) return;
  std::printf("\n[start] %zu runs of %s, fork to the request on the wire (first is %s)\n", firstByte.size(),
              qPrintable(QFileInfo(exe).fileName()), qPrintable(firstKind));
  std::printf("  first request byte  median %.0f ms  (min %.0f, max %.0f)\n", percentile(firstByte, 0.5),
              *std::min_element(firstByte.begin(), firstByte.end()),
              *std::max_element(firstByte.begin(), firstByte.end()));
  std::printf("  first poll          median %.0f ms  (min %.0f, max %.0f)\n", percentile(firstPoll, 0.5),
              *std::min_element(firstPoll.begin(), firstPoll.end()),
              *std::max_element(firstPoll.begin(), firstPoll.end()));
  std::fflush(stdout);
}

// 2. The real console linked to the simulator, no test: CPU and wake-ups.
void idleCost(const QString& exe, const QString& simExe, int seconds) {
  Simulator sim;
  WireRelay wire;
  if (!sim.start(simExe) || !wire.start(sim.slavePath())) {
    std::fprintf(stderr, "no simulator\n");
    return;
  }
  ConsoleProcess console;
  if (!console.start(exe, wire.link())) return;
  // Linked and settled: the start-up frames answered, the press at its initial position.
  QElapsedTimer t;
  t.start();
  while (wire.requestCount() < 40 && t.elapsed() < 15000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const ProcessSample a = sampleProcess(console.pid());
  const size_t requestsBefore = wire.requestCount();
  const int64_t from = monotonicNs();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const ProcessSample b = sampleProcess(console.pid());
  const double wall = double(monotonicNs() - from) / 1e9;
  const size_t requests = wire.requestCount() - requestsBefore;
  console.stop();

  const double cpu = double(b.cpuTicks - a.cpuTicks) / double(sysconf(_SC_CLK_TCK)) / wall * 100.0;
  std::printf("\n[idle cost] %s linked to the simulator through the wire, no test, %.1f s, %zu requests\n",
              qPrintable(QFileInfo(exe).fileName()), wall, requests);
  const double voluntary = double(b.voluntary() - a.voluntary()) / wall;
  const double involuntary = double(b.involuntary() - a.involuntary()) / wall;
  std::printf(
      "  CPU %.2f %% of a core; %.0f wake-ups/s: context switches of all threads, %.0f voluntary (the\n"
      "  threads' own sleeps and waits) + %.0f involuntary (preempted: grows with the machine's load)\n",
      cpu, voluntary + involuntary, voluntary, involuntary);
  for (const auto& [tid, tb] : b.threads) {
    const auto ta = a.threads.find(tid);
    const ThreadSample before = ta == a.threads.end() ? ThreadSample{} : ta->second;
    const long long v = tb.voluntary - before.voluntary, i = tb.involuntary - before.involuntary;
    if (v + i > 0)
      std::printf("    %-16s %6.1f + %5.1f /s  CPU %.2f %%\n", qPrintable(tb.name), double(v) / wall, double(i) / wall,
                  double(tb.cpuNs - before.cpuNs) / 1e7 / wall);
  }
  std::fflush(stdout);
}

struct PhaseResult {
  Pace link, reference;
  double uiBusy = 0;
  std::vector<double> decodeUs;
};

PhaseResult measurePhase(bench::TimedApplication& app, const WireRelay& wire, const ReferenceClock& reference,
                         int seconds) {
  app.frameNs.clear();
  app.timing = true;
  const double cpu0 = threadCpuMs();
  const int64_t from = monotonicNs();
  runFor(seconds * 1000);
  const int64_t to = monotonicNs();
  const double cpu = threadCpuMs() - cpu0;
  app.timing = false;
  std::vector<int64_t> requests;
  for (const WireRelay::Request& r : wire.requests()) requests.push_back(r.atNs);
  PhaseResult r;
  r.link = paceOf(requests, from, to);
  r.reference = paceOf(reference.ticks(), from, to);
  r.uiBusy = 100.0 * cpu / (double(to - from) / 1e6);
  for (double ns : app.frameNs) r.decodeUs.push_back(ns / 1e3);
  return r;
}

void printPhase(const char* name, const PhaseResult& r, int seconds) {
  std::printf("\n[%s] %d s, user-interface thread busy %.1f %%\n", name, seconds, r.uiBusy);
  std::printf("  link requests     %4zu, %.3f per ideal 50 ms pass, interval p50 %.2f  p99 %.2f  max %.2f ms\n",
              r.link.count, r.link.ratio, r.link.p50, r.link.p99, r.link.max);
  std::printf("  reference clock   %4zu, %.3f per ideal 50 ms pass, interval p50 %.2f  p99 %.2f  max %.2f ms\n",
              r.reference.count, r.reference.ratio, r.reference.p50, r.reference.p99, r.reference.max);
  std::printf("  measurement hand-over on the UI thread  median %.0f us  p95 %.0f us  (%zu)\n",
              percentile(r.decodeUs, 0.5), percentile(r.decodeUs, 0.95), r.decodeUs.size());
  std::fflush(stdout);
}

// 3. The console in this process, idle and then recording a load-to test.
int pace(bench::TimedApplication& app, const QString& simExe, int seconds) {
  QTemporaryDir home;
  qputenv("OSTRAK_HOME", home.path().toLocal8Bit());
  QuietBoxes boxes;
  platform::setMessageBoxes(&boxes);
  Simulator sim;
  WireRelay wire;
  if (!sim.start(simExe) || !wire.start(sim.slavePath())) {
    std::fprintf(stderr, "no simulator\n");
    return 1;
  }
  const QByteArray missing = home.filePath("no-such-tty").toLocal8Bit();
  for (const char* var : {"OSTRAK_COM2", "OSTRAK_COM3"}) qputenv(var, missing);
  qputenv("OSTRAK_COM1", wire.link().toLocal8Bit());
  ReferenceClock reference;
  reference.start();

  std::unique_ptr<TMainForm> w(createConsole());
  PressConnection& link = w->connection();
  app.connection = &link;
  QObject::connect(&link, &PressConnection::measured, [&] { app.measured = true; });
  // Linked, the start-up control frame answered, the press at its initial position.
  if (!runUntil([&] { return link.watchdog() > 0 && (link.measurement().status1 & 0x02); }, 15000)) {
    std::fprintf(stderr, "the console does not hear the simulator\n");
    return 1;
  }
  runFor(1000);

  std::printf("\n[pace] the console in-process linked to ostrak-sim through the simulated 57600 baud wire\n");
  printPhase("interface idle, no test", measurePhase(app, wire, reference, seconds), seconds);

  // The operator's test: load to 170 kN by force at 4 kN/s, no hold; the pump; "Старт".
  const TestController& ctl = w->controller();
  auto* quantity = control<QComboBox>(w.get(), "cbSelPar");
  quantity->setCurrentIndex(0);
  emit quantity->activated(0);
  control<QLineEdit>(w.get(), "edFreeSimpleSetForce")->setText(QStringLiteral("170"));
  control<QLineEdit>(w.get(), "edFreeSimpleSetSpeed")->setText(QStringLiteral("4"));
  control<QLineEdit>(w.get(), "edFreeSimpleTime")->setText(QStringLiteral("0"));
  control<QAbstractButton>(w.get(), "btFREEnew")->click();
  control<QAbstractButton>(w.get(), "btPUMP")->click();
  runFor(300);
  control<QAbstractButton>(w.get(), "btPlay")->click();
  if (!runUntil([&] { return ctl.recording() && (link.measurement().status1 & 0x01); }, 30000)) {
    std::fprintf(stderr, "the test does not record\n");
    return 1;
  }
  const int samples = ctl.record().sampleCount;
  const PhaseResult recording = measurePhase(app, wire, reference, seconds);
  printPhase("a load-to test recording", recording, seconds);
  std::printf("  %d samples recorded meanwhile%s\n", ctl.record().sampleCount - samples,
              ctl.recording() ? "" : " (the recording ended before the phase did)");

  w->close();
  runUntil([&] { return w->closed(); }, 3000);
  w.reset();
  platform::setMessageBoxes(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  bench::TimedApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
  const int idleSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
  const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 5;
  const QString bin = QCoreApplication::applicationDirPath();
  const QString exe = bin + QStringLiteral("/ostrak");
  const QString simExe = bin + QStringLiteral("/ostrak-sim");
  // As the console raises itself; every thread started from here on (the console's
  // own, the reference clock, the wire, the simulator) inherits it.
  platform::raiseProcessPriority();

  std::printf("bench_link: requests stamped when their last byte would have arrived at 57600 baud\n");
  startToFirstRequest(exe, runs);
  idleCost(exe, simExe, idleSeconds);
  return pace(app, simExe, seconds);
}
