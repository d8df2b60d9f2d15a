#!/usr/bin/env bash
# Start-up of the Linux stub: time from process start to the index page's
# load-finished, against a bare WebKitGTK window (bare_webview) loading the
# same composed page in the same run, and the peak resident memory (VmHWM)
# of the UI process and of WebKit's web process. Medians of RUNS runs each,
# alternated, after one warm-up run of each. Prints the figures; the goal is
# the stub within 10 % of the bare window. Both programs are timed the same
# way: the test probe module (GTK_MODULES) reports the first finished load.
# Usage: bench/startup_bench.sh [BUILD_DIR]   (RUNS=7 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/host}
runs=${RUNS:-7}
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
build=$(cd "$build" && pwd)  # GTK_MODULES wants the probe's full path
ninja -C "$build" -j1 larkspan larkspan-merge bare_webview timed_launch larkspan_gtk_probe >/dev/null
probe="$build/liblarkspan_gtk_probe.so"

source "$root/scripts/display-env"
work=$(mktemp -d)
trap 'stop_display; rm -rf "$work"' EXIT
start_display

# The sample package without its terms prompt, so nothing waits for a user.
package="$work/harbour-lights"
"$build/larkspan-merge" -o "$package" --stub "$build/larkspan" \
  --title "Harbour Lights" --publisher "Quillmark Press" --link "https://quillmark.example/" \
  "$root/samples/index.html" "$root/samples/help.html" "$root/samples/guide.html" "$root/samples/logo.gif" \
  "$root/samples/Release Notes.txt" "$root/samples/hello.sh" >/dev/null
settle_ms=1000

# One run of the stub. The first one is killed, so that its work folder is
# left behind and kept as the page for the bare window (ended with SIGTERM,
# the stub removes it).
run_stub() {
  local tmp="$work/tmp"
  rm -rf "$tmp" && mkdir -p "$tmp"
  TMPDIR="$tmp" XDG_CONFIG_HOME="$work/config" GTK_MODULES="$probe" LARKSPAN_PROBE_REPORT_LOAD_FINISHED=1 \
    "$build/timed_launch" "$settle_ms" "$package"
}
run_bare() {
  GTK_MODULES="$probe" LARKSPAN_PROBE_REPORT_LOAD_FINISHED=1 \
    "$build/timed_launch" "$settle_ms" "$build/bare_webview" "$work/page/index.html"
}

TIMED_LAUNCH_KILL=1 run_stub >/dev/null
cp -r "$work"/tmp/Package* "$work/page"
run_bare >/dev/null

: >"$work/stub.txt"
: >"$work/bare.txt"
for _ in $(seq 1 "$runs"); do
  run_stub >>"$work/stub.txt"
  run_bare >>"$work/bare.txt"
done

# field FILE NAME: the values of NAME=... one a line.
field() { grep -o "$2=[0-9.]*" "$1" | cut -d= -f2; }
# The web process's peak: the largest of the child processes named WebKitWebProces(s).
web_hwm() { grep -o 'child=WebKitWebProces[a-z]*:[0-9]*' "$1" | cut -d: -f2; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
list() { tr '\n' ' ' | sed 's/ $//'; }

stub_ms=$(field "$work/stub.txt" startup_ms | median)
bare_ms=$(field "$work/bare.txt" startup_ms | median)
echo "start to load-finished, median of $runs runs (ms):"
echo "  stub          $stub_ms   ($(field "$work/stub.txt" startup_ms | list))"
echo "  bare window   $bare_ms   ($(field "$work/bare.txt" startup_ms | list))"
awk -v s="$stub_ms" -v b="$bare_ms" 'BEGIN { printf "  stub / bare   %.3f (goal: at most 1.10)\n", s / b }'
echo "peak resident memory, median (MiB):"
awk -v k="$(field "$work/stub.txt" ui_hwm_kib | median)" 'BEGIN { printf "  stub UI process          %.1f\n", k / 1024 }'
awk -v k="$(field "$work/bare.txt" ui_hwm_kib | median)" 'BEGIN { printf "  bare UI process          %.1f\n", k / 1024 }'
awk -v k="$(web_hwm "$work/stub.txt" | median)" 'BEGIN { printf "  stub web process         %.1f\n", k / 1024 }'
awk -v k="$(web_hwm "$work/bare.txt" | median)" 'BEGIN { printf "  bare web process         %.1f\n", k / 1024 }'
