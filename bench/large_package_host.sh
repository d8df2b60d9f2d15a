#!/usr/bin/env bash
# A package of about 3 GiB (an index page and one 3 GiB product, zeros) on the
# Linux stub: it opens (work folder and index page), activates the product
# (the work copy whole, its digest matched on the way in) and extracts it to a
# file the user names. The package's page chooses the product and submits the
# form by itself; the probe module answers the dialogs. Prints the times;
# needs about 9 GiB of free disk beside $TMPDIR. The product's type has no
# program on purpose: activation ends with the stub's "no program" message,
# once the copy is in place.
# Usage: bench/large_package_host.sh   (LARKSPAN_BUILD_DIR: another host build)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/e2e/lib.sh"
e2e_name="large package (Linux)"
host_e2e_setup
need_tools wmctrl xdotool xprop
host_e2e_start --physical

size=$((3 << 30))
mkdir -p "$work/src" "$work/home" "$work/config" "$work/runtime" "$work/out"
chmod 700 "$work/runtime"
truncate -s "$size" "$work/src/Big.qqz"
# page MODE: the index page; "extract" ticks the extract box before it submits.
page() {
  local tick=""
  [ "$1" = extract ] && tick="form.extract.checked = true;"
  cat <<PAGE
<html><body>REPLACEPRODUCTS<script>
window.addEventListener('load', function () {
  var form = document.forms.appsel;
  $tick
  form.submit();
});
</script></body></html>
PAGE
}
title="Big Shelf"

now() { date +%s.%N; }
seconds() { echo "$2 - $1" | bc; }

# run MODE: the stub on the package of that mode, from $work/MODE with a
# private TMPDIR; returns once it is started.
run() {
  local dir="$work/$1"
  mkdir -p "$dir/tmp"
  (
    cd "$dir" || exit
    env HOME="$work/home" TMPDIR="$dir/tmp" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
      DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" GSETTINGS_BACKEND=memory GIO_USE_VFS=local NO_AT_BRIDGE=1 \
      GTK_MODULES="$probe" LARKSPAN_PROBE_LOG="$dir/probe.log" LARKSPAN_PROBE_SAVE="$work/out/Big.qqz" \
      LARKSPAN_PROBE_ANSWER="yes ok" timeout 900 "$work/$1.package" >"$dir/out" 2>&1 &
    echo $! >"$dir/pid"
    wait $!
    echo $? >"$dir/rc"
  ) &
}
index_written() { compgen -G "$work/$1/tmp/Package*/index.html" >/dev/null; }
work_copy_whole() {
  local copy
  copy=$(compgen -G "$work/$1/tmp/Package*/Big.qqz") && [ "$(stat -c %s "$copy")" -eq "$size" ]
}
# close MODE: the window closed; prints the exit code once the stub has ended.
close() {
  local window
  window=$(poll 60 main_window "$title") && wmctrl -i -c "$window"
  poll 120 test -s "$work/$1/rc" && cat "$work/$1/rc" || echo running
}

for mode in activate extract; do
  page "$mode" >"$work/src/index.html"
  option=()
  [ "$mode" = extract ] && option=(--extract-option)
  merge_start=$(now)
  "$merge" -o "$work/$mode.package" --stub "$stub" --title "$title" "${option[@]}" \
    "$work/src/index.html" "$work/src/Big.qqz" >/dev/null
  built=$(now)
  check "$mode: the builder seals the 3 GiB package" test -s "$work/$mode.package"

  start=$(now)
  run "$mode"
  check "$mode: the stub opens it, its index page written" poll 120 index_written "$mode"
  opened=$(now)
  log="$work/$mode/probe.log"
  if [ "$mode" = activate ]; then
    check "activate: the work copy is whole" poll 600 work_copy_whole activate
    done_at=$(now)
    check "activate: copied, then no program for its type" \
      poll 60 has_line "$log" '^dialog .* text=Unable to activate your software for \.qqz files$'
    check "activate: the work copy is the product" cmp -s "$(compgen -G "$work/activate/tmp/Package*/Big.qqz")" \
      "$work/src/Big.qqz"
  else
    check "extract: says it is done" poll 600 has_line "$log" '^dialog .* text=File extracted successfully$'
    done_at=$(now)
    check "extract: the saved file is the product" cmp -s "$work/out/Big.qqz" "$work/src/Big.qqz"
    rm -f "$work/out/Big.qqz"
  fi
  expect_eq "$mode: the window closes and the stub exits with 0" "$(close "$mode")" 0
  expect_eq "$mode: no work folder left" "$(ls -A "$work/$mode/tmp")" ""
  printf '%s: package %s bytes: merge %.1f s, start to index page %.1f s, start to the product %s %.1f s\n' \
    "$mode" "$(stat -c %s "$work/$mode.package")" "$(seconds "$merge_start" "$built")" "$(seconds "$start" "$opened")" \
    "$([ "$mode" = activate ] && echo "copied whole" || echo saved)" "$(seconds "$start" "$done_at")"
  rm -f "$work/$mode.package"
done
e2e_finish
