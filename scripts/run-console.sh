#!/usr/bin/env bash
# Installs what is missing, builds, starts the press simulator on a pseudo-terminal
# and the console with COM1 bound to it. Closing the console stops the simulator.
# Without a display the console runs under xvfb-run, its message boxes written to
# standard error and answered (nobody could see them). A simulator that refuses its
# options, or a console that cannot start, says why on standard error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OSTRAK_BUILD:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build"

runtime=$(mktemp -d "${TMPDIR:-/tmp}/ostrak-run.XXXXXX")
export OSTRAK_HOME=${OSTRAK_HOME:-$root/home}
mkdir -p "$OSTRAK_HOME"
export OSTRAK_COM1="$runtime/COM1"

"$build/bin/ostrak-sim" --link "$OSTRAK_COM1" "$@" >"$runtime/sim.log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -rf "$runtime"' EXIT
for _ in $(seq 50); do
  [ -e "$OSTRAK_COM1" ] && break
  if ! kill -0 "$sim" 2>/dev/null; then
    status=0
    wait "$sim" || status=$?
    echo "run-console: the simulator did not start (exit $status):" >&2
    cat "$runtime/sim.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -e "$OSTRAK_COM1" ]; then
  echo "run-console: the simulator made no link in 5 s:" >&2
  cat "$runtime/sim.log" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$build/bin/ostrak"
else
  OSTRAK_MESSAGE_LOG=/dev/stderr xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/ostrak"
fi
