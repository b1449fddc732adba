// ostrak-sim: the press controller at the far end of a pseudo-terminal, for running
// the console without a press. One thread: poll the line and standard input, advance
// the model to the present in 1 ms steps, answer each request at once.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PressModel.h"
#include "PtyLink.h"
#include "SimController.h"
#include "link/Frame.h"

using namespace ostrak;
using namespace ostrak::sim;

namespace {

// Written only by the signal handler and read once per loop pass; the handler is installed without
// SA_RESTART, so a signal cuts poll short and the loop sees the flag at once.
volatile sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

const char* kUsage =
    "usage: ostrak-sim --link PATH [options]\n"
    "Simulates the press controller on a pseudo-terminal reached through the symbolic\n"
    "link PATH; runs until SIGTERM/SIGINT or \"quit\" on standard input.\n"
    "\n"
    "  --link PATH          symbolic link to create (replaces an older link there)\n"
    "  --force-scale KN     force full scale, 26214 counts (default 250)\n"
    "  --length-scale MM    displacement full scale, 65535 counts (default 100)\n"
    "  --contact MM         specimen top above the initial position (default 5)\n"
    "  --stiffness KN/MM    specimen stiffness (default 0.4 x force scale per mm)\n"
    "  --peak KN            force at which the specimen breaks (default 0.72 x force scale)\n"
    "  --no-specimen        nothing between the platens\n"
    "  --max-speed MM/S     fastest piston speed (default 15)\n"
    "  --noise COUNTS       measurement noise, +/- counts (default 2; 0 = exact)\n"
    "  --noise-start N      where the noise sequence starts (default 1)\n"
    "  --drop-every N       act on every Nth request but send no reply\n"
    "  --bad-crc-every N    corrupt the CRC of every Nth reply that carries one\n"
    "  --silent-after MS    stop answering (and acting) MS after start\n"
    "  --hangup-after MS    close the line MS after start ...\n"
    "  --hangup-for MS      ... and re-create it after this pause (default 1000)\n"
    "  --help               this text\n"
    "\n"
    "Commands on standard input, one a line: force KN, release, break, silent on|off,\n"
    "memfail on|off, hangup MS, quit. Prints \"ready <slave path>\" whenever the link\n"
    "exists.\n";

// The whole text must be a number: "12kN", an empty string or an out-of-range value (errno set by
// strtod) are all refused.
bool parseNumber(const char* text, double* out) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0) return false;
  *out = v;
  return true;
}

// As parseNumber, but for whole numbers that are zero or more, so "-1" is refused and the -1
// defaults in Options can only mean the option was not given.
bool parseCount(const char* text, long* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < 0) return false;
  *out = v;
  return true;
}

// A steady clock, so a change of the wall clock cannot make the model jump or stall.
int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Flushed after every line, so a program reading through a pipe sees "ready" or "ok" as soon as it
// is said.
void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// A stiffness or peak of -1 means the forScales value is kept; a silentAfter or hangupAfter of -1
// means that fault is never scheduled.
struct Options {
  std::string link;
  double forceScale = 250, lengthScale = 100;
  double contact = 5, stiffness = -1, peak = -1, maxSpeed = 15;
  bool specimen = true;
  long noise = 2, noiseStart = 1;
  long dropEvery = 0, badCrcEvery = 0;
  long silentAfter = -1, hangupAfter = -1, hangupFor = 1000;
};

