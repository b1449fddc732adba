// The plain fuzz driver: where libFuzzer is not available (no clang), a target's
// LLVMFuzzerTestOneInput is run by this loop instead. It takes libFuzzer's options
// that the tests use, so both engines run from the same command line:
//
//   fuzz_<target> [-runs=N] [-max_len=L] <corpus folder or file>...
//
// Every corpus file runs once as it is; then inputs made from them by a few random
// mutations each (bit flips, interesting values, inserted, deleted and repeated bytes,
// long runs of one byte, splices of two inputs) until N inputs have run. The random generator always
// starts from the same value, so a run repeats exactly. Without coverage feedback it keeps a small pool of
// earlier mutants to build on. Given only files, it runs each of them once (to repeat a
// failure). An input that ends the process (a broken invariant aborts, a fault) is
// written to crash-<target>.bin in the working folder first.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Bytes = std::vector<uint8_t>;

// The input being run, for the fault handler.
const Bytes* current = nullptr;
char crashPath[512] = "crash.bin";

void onFault(int sig) {
  // Async-signal-safe calls only.
  if (current) {
    const int fd = ::open(crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      [[maybe_unused]] ssize_t n = ::write(fd, current->data(), current->size());
      ::close(fd);
      const char note[] = "fuzz: the input that failed is in ";
      n = ::write(2, note, sizeof note - 1);
      n = ::write(2, crashPath, std::strlen(crashPath));
      n = ::write(2, "\n", 1);
    }
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Values at the edges of the types the targets read.
constexpr uint8_t kInteresting8[] = {0x00, 0x01, 0x02, 0x0A, 0x0D, 0x10, 0x20, 0x3B, 0x3D, 0x5B,
                                     0x5D, 0x60, 0x70, 0x75, 0x77, 0x7F, 0x80, 0x98, 0xFE, 0xFF};
constexpr uint32_t kInteresting32[] = {0,      1,      0x7F,   0x80,    0xFF,       0x100,      0x3FF,      0x400,
                                       0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 32767,
                                       32768,  26214,  65535,  120,     12,         1016};

class Mutator {
 public:
  Mutator(uint64_t randomStart, size_t maxLen) : rng_(randomStart), maxLen_(maxLen) {}

  size_t below(size_t n) { return n == 0 ? 0 : size_t(rng_() % n); }

  void mutate(Bytes& b, const std::vector<Bytes>& others) {
    const int steps = 1 + int(below(4));
    for (int i = 0; i < steps; ++i) mutateOnce(b, others);
    if (b.size() > maxLen_) b.resize(maxLen_);
  }

 private:
  void mutateOnce(Bytes& b, const std::vector<Bytes>& others) {
    switch (below(10)) {
      case 0:  // flip a bit
        if (!b.empty()) b[below(b.size())] ^= uint8_t(1u << below(8));
        break;
      case 1:  // a random byte
        if (!b.empty()) b[below(b.size())] = uint8_t(rng_());
        break;
      case 2:  // an interesting byte
        if (!b.empty()) b[below(b.size())] = kInteresting8[below(std::size(kInteresting8))];
        break;
      case 3: {  // an interesting 16- or 32-bit value, little-endian, perhaps negated
        const int width = below(2) ? 2 : 4;
        if (b.size() < size_t(width)) break;
        uint32_t v = kInteresting32[below(std::size(kInteresting32))];
        if (below(2)) v = 0u - v;
        const size_t at = below(b.size() - width + 1);
        for (int k = 0; k < width; ++k) b[at + k] = uint8_t(v >> (8 * k));
        break;
      }
      case 4: {  // insert a few bytes
        const size_t n = 1 + below(4);
        const size_t at = below(b.size() + 1);
        Bytes ins(n);
        for (auto& c : ins) c = below(2) ? uint8_t(rng_()) : kInteresting8[below(std::size(kInteresting8))];
        b.insert(b.begin() + at, ins.begin(), ins.end());
        break;
      }
      case 5: {  // delete a run
        if (b.empty()) break;
        const size_t at = below(b.size());
        const size_t n = 1 + below(std::min<size_t>(b.size() - at, 16));
        b.erase(b.begin() + at, b.begin() + at + n);
        break;
      }
      case 6: {  // repeat a run of the input somewhere in it
        if (b.empty()) break;
        const size_t from = below(b.size());
        const size_t n = 1 + below(std::min<size_t>(b.size() - from, 32));
        const Bytes run(b.begin() + from, b.begin() + from + n);
        const size_t at = below(b.size() + 1);
        b.insert(b.begin() + at, run.begin(), run.end());
        break;
      }
      case 7: {  // splice: the head of this input and the tail of another
        if (others.empty()) break;
        const Bytes& o = others[below(others.size())];
        const size_t cut = below(b.size() + 1);
        const size_t from = below(o.size() + 1);
        b.resize(cut);
        b.insert(b.end(), o.begin() + from, o.end());
        break;
      }
      case 8:  // cut the end off
        if (!b.empty()) b.resize(below(b.size()));
        break;
      case 9: {  // a run of one byte, at times longer than any buffer of the receiver
        const size_t n = 1 + below(below(2) ? 16 : 1100);
        const uint8_t c = below(2) ? uint8_t(rng_()) : kInteresting8[below(std::size(kInteresting8))];
        b.insert(b.begin() + below(b.size() + 1), n, c);
        break;
      }
    }
  }

  std::mt19937_64 rng_;
  size_t maxLen_;
};

void run(const Bytes& input) {
  current = &input;
  LLVMFuzzerTestOneInput(input.data(), input.size());
  current = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 10000;
  const uint64_t randomStart = 1;
  size_t maxLen = 4096;
  std::vector<std::filesystem::path> dirs, files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("-runs=", 0) == 0)
      runs = std::atol(a.c_str() + 6);
    else if (a.rfind("-max_len=", 0) == 0)
      maxLen = size_t(std::atol(a.c_str() + 9));
    else if (a.rfind("-", 0) == 0)
      std::fprintf(stderr, "fuzz: option %s is for libFuzzer, ignored\n", a.c_str());
    else if (std::filesystem::is_directory(a))
      dirs.push_back(a);
    else if (std::filesystem::is_regular_file(a))
      files.push_back(a);
    else {
      std::fprintf(stderr, "fuzz: no such corpus %s\n", a.c_str());
      return 2;
    }
  }
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  // Absolute: a target may change the working folder (the console's save does).
  const std::string crashFile = (std::filesystem::current_path() / ("crash-" + name + ".bin")).string();
  std::snprintf(crashPath, sizeof crashPath, "%s", crashFile.c_str());
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, onFault);
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

  std::vector<Bytes> corpus;
  for (const auto& f : files) corpus.push_back(readFile(f));
  if (dirs.empty()) {
    // Files alone: run each as it is.
    for (const Bytes& b : corpus) run(b);
    std::printf("fuzz: %zu file(s) ran\n", corpus.size());
    return 0;
  }
  for (const auto& d : dirs) {
    std::vector<std::filesystem::path> names;
    for (const auto& e : std::filesystem::directory_iterator(d))
      if (e.is_regular_file()) names.push_back(e.path());
    std::sort(names.begin(), names.end());  // the order, and so the run, repeats
    for (const auto& n : names) corpus.push_back(readFile(n));
  }
  if (corpus.empty()) corpus.push_back({});

  const auto start = std::chrono::steady_clock::now();
  long done = 0;
  for (const Bytes& b : corpus) {
    run(b);
    ++done;
  }
  Mutator mutator(randomStart, maxLen);
  std::vector<Bytes> pool = corpus;
  constexpr size_t kPoolLimit = 64;
  for (; done < runs; ++done) {
    Bytes b = pool[mutator.below(pool.size())];
    mutator.mutate(b, pool);
    run(b);
    // Some mutants become parents, so that changes can pile up.
    if (mutator.below(8) == 0) {
      if (pool.size() < kPoolLimit)
        pool.push_back(std::move(b));
      else if (corpus.size() < kPoolLimit)  // the corpus itself always stays
        pool[corpus.size() + mutator.below(kPoolLimit - corpus.size())] = std::move(b);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("fuzz: %ld inputs (%zu from the corpus), random start %llu, at most %zu bytes, %.2f s\n", done,
              corpus.size(), static_cast<unsigned long long>(randomStart), maxLen, seconds);
  return 0;
}
