#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the tree a package would carry:
# the programs, the pictures and the manual under share/ostrak, the desktop entry, the
# icons, the manual page. Then runs the installed console once against the installed
# simulator, as an operator with a fresh home folder would start it, and checks that it
# found its pictures in share/ostrak and made its application folder ~/Ostrak.
# Usage: packaging/check-install.sh <build-dir>
set -euo pipefail
build=${1:?usage: check-install.sh <build-dir>}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ostrak-install.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
need() { [ -e "$prefix/$1" ] || fail "missing $1"; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || {
  cat "$tmp/install.log" >&2
  fail "cmake --install"
  exit 1
}

for f in bin/ostrak bin/ostrak-sim bin/ostrak-help bin/ostrak-zqd; do
  [ -x "$prefix/$f" ] || fail "$f is not an executable"
done
for p in play stop back up down; do
  for v in 1 2; do need "share/ostrak/Res/$p$v.bmp"; done
done
need share/ostrak/help/index.html
need share/applications/ostrak.desktop
need share/man/man1/ostrak.1.gz
need share/man/man1/ostrak-zqd.1.gz

# The icons: PNG files of the size their folder names.
for size in 48 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/ostrak.png
  if [ ! -f "$icon" ]; then
    fail "missing icon $size"
    continue
  fi
  magic=$(od -An -tx1 -N8 "$icon" | tr -d ' \n')
  [ "$magic" = 89504e470d0a1a0a ] || fail "icon $size is not a PNG"
  # IHDR: width and height, big-endian, at bytes 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "icon $size is $dims"
done

desktop=$prefix/share/applications/ostrak.desktop
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop entry does not validate"
else
  echo "note: desktop-file-validate is not installed; the entry's keys are checked by hand"
fi
for line in 'Name=Ostrak' 'Name[ru]=Острак' 'Exec=ostrak' 'Icon=ostrak' 'Terminal=false' 'Categories=Science;Engineering;'; do
  grep -qxF "$line" "$desktop" || fail "desktop entry lacks $line"
done
grep -q '^Comment=' "$desktop" && grep -q '^Comment\[ru\]=' "$desktop" || fail "desktop entry lacks a Comment"

# The manual pages render without a warning.
if command -v groff >/dev/null; then
  for page in ostrak ostrak-zqd; do
    warnings=$(gzip -dc "$prefix/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "manual page $page: $warnings"
  done
  rendered=$(gzip -dc "$prefix/share/man/man1/ostrak.1.gz" | groff -man -Tascii -P-c -P-b -P-u 2>/dev/null)
  grep -q 'OSTRAK_HOME' <<<"$rendered" || fail "manual page does not render"
else
  echo "note: groff is not installed; the manual page is not rendered"
fi

# The installed result-file tool without a display: a protocol drawn off screen by the
# installed Qt plugins.
zqd_file=$(cd "$(dirname "$0")/.." && pwd)/tests/fuzz/corpus/resultfile/small.zqd
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/ostrak-zqd" pdf "$zqd_file" -o "$tmp/small.pdf" \
  >"$tmp/zqd.log" 2>&1 || fail "ostrak-zqd pdf: $(cat "$tmp/zqd.log")"
[ "$(head -c 5 "$tmp/small.pdf" 2>/dev/null)" = "%PDF-" ] || fail "ostrak-zqd pdf wrote no PDF"

# The installed console against the installed simulator. Its own folder (bin/ of an
# installed tree) is not used for files: the home folder's Ostrak is, created with the
# result and export folders; the settings are written when it closes.
run=$tmp/run
home=$tmp/home
mkdir -p "$run" "$home"
"$prefix/bin/ostrak-sim" --link "$run/COM1" >"$run/sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$run/COM1" ] && break; sleep 0.1; done
[ -e "$run/COM1" ] || fail "the simulator did not start"

env -u OSTRAK_HOME -u OSTRAK_COM2 -u OSTRAK_COM3 HOME="$home" OSTRAK_COM1="$run/COM1" OSTRAK_LOCK_DIR="$run" \
  OSTRAK_MESSAGE_LOG="$run/boxes.log" QT_QPA_PLATFORM=offscreen "$prefix/bin/ostrak" >"$run/console.log" 2>&1 &
console=$!
pids+=("$console")
app=$home/Ostrak
for _ in $(seq 300); do
  [ -f "$app/OstrakPress.ini" ] && [ -d "$app/DBCustom" ] && [ -d "$app/EXELFiles" ] && break
  kill -0 "$console" 2>/dev/null || break
  sleep 0.1
done
[ -d "$app/DBCustom" ] || fail "no ~/Ostrak/DBCustom"
[ -d "$app/EXELFiles" ] || fail "no ~/Ostrak/EXELFiles"
kill -0 "$console" 2>/dev/null || fail "the console ended by itself"
kill -TERM "$console" 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$console" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$console" 2>/dev/null; then
  fail "the console did not close on SIGTERM"
else
  wait "$console" || fail "the console ended with $?"
fi
grep -q '^\[USER\]' "$app/OstrakPress.ini" 2>/dev/null || fail "no settings saved in ~/Ostrak/OstrakPress.ini on closing"
# Nothing written beside the installed programs.
extra=$(ls "$prefix/bin" | grep -vxE 'ostrak|ostrak-sim|ostrak-help|ostrak-zqd' || true)
[ -z "$extra" ] || fail "files written into bin/: $extra"
# Settings written on closing: the window was built, so its pictures were found (a
# picture that cannot be loaded ends the start with a message box). With the simulator
# on COM1 no box at all is expected.
[ -s "$run/boxes.log" ] && fail "message boxes: $(cat "$run/boxes.log")"

if [ "$failures" -ne 0 ]; then
  echo "--- console output" >&2
  cat "$run/console.log" "$run/boxes.log" 2>/dev/null >&2 || true
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install tree and installed console: all checks passed"
