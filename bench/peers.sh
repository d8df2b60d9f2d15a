#!/usr/bin/env bash
# Larkspan beside the self-extractors, on the same 200 pages and pictures
# (100 MiB): cp -r of the files, a 7-Zip console self-extractor (stored,
# -mx0) and a makeself archive (--nocomp, no checksums), each extracting into
# a fresh folder as a whole process, and LoadPackage of the same files as two
# Larkspan packages of 100 (a package holds at most 100 files), timed in
# process, with and without the payload digest's check. The runs alternate;
# medians and each one's ratio to cp are printed.
# Then, for information, the whole Linux stub on a 100 MiB package of 100
# files: from its start until its composed index page is written (the page
# comes last, after every other file), with the peak resident memory of its
# UI process. Last, the activation copy of a 256 MiB product against cp of
# the same file, with and without the check.
#
# Usage: bench/peers.sh [BUILD_DIR] [SCRATCH_FOLDER]
#   BUILD_DIR defaults to build/host (configured and built when needed);
#   SCRATCH_FOLDER (default $TMPDIR or /tmp) needs about 1.5 GiB free.
#   RUNS (default 7) rounds of the alternating runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/host}
scratch=${2:-${TMPDIR:-/tmp}}
runs=${RUNS:-7}

sfx_module=/usr/lib/p7zip/7zCon.sfx
if [ ! -f "$sfx_module" ] || ! command -v 7z >/dev/null || ! command -v makeself >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y p7zip-full makeself >/dev/null
fi

[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
build=$(cd "$build" && pwd)  # GTK_MODULES wants the probe's full path
ninja -C "$build" -j1 load_package_bench larkspan larkspan-merge timed_launch larkspan_gtk_probe >/dev/null
bench="$build/load_package_bench"

source "$root/scripts/display-env"
work=$(mktemp -d "$scratch/larkspan-peers.XXXXXX")
trap 'stop_display; rm -rf "$work"' EXIT

# --- the same files four ways ------------------------------------------------
"$bench" --peers-make "$work"
(cd "$work/files" && 7z a -mx0 -sfx"$sfx_module" "$work/files-7z.sfx" . >/dev/null)
chmod +x "$work/files-7z.sfx"
makeself --nocomp --nomd5 --nocrc --nox11 --quiet "$work/files" "$work/files-makeself.run" "peers" true >/dev/null

now_us() { local t=${EPOCHREALTIME/./}; echo "$t"; }
# timed NAME COMMAND...: runs it as a process of its own into a fresh $work/out
# and appends its milliseconds to $work/NAME.txt.
timed() {
  local name=$1
  shift
  rm -rf "$work/out"
  sync
  local start end
  start=$(now_us)
  "$@" >/dev/null
  end=$(now_us)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) / 1000 }' >>"$work/$name.txt"
}
count_files() { find "$work/out" -type f | wc -l; }

for _ in $(seq 1 "$runs"); do
  timed cp cp -r "$work/files" "$work/out"
  timed 7z "$work/files-7z.sfx" -o"$work/out" -y
  [ "$(count_files)" -eq 200 ] || { echo "peers: the 7-Zip self-extractor did not write 200 files" >&2; exit 1; }
  timed makeself "$work/files-makeself.run" --noexec --quiet --target "$work/out"
  [ "$(count_files)" -eq 200 ] || { echo "peers: the makeself archive did not write 200 files" >&2; exit 1; }
  rm -rf "$work/out"
  sync
  "$bench" --peers-load "$work" "$work/out" >>"$work/larkspan.txt"
  [ "$(count_files)" -eq 200 ] || { echo "peers: LoadPackage did not write 200 files" >&2; exit 1; }
  rm -rf "$work/out"
  sync
  "$bench" --peers-load "$work" "$work/out" sealed >>"$work/larkspan-sealed.txt"
  [ "$(count_files)" -eq 200 ] || { echo "peers: LoadPackage (sealed) did not write 200 files" >&2; exit 1; }