// Returns 0 to run, 1 on a usage error, 2 after --help.
int parseOptions(int argc, char** argv, Options* o) {
  // Starting at 1 keeps every value away from 'h' and from '?', which getopt_long returns for an
  // unknown option.
  enum {
    OLink = 1,
    OForce,
    OLength,
    OContact,
    OStiff,
    OPeak,
    ONoSpecimen,
    OSpeed,
    ONoise,
    ONoiseStart,
    ODrop,
    OBadCrc,
    OSilent,
    OHangAfter,
    OHangFor,
    OHelp
  };
  static const option longOptions[] = {{"link", required_argument, nullptr, OLink},
                                       {"force-scale", required_argument, nullptr, OForce},
                                       {"length-scale", required_argument, nullptr, OLength},
                                       {"contact", required_argument, nullptr, OContact},
                                       {"stiffness", required_argument, nullptr, OStiff},
                                       {"peak", required_argument, nullptr, OPeak},
                                       {"no-specimen", no_argument, nullptr, ONoSpecimen},
                                       {"max-speed", required_argument, nullptr, OSpeed},
                                       {"noise", required_argument, nullptr, ONoise},
                                       {"noise-start", required_argument, nullptr, ONoiseStart},
                                       {"drop-every", required_argument, nullptr, ODrop},
                                       {"bad-crc-every", required_argument, nullptr, OBadCrc},
                                       {"silent-after", required_argument, nullptr, OSilent},
                                       {"hangup-after", required_argument, nullptr, OHangAfter},
                                       {"hangup-for", required_argument, nullptr, OHangFor},
                                       {"help", no_argument, nullptr, OHelp},
                                       {nullptr, 0, nullptr, 0}};
  int opt;
  while ((opt = getopt_long(argc, argv, "h", longOptions, nullptr)) != -1) {
    bool ok = true;
    switch (opt) {
      case OLink:
        o->link = optarg;
        break;
      case OForce:
        ok = parseNumber(optarg, &o->forceScale) && o->forceScale > 0;
        break;
      case OLength:
        ok = parseNumber(optarg, &o->lengthScale) && o->lengthScale > 0;
        break;
      case OContact:
        ok = parseNumber(optarg, &o->contact) && o->contact >= 0;
        break;
      case OStiff:
        ok = parseNumber(optarg, &o->stiffness) && o->stiffness > 0;
        break;
      case OPeak:
        ok = parseNumber(optarg, &o->peak) && o->peak > 0;
        break;
      case ONoSpecimen:
        o->specimen = false;
        break;
      case OSpeed:
        ok = parseNumber(optarg, &o->maxSpeed) && o->maxSpeed > 0;
        break;
      case ONoise:
        ok = parseCount(optarg, &o->noise);
        break;
      case ONoiseStart:
        ok = parseCount(optarg, &o->noiseStart);
        break;
      case ODrop:
        ok = parseCount(optarg, &o->dropEvery);
        break;
      case OBadCrc:
        ok = parseCount(optarg, &o->badCrcEvery);
        break;
      case OSilent:
        ok = parseCount(optarg, &o->silentAfter);
        break;
      case OHangAfter:
        ok = parseCount(optarg, &o->hangupAfter);
        break;
      case OHangFor:
        ok = parseCount(optarg, &o->hangupFor);
        break;
      case 'h':
      case OHelp:
        std::fputs(kUsage, stdout);
        return 2;
      default:
        ok = false;
        break;
    }
    // An unknown option leaves optarg null, so only the usage text is printed for it.
    if (!ok) {
      if (optarg) std::fprintf(stderr, "ostrak-sim: bad value '%s'\n", optarg);
      std::fputs(kUsage, stderr);
      return 1;
    }
  }
  // A leftover word that is not an option, or no --link at all, is a usage error.
  if (optind < argc || o->link.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  return 0;
}

// The running simulator: the line, the model and the scripted faults.
class Simulator {
 public:
  Simulator(const Options& o, PressModel& model, SimController& controller)
      : o_(o), model_(model), controller_(controller) {}

  bool openLine() {
    std::string error;
    if (!pty_.open(o_.link, &error)) {
      std::fprintf(stderr, "ostrak-sim: %s\n", error.c_str());
      return false;
    }
    // A fresh assembler, so bytes of a frame cut off by a hang-up are never joined to the bytes of
    // the next line.
    assembler_ = FrameAssembler();
    say("ready " + pty_.slavePath());
    return true;
  }

  int run() {
    // Both set to the same moment, so the first advanceModel counts time from the start and not
    // from zero.
    start_ = lastModelMs_ = nowMs();
    if (o_.hangupAfter >= 0) hangupAt_ = start_ + o_.hangupAfter;
    if (!openLine()) return 1;
    // Non-blocking, so a read with nothing left returns EAGAIN instead of holding up the line.
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);

    while (!stopRequested && !quit_) {
      pollfd fds[2];
      int count = 0;
      // The master comes first when the line is open, so fds[0] is the line only then; stdinIndex
      // records where standard input landed.
      if (pty_.isOpen()) fds[count++] = {pty_.masterFd(), POLLIN, 0};
      const int stdinIndex = stdinOpen_ ? count : -1;
      if (stdinOpen_) fds[count++] = {STDIN_FILENO, POLLIN, 0};
      // The 5 ms timeout keeps the model and the scheduled faults moving even when neither
      // descriptor has anything to read.
      const int ready = ::poll(fds, nventries(count), 5);
      if (ready < 0 && errno != EINTR) {
        std::perror("ostrak-sim: poll");
        break;
      }
      // The model is brought to the present before any request is read, so a poll answered in this
      // pass reports the press as it is now.
      advanceModel();
      scheduledFaults();
      if (ready > 0 && pty_.isOpen() && fds[0].revents) readLine();
      if (ready > 0 && stdinIndex >= 0 && fds[stdinIndex].revents) readCommands();
    }
    pty_.close();
    pty_.removeLink();
    return 0;
  }

 private:
  static nfds_t nventries(int count) { return nfds_t(count); }

  // Runs one model step per whole millisecond since the last call: 7 ms elapsed gives 7 steps, and
  // a clock that has not moved gives none.
  void advanceModel() {
    const int64_t now = nowMs();
    if (now > lastModelMs_) model_.advance(now - lastModelMs_);
    lastModelMs_ = now;
  }

  void scheduledFaults() {
    const int64_t now = nowMs();
    // Applied once only, so a later "silent off" on standard input is not undone on the next pass.
    if (o_.silentAfter >= 0 && !silentApplied_ && now - start_ >= o_.silentAfter) {
      controller_.setSilent(true);
      silentApplied_ = true;
    }
    if (hangupAt_ >= 0 && now >= hangupAt_) {
      hangupAt_ = -1;
      hangup(o_.hangupFor);
    }
    if (reopenAt_ >= 0 && now >= reopenAt_) {
      reopenAt_ = -1;
      // If the line cannot be made again, the loop ends and run() cleans up.
      if (!openLine()) quit_ = true;
    }
  }

  // Closing both sides shows the console a dead port; a negative pause counts as 0, so the line
  // comes back on the next pass.
  void hangup(long pauseMs) {
    pty_.close();
    say("hangup");
    reopenAt_ = nowMs() + std::max(0L, pauseMs);
  }

  // Reads the master until it is drained, pushing each byte into the assembler; every frame it
  // completes is answered at once, so replies go out in the order the requests arrived.
  void readLine() {
    uint8_t buf[512];
    for (;;) {
      const ssize_t got = ::read(pty_.masterFd(), buf, sizeof buf);
      if (got <= 0) {
        // EAGAIN: drained. EIO cannot happen while we hold the slave open; if it
        // does, the poll timeout keeps this from spinning.
        return;
      }
      for (ssize_t i = 0; i < got; ++i) {
        if (!assembler_.push(buf[i])) continue;
        const auto reply = controller_.answer(assembler_.frame(), assembler_.frameLength());
        if (!reply.empty()) writeReply(reply);
      }
    }
  }

  // Writes can be partial, so the rest is sent until the reply is out; an interrupted write is
  // retried.
  void writeReply(const std::vector<uint8_t>& reply) {
    size_t done = 0;
    while (done < reply.size()) {
      const ssize_t put = ::write(pty_.masterFd(), reply.data() + done, reply.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return;  // nobody reads the line and its buffer is full: the reply is lost
      done += size_t(put);
    }
  }

  // Bytes without a newline wait in pending_ for the next read: "force 1" followed by "20\n" runs
  // "force 120".
  void readCommands() {
    char buf[256];
    const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
    if (got == 0) {
      stdinOpen_ = false;  // no more commands; keep running until a signal
      return;
    }
    if (got < 0) {
      if (errno != EAGAIN && errno != EINTR) stdinOpen_ = false;
      return;
    }
    pending_.append(buf, size_t(got));
    size_t nl;
    while ((nl = pending_.find('\n')) != std::string::npos) {
      command(pending_.substr(0, nl));
      pending_.erase(0, nl + 1);
    }
    // Text that has run past 4096 bytes with no newline is dropped.
    if (pending_.size() > 4096) pending_.clear();  // not a command channel's traffic
  }

  // Trailing carriage returns and spaces are cut, so lines ending in CRLF work and the "ok" echo
  // shows the trimmed line.
  void command(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    char word[32] = {}, arg[64] = {};
    // Only the first two words are read, each cut to its buffer; a third word is ignored.
    const int fields = std::sscanf(line.c_str(), "%31s %63s", word, arg);
    if (fields <= 0) return;
    const std::string w = word;
    double value = 0;
    bool ok = true;
    // The value is in kN; it stays in force until "release".
    if (w == "force" && fields == 2 && parseNumber(arg, &value)) {
      model_.setForceOverride(value);
    } else if (w == "release" && fields == 1) {
      model_.setForceOverride(std::nullopt);
    } else if (w == "break" && fields == 1) {
      model_.breakSpecimen();
    } else if (w == "silent" && fields == 2 && (std::strcmp(arg, "on") == 0 || std::strcmp(arg, "off") == 0)) {
      controller_.setSilent(std::strcmp(arg, "on") == 0);
    } else if (w == "memfail" && fields == 2 && (std::strcmp(arg, "on") == 0 || std::strcmp(arg, "off") == 0)) {
      controller_.setMemoryFailure(std::strcmp(arg, "on") == 0);
    } else if (w == "hangup" && fields == 2 && parseNumber(arg, &value) && value >= 0) {
      // With the line already hung up, the command does nothing but is still answered "ok".
      if (pty_.isOpen()) hangup(long(value));
    } else if (w == "quit" && fields == 1) {
      quit_ = true;
    } else {
      ok = false;
    }
    if (ok)
      say("ok " + line);
    else
      std::fprintf(stderr, "ostrak-sim: unknown command '%s'\n", line.c_str());
  }

  // A reference: the Options must outlive the Simulator, as they do in main.
  const Options& o_;
  PressModel& model_;
  SimController& controller_;
  PtyLink pty_;
  FrameAssembler assembler_;
  std::string pending_;
  bool stdinOpen_ = true;
  bool quit_ = false;
  bool silentApplied_ = false;
  int64_t start_ = 0, lastModelMs_ = 0, hangupAt_ = -1, reopenAt_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const int parsed = parseOptions(argc, argv, &o);
  // --help exits with 0 and a usage error with 2, while run() returns 1 when the first line cannot
  // be made.
  if (parsed != 0) return parsed == 2 ? 0 : 2;

  // forScales sets stiffness and peak in proportion to the force scale; an explicit --stiffness or
  // --peak replaces them afterwards.
  PressConfig cfg = PressConfig::forScales(o.forceScale, o.lengthScale);
  cfg.specimen = o.specimen;
  cfg.contactMM = o.contact;
  if (o.stiffness > 0) cfg.stiffnessKNperMM = o.stiffness;
  if (o.peak > 0) cfg.peakKN = o.peak;
  cfg.maxSpeedMMs = o.maxSpeed;
  // No speed may pass the piston's maximum: --max-speed 5 brings the fast return down from 12 to 5
  // mm/s.
  cfg.fastReturnMMs = std::min(cfg.fastReturnMMs, o.maxSpeed);
  cfg.slowReturnMMs = std::min(cfg.slowReturnMMs, o.maxSpeed);
  cfg.unloadDownMMs = std::min(cfg.unloadDownMMs, o.maxSpeed);

  PressModel model(cfg);
  // The counts are capped so they fit an int; the caps lie far beyond any useful setting.
  model.setNoise(int(std::min(o.noise, 1000L)), uint32_t(o.noiseStart));
  SimController controller(model,
                           FaultConfig{int(std::min(o.dropEvery, 1000000L)), int(std::min(o.badCrcEvery, 1000000L))});

  // SIGHUP also ends the loop, so closing the terminal still runs the cleanup after the loop.
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // Ignored, so a failed write returns an error to writeReply instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  Simulator sim(o, model, controller);
  return sim.run();
}
