// What every fuzz target shares: the invariant check that stops the run, and a copy of the
// input that a read past its end cannot get away with.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Stops the run at a broken invariant: prints what and where, then aborts, so that
// libFuzzer and the plain driver both keep the input that did it.
#define FUZZ_CHECK(cond)                                                                \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

#if defined(__SANITIZE_ADDRESS__)
#define OSTRAK_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTRAK_FUZZ_ASAN 1
#endif
#endif

// The bytes copied so that they end where readable memory ends. Under AddressSanitizer an
// exact-size heap block (it sees both ends); otherwise the bytes end at a page boundary with
// an inaccessible page behind them, so a read past the end faults even in a plain build.
// The guarded areas are kept for the next copy: a target makes many per input.
class GuardedBytes {
 public:
  GuardedBytes(const uint8_t* data, size_t size) : size_(size) {
#ifdef OSTRAK_FUZZ_ASAN
    heap_ = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(heap_, data, size);
    data_ = heap_;
#else
    area_ = takeArea(size);
    data_ = area_.base + area_.usable - size;
    if (size) std::memcpy(data_, data, size);
#endif
  }
  ~GuardedBytes() {
#ifdef OSTRAK_FUZZ_ASAN
    std::free(heap_);
#else
    freeAreas().push_back(area_);
#endif
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  const uint8_t* data() const { return data_; }
  const char* chars() const { return reinterpret_cast<const char*>(data_); }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
#ifdef OSTRAK_FUZZ_ASAN
  uint8_t* heap_ = nullptr;
#else
  struct Area {
    uint8_t* base = nullptr;
    size_t usable = 0;  // the readable part; the guard page follows it
  };
  static std::vector<Area>& freeAreas() {
    static std::vector<Area> areas;
    return areas;
  }
  static Area takeArea(size_t size) {
    auto& areas = freeAreas();
    for (size_t i = 0; i < areas.size(); ++i)
      if (areas[i].usable >= size) {
        const Area a = areas[i];
        areas.erase(areas.begin() + std::ptrdiff_t(i));
        return a;
      }
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    Area a;
    a.usable = (size + page - 1) / page * page;
    void* m = ::mmap(nullptr, a.usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) std::abort();
    a.base = static_cast<uint8_t*>(m);
    ::mprotect(a.base + a.usable, page, PROT_NONE);
    return a;
  }
  Area area_;
#endif
};
