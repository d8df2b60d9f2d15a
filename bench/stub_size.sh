#!/usr/bin/env bash
# The shipped size of both stubs, the ones the builder takes by default, with
# what lies beside them: the goal is at most 400 KiB each, with no debug
# section inside and the debug file beside it found through the debug link.
# A figure to read, not a test.
# Usage: bench/stub_size.sh [HOST_BUILD [WIN32_BUILD]]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
host_build=${1:-$root/build/host}
win32_build=${2:-$root/build/win32}
limit=$((400 * 1024))

# report NAME STUB OBJDUMP
report() {
  local name=$1 stub=$2 objdump=$3
  if [ ! -f "$stub" ]; then
    echo "$name: $stub not built"
    return
  fi
  local size debug_sections link found symbols
  size=$(stat -c %s "$stub")
  debug_sections=$("$objdump" -h "$stub" | awk '$2 ~ /^\.(debug|zdebug)/ { n++ } END { print n + 0 }')
  link=$("$objdump" -Wk "$stub" 2>/dev/null | sed -n 's/^ *Separate debug info file: //p' | head -1)
  found=no
  [ -n "$link" ] && [ -f "$(dirname "$stub")/$link" ] && found=yes
  # gdb reads the functions and their source lines from the linked file only.
  symbols=$(gdb -batch -ex 'info functions ^ValidateDirectory' "$stub" 2>/dev/null |
    grep -c 'ValidateDirectory')
  printf '%-6s %8d bytes  %6.1f KiB  (%s the 400 KiB goal)\n' "$name" "$size" "$(echo "$size / 1024" | bc -l)" \
    "$([ "$size" -le "$limit" ] && echo within || echo OVER)"
  printf '       debug sections inside: %s; debug link: %s (beside it: %s, %s bytes); gdb finds functions through it: %s\n' \
    "$debug_sections" "${link:-none}" "$found" \
    "$([ "$found" = yes ] && stat -c %s "$(dirname "$stub")/$link" || echo 0)" \
    "$([ "${symbols:-0}" -gt 0 ] && echo yes || echo no)"
  local index section hex rest
  "$objdump" -h "$stub" | while read -r index section hex rest; do
    [[ $index =~ ^[0-9]+$ && $section == .* ]] && printf '       %-16s %8d\n' "$section" "$((16#$hex))"
  done
}

report host "$host_build/larkspan" objdump
report win32 "$win32_build/larkspan.exe" i686-w64-mingw32-objdump