done

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
list() { tr '\n' ' ' | sed 's/ $//'; }
cp_ms=$(median <"$work/cp.txt")
echo "200 pages and pictures, 100 MiB, into a fresh folder: median of $runs alternating runs (ms)"
row() {
  local label=$1 file=$2 goal=$3 ms
  ms=$(median <"$work/$file.txt")
  awk -v l="$label" -v m="$ms" -v c="$cp_ms" -v g="$goal" -v r="$(list <"$work/$file.txt")" \
    'BEGIN { printf "  %-34s %8.1f   ratio to cp %5.2f %s  runs: %s\n", l, m, m / c, g, r }'
}
row "cp -r (process)" cp ""
row "7-Zip console SFX, stored (process)" 7z ""
row "makeself --nocomp (process)" makeself ""
row "Larkspan LoadPackage (in process)" larkspan "(goal <= 1.10)"
row "  the same, payload digest checked" larkspan-sealed ""

# --- the whole stub on a 100 MiB package -------------------------------------
mkdir -p "$work/stubfiles"
stub_files=()
for i in $(seq -w 1 99); do
  head -c 1059000 /dev/urandom >"$work/stubfiles/pic$i.jpg"
  stub_files+=("$work/stubfiles/pic$i.jpg")
done
"$build/larkspan-merge" -o "$work/stub-package" --stub "$build/larkspan" \
  --title "Harbour Lights" --publisher "Quillmark Press" --link "https://quillmark.example/" \
  "${stub_files[@]}" "$root/samples/index.html" >/dev/null
probe="$build/liblarkspan_gtk_probe.so"
start_display
run_stub() {
  local tmp="$work/stubtmp"
  rm -rf "$tmp" && mkdir -p "$tmp"
  sync
  TMPDIR="$tmp" XDG_CONFIG_HOME="$work/config" GTK_MODULES="$probe" LARKSPAN_PROBE_REPORT_LOAD_FINISHED=1 \
    TIMED_LAUNCH_INDEX_UNDER="$tmp" "$build/timed_launch" 300 "$work/stub-package"
}
run_stub >/dev/null  # warm-up
: >"$work/stub.txt"
for _ in $(seq 1 5); do run_stub >>"$work/stub.txt"; done
field() { grep -o "$2=[0-9.]*" "$1" | cut -d= -f2; }
echo "Linux stub, 100 MiB package of 100 files, median of 5 runs (for information)"
echo "  start until the composed index page is written  $(field "$work/stub.txt" index_written_ms | median) ms   ($(field "$work/stub.txt" index_written_ms | list))"
echo "  start until the page has loaded                 $(field "$work/stub.txt" startup_ms | median) ms"
awk -v k="$(field "$work/stub.txt" ui_hwm_kib | median)" \
  'BEGIN { printf "  peak resident memory of the UI process         %.1f MiB\n", k / 1024 }'
stop_display

# --- activation copy of a 256 MiB product ------------------------------------
rm -rf "$work/stubfiles" "$work/stubtmp" "$work/files-7z.sfx" "$work/files-makeself.run"
"$bench" --product-make "$work/product"
: >"$work/cp256.txt"
: >"$work/activate.txt"
: >"$work/activate-sealed.txt"
for _ in $(seq 1 5); do
  timed cp256 cp "$work/product/Product.exe" "$work/out"
  rm -rf "$work/out"
  sync
  "$bench" --product-activate "$work/product" "$work/out" >>"$work/activate.txt"
  rm -rf "$work/out"
  sync
  "$bench" --product-activate "$work/product" "$work/out" sealed >>"$work/activate-sealed.txt"
done
rm -rf "$work/out"
cp256=$(median <"$work/cp256.txt")
act=$(median <"$work/activate.txt")
echo "256 MiB product into a fresh folder, median of 5 alternating runs (ms)"
echo "  cp (process)                       $cp256   ($(list <"$work/cp256.txt"))"
echo "  activation copy (in process)       $act   ($(list <"$work/activate.txt"))"
awk -v a="$act" -v c="$cp256" 'BEGIN { printf "  ratio activation / cp              %.2f (goal <= 1.5)\n", a / c }'
sealed=$(median <"$work/activate-sealed.txt")
echo "  the same, payload digest checked   $sealed   ($(list <"$work/activate-sealed.txt"))"
awk -v a="$sealed" -v c="$cp256" 'BEGIN { printf "  ratio to cp                        %.2f\n", a / c }'
