#!/usr/bin/env bash
# cmake --install into a temporary prefix: the builder, its default stub with
# the debug file beside it, and the manual page land under the prefix; the
# installed builder merges without --stub (also once the prefix has moved),
# and the package it makes comes up, shows its index page and closes with 0.
#
# Usage: install_e2e.sh   (LARKSPAN_BUILD_DIR picks another host build folder)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
e2e_name="install e2e (host)"
host_e2e_setup

work=$(mktemp -d)
cleanup() {
  [ -f "$work/run/pid" ] && kill "$(cat "$work/run/pid")" 2>/dev/null
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT

prefix="$work/prefix"
if cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  ok "cmake --install into a temporary prefix"
else
  not_ok "cmake --install into a temporary prefix: $(tail -5 "$work/install.log")"
fi
for file in bin/larkspan-merge share/larkspan/larkspan share/larkspan/larkspan.debug \
  share/man/man1/larkspan-merge.1; do
  check "installed $file" test -f "$prefix/$file"
done
check "the installed stub and builder can be run" test -x "$prefix/share/larkspan/larkspan" -a -x "$prefix/bin/larkspan-merge"
check "the installed stub is the shipped one" cmp -s "$stub" "$prefix/share/larkspan/larkspan"
if command -v groff >/dev/null; then
  check "the manual page renders and names --extract" \
    bash -c 'groff -man -Tutf8 "$0" 2>/dev/null | grep -q -- "--extract"' "$prefix/share/man/man1/larkspan-merge.1"
fi
expect_eq "the installed builder's version is the build's" \
  "$("$prefix/bin/larkspan-merge" --version)" "$("$merge" --version)"

# Moved elsewhere, the prefix still holds together: the stub is found from
# the builder's own place.
mv "$prefix" "$work/moved"
prefix="$work/moved"
cat >"$work/index.html" <<'HTML'
<html><head><title>ZEL_REPLACE_EBOOKNAME</title></head>
<body><h1>ZEL_REPLACE_EBOOKNAME</h1>REPLACEPRODUCTS</body></html>
HTML
printf 'read me' >"$work/notes.txt"
package="$work/Installed Guide"
if (cd "$work" && "$prefix/bin/larkspan-merge" -o "$package" --title "Installed Guide" \
  --publisher "Quillmark Press" index.html notes.txt >"$work/merge.log" 2>&1); then
  ok "the installed builder merges without --stub"
else
  not_ok "the installed builder merges without --stub: $(cat "$work/merge.log")"
fi
check "the package passes --verify" bash -c '"$0" --verify "$1" >/dev/null' "$prefix/bin/larkspan-merge" "$package"
# Behind the items, the seal's table: a 16-byte digest for each of the two.
check "the package is the installed stub with the items and their digests behind it" \
  test "$(stat -c %s "$package" 2>/dev/null)" -eq \
  $(($(stat -c %s "$prefix/share/larkspan/larkspan") + $(stat -c %s "$work/index.html") + 7 + 2 * 16))

start_display
mkdir -p "$work/run/tmp"
(
  env TMPDIR="$work/run/tmp" XDG_CONFIG_HOME="$work/run/config" GTK_MODULES="$probe" \
    LARKSPAN_PROBE_LOG="$work/run/probe.log" "$package" >"$work/run/out" 2>&1 &
  echo $! >"$work/run/pid"
  wait $!
  echo $? >"$work/run/rc"
) &
loaded() { grep -q '^load-finished ' "$work/run/probe.log" 2>/dev/null; }
if poll 60 loaded; then
  ok "the package shows its index page"
else
  not_ok "the package shows its index page: $(cat "$work/run/out" "$work/run/probe.log" 2>/dev/null | head -5)"
fi
window=""
find_main() { window=$(xdotool search --onlyvisible --name '^Installed Guide$' 2>/dev/null | head -1); [ -n "$window" ]; }
poll 30 find_main
check "its window is captioned with the title" test -n "$window"
[ -n "$window" ] && wmctrl -i -c "$window"
ended() { [ -s "$work/run/rc" ]; }
poll 60 ended
expect_eq "closing the window ends it with 0" "$(cat "$work/run/rc" 2>/dev/null || echo running)" 0
e2e_finish
