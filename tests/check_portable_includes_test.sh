#!/usr/bin/env bash
# The portable-code check on small trees: it passes on a clean one, fails on
# each fault planted in a copy of it, and lets the backends and look-alikes be.
set -uo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_portable_includes.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# A tree shaped like the real one, with what the check must accept.
clean=$work/clean
mkdir -p "$clean"/src/{package,page,app,ui,launch} "$clean"/src/framework/{gtk,win32,headless} \
  "$clean"/src/platform/{posix,win32}
printf '#include "package/paths.h"\n#if LARKSPAN_WIN32_STYLE\n#endif\n' >"$clean/src/package/paths.cpp"
printf '#pragma once\n#ifndef OFN_OVERWRITEPROMPT\n#endif\n' >"$clean/src/framework/afx.h"
printf '// On _WIN32 the folder is lower-cased.\n' >"$clean/src/app/startup.cpp"
printf '#ifdef _WIN32\n#include <windows.h>\n#endif\n' >"$clean/src/platform/win32/files.cpp"
printf '#include <gtk/gtk.h>\n#if defined(__linux__)\n#endif\n' >"$clean/src/framework/gtk/view.cpp"
printf '#ifdef _WIN32\n#endif\n' >"$clean/src/framework/headless/backend.cpp"

# expect RESULT FILE LINE: plants LINE at the end of FILE in a copy of the
# clean tree (no FILE: the clean tree itself) and runs the check on it.
expect() {
  local want=$1 file=$2 line=$3 tree=$work/case got
  rm -rf "$tree"
  cp -r "$clean" "$tree"
  [ -n "$file" ] && printf '%s\n' "$line" >>"$tree/$file"
  if "$check" "$tree" >"$work/out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" = "$want" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "not ok - expected $want, got $got: ${file:-clean tree} <- $line"
    cat "$work/out"
  fi
}

expect pass "" ""
expect fail src/package/paths.cpp '#ifdef _WIN32'
expect fail src/page/form.cpp '#if defined(__linux__) && LARKSPAN_X'
expect fail src/app/startup.h '#ifndef __APPLE__'
expect fail src/ui/view.cpp '#elif defined(_MSC_VER)'
expect fail src/launch/launch.cpp '  #  if WIN32'
expect fail src/framework/framework.cpp '#if !defined(__MINGW32__)'
expect fail src/framework/afx.h '#ifdef __unix__'
expect fail src/page/form.cpp '#include <windows.h>'
expect fail src/ui/view.cpp '#include <webkit2/webkit2.h>'
expect pass src/framework/gtk/input.cpp '#ifdef __linux__'
expect pass src/platform/posix/files.cpp '#if defined(__linux__)'
expect pass src/package/paths.cpp '// works the same with or without _WIN32'
expect pass src/package/paths.cpp '#ifdef LARKSPAN_WIN32_PATHS'

echo "check_portable_includes: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
