#!/usr/bin/env bash
# Fails when a C++ source of the project is not formatted as .clang-format says, and
# lists the places. Run by the test suite; `clang-format -i FILE` mends a file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  mapfile -t files < <(find src sim tests bench tools -name '*.cpp' -o -name '*.h')
fi
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
if ! out=$(clang-format --dry-run --Werror "${existing[@]}" 2>&1); then
  echo "$out" | grep -E '^[^ ].*: (error|warning):' | head -50
  echo "check-format: $(echo "$out" | grep -cE ': (error|warning):') places differ from .clang-format in ${#existing[@]} files"
  exit 1
fi
echo "check-format: ${#existing[@]} files as .clang-format says"
