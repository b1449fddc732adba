#!/usr/bin/env bash
# The sanitizer runs of CI, after the test suite:
#  - AddressSanitizer + UndefinedBehaviorSanitizer: everything built, every test run that
#    needs no real-time run of the simulated press (not the end-to-end label);
#  - ThreadSanitizer: the link, its hand-overs and the tick timer, with the simulator; the
#    recovery file's writer and its disk-sync thread.
# A report fails the run. Qt comes uninstrumented from the distribution: the suppressions
# in tests/sanitizers/ say which of its reports are not ours, one comment each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
asan=${OSTRAK_ASAN_BUILD:-$root/build-asan}
tsan=${OSTRAK_TSAN_BUILD:-$root/build-tsan}
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

step() { echo "== $1 ($(date +%T)) =="; }

step "AddressSanitizer + UndefinedBehaviorSanitizer: build"
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DOSTRAK_ASAN=ON -DOSTRAK_UBSAN=ON -DOSTRAK_LIBFUZZER=OFF >/dev/null
cmake --build "$asan" -j"$jobs" >/dev/null
step "AddressSanitizer + UndefinedBehaviorSanitizer: tests"
# Leaks are not looked for: Qt keeps its singletons to the end of the process.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitizers/ubsan.supp \
  ctest --test-dir "$asan" --output-on-failure -j"$jobs" --timeout 900 -LE 'e2e|format|install'

step "ThreadSanitizer: build"
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=Debug -DOSTRAK_TSAN=ON -DOSTRAK_LIBFUZZER=OFF >/dev/null
cmake --build "$tsan" -j"$jobs" --target tst_link_serial tst_link_ticktimer tst_link_connection \
  tst_results_recovery ostrak-sim >/dev/null
step "ThreadSanitizer: the link, the tick timer, the recovery file"
# die_after_fork=0: the tests start the simulator from a process with threads.
TSAN_OPTIONS="die_after_fork=0:halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp" \
  ctest --test-dir "$tsan" --output-on-failure -j"$jobs" --timeout 900 -R "tst_link_(serial|ticktimer|connection)|tst_results_recovery"
step "sanitizers done"
