#!/usr/bin/env bash
# Larkspan beside the self-extractors, on the same 200 pages and pictures
# (100 MiB): cp -r of the files, a 7-Zip console self-extractor (stored,
# -mx0) and a makeself archive (--nocomp, no checksums), each extracting into
# a fresh folder as a whole process, and LoadPackage of the same files as two
# Larkspan packages of 100 (a package holds at most 100 files), timed in
# process, with and without the payload digest's check. The runs alternate;
# medians and each one's ratio to cp are printed.
# Then the whole Linux stub on a 100 MiB package of 100 files, sealed and
# unsealed: from its start until its composed index page is written (the page
# comes last, after every other file), and the peak resident memory of its UI
# process beside a bare WebKitGTK window's (and on a 400 MiB package, to show
# it does not grow). Then the activation copy of a 256 MiB product against cp
# of the same file, with and without the check. Last, start to the index page
# of a package with a 1 GiB product, sealed and unsealed, on a cold cache with
# the package's device read at 30 MiB/s: a cgroup v1 block-I/O read throttle
# (root only; the line is skipped with the reason otherwise), two runs of each
# in both orders.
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
ninja -C "$build" -j1 load_package_bench larkspan larkspan-merge timed_launch larkspan_gtk_probe bare_webview \
  larkspan_package_forger >/dev/null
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
row "  the same, payload digest checked" larkspan-sealed "(goal <= 1.10)"

# --- the whole stub on a 100 MiB package, and its memory ---------------------
field() { grep -o "$2=[0-9.]*" "$1" | cut -d= -f2; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# stub_package OUT SIZE: a sealed package of 99 random pictures of SIZE bytes
# and the sample index page, and OUT.unsealed, the same without the tag.
stub_package() {
  rm -rf "$work/stubfiles" && mkdir -p "$work/stubfiles"
  local files=() i
  for i in $(seq -w 1 99); do
    head -c "$2" /dev/urandom >"$work/stubfiles/pic$i.jpg"
    files+=("$work/stubfiles/pic$i.jpg")
  done
  "$build/larkspan-merge" -o "$1" --stub "$build/larkspan" \
    --title "Harbour Lights" --publisher "Quillmark Press" --link "https://quillmark.example/" \
    "${files[@]}" "$root/samples/index.html" >/dev/null
  "$build/larkspan_package_forger" "$1" "$1.unsealed" "tag=none"
  chmod +x "$1.unsealed"
}
stub_package "$work/stub-package" 1059000
probe="$build/liblarkspan_gtk_probe.so"
start_display
run_stub() {
  local tmp="$work/stubtmp"
  rm -rf "$tmp" && mkdir -p "$tmp"
  sync
  TMPDIR="$tmp" XDG_CONFIG_HOME="$work/config" GTK_MODULES="$probe" LARKSPAN_PROBE_REPORT_LOAD_FINISHED=1 \
    TIMED_LAUNCH_INDEX_UNDER="$tmp" "$build/timed_launch" 300 "$1"
}
run_bare() {
  GTK_MODULES="$probe" LARKSPAN_PROBE_REPORT_LOAD_FINISHED=1 \
    "$build/timed_launch" 300 "$build/bare_webview" "$root/samples/index.html"
}
run_stub "$work/stub-package" >/dev/null  # warm-up
: >"$work/stub.txt"
: >"$work/stub-unsealed.txt"
: >"$work/bare.txt"
for _ in $(seq 1 5); do
  run_stub "$work/stub-package" >>"$work/stub.txt"
  run_stub "$work/stub-package.unsealed" >>"$work/stub-unsealed.txt"
  run_bare >>"$work/bare.txt"
done
stub_package "$work/stub-package-400" 4236000
: >"$work/stub-400.txt"
for _ in $(seq 1 3); do run_stub "$work/stub-package-400" >>"$work/stub-400.txt"; done
echo "Linux stub, 100 MiB package of 100 files, median of 5 alternating runs"
echo "  start until the composed index page is written, sealed    $(field "$work/stub.txt" index_written_ms | median) ms   ($(field "$work/stub.txt" index_written_ms | list))"
echo "  the same, unsealed                                         $(field "$work/stub-unsealed.txt" index_written_ms | median) ms   ($(field "$work/stub-unsealed.txt" index_written_ms | list))"
echo "  start until the page has loaded, sealed                    $(field "$work/stub.txt" startup_ms | median) ms"
sealed_kib=$(field "$work/stub.txt" ui_hwm_kib | median)
bare_kib=$(field "$work/bare.txt" ui_hwm_kib | median)
echo "  peak resident memory of the UI process, sealed            $(mib "$sealed_kib") MiB"
echo "  the same, unsealed                                         $(mib "$(field "$work/stub-unsealed.txt" ui_hwm_kib | median)") MiB"
echo "  the same, sealed 400 MiB package (3 runs)                  $(mib "$(field "$work/stub-400.txt" ui_hwm_kib | median)") MiB"
echo "  a bare WebKitGTK window's UI process                       $(mib "$bare_kib") MiB"
awk -v s="$sealed_kib" -v b="$bare_kib" \
  'BEGIN { printf "  sealed stub - bare window                                  %+.1f MiB (goal <= 8)\n", (s - b) / 1024 }'
stop_display
rm -rf "$work/stub-package-400" "$work/stub-package-400.unsealed"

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
awk -v a="$sealed" -v c="$cp256" 'BEGIN { printf "  ratio to cp                        %.2f (goal <= 1.25)\n", a / c }'

# --- a 1 GiB product read at 30 MiB/s, cold ----------------------------------
rm -rf "$work/product" "$work/stubfiles"
throttle_skip=""
cgroup=/sys/fs/cgroup/blkio
if [ "$(id -u)" -ne 0 ]; then
  throttle_skip="not root: a block-I/O throttle needs root"
elif [ ! -w "$cgroup" ] || [ ! -e "$cgroup/blkio.throttle.read_bps_device" ]; then
  throttle_skip="no cgroup v1 block-I/O controller at $cgroup"
fi
if [ -n "$throttle_skip" ]; then
  echo "1 GiB product at 30 MiB/s, cold: skipped ($throttle_skip)"
  exit 0
fi
head -c $((1 << 30)) /dev/zero >"$work/big.bin"
"$build/larkspan-merge" -o "$work/big-package" --stub "$build/larkspan" --title "Harbour Lights" \
  "$root/samples/index.html" "Product.bin=$work/big.bin" >/dev/null
rm -f "$work/big.bin"
"$build/larkspan_package_forger" "$work/big-package" "$work/big-package.unsealed" "tag=none"
chmod +x "$work/big-package.unsealed"
# The throttle goes on the whole disk the package's file system lies on.
device=$(stat -c '%d' "$work/big-package")
disk=$(basename "$(readlink -f "/sys/dev/block/$((device >> 8)):$((device & 255))")")
[ -e "/sys/class/block/$disk/partition" ] && disk=$(basename "$(dirname "$(readlink -f "/sys/class/block/$disk")")")
group="$cgroup/larkspan-peers-$$"
mkdir -p "$group"
echo "$(cat "/sys/class/block/$disk/dev") 31457280" >"$group/blkio.throttle.read_bps_device"
trap 'stop_display; rm -rf "$work"; rmdir "$group" 2>/dev/null' EXIT
start_display
cold_stub() {
  local tmp="$work/stubtmp"
  rm -rf "$tmp" && mkdir -p "$tmp"
  sync
  echo 3 >/proc/sys/vm/drop_caches
  (echo "$BASHPID" >"$group/tasks"
   TMPDIR="$tmp" XDG_CONFIG_HOME="$work/config" GTK_MODULES="$probe" LARKSPAN_PROBE_REPORT_LOAD_FINISHED=1 \
     TIMED_LAUNCH_INDEX_UNDER="$tmp" exec "$build/timed_launch" 300 "$1")
}
# Both orders, as the first run of a pair leaves caches of its own behind
# (fonts, the web engine's) that the cache drop does not take: a pair in
# each order, and the mean of each kind.
: >"$work/cold-sealed.txt"
: >"$work/cold-unsealed.txt"
for kind in sealed unsealed unsealed sealed; do
  package="$work/big-package"
  [ "$kind" = unsealed ] && package="$work/big-package.unsealed"
  cold_stub "$package" >>"$work/cold-$kind.txt"
done
stop_display
mean() { awk '{ s += $1 } END { printf "%.1f", s / NR }'; }
cold() { field "$work/cold-$1.txt" "$2" | mean; }
echo "1 GiB product, package read at 30 MiB/s (cgroup blkio throttle on $disk), cold cache,"
echo "mean of 2 runs of each, in both orders (ms)"
echo "  start until the composed index page is written, sealed    $(cold sealed index_written_ms)   ($(field "$work/cold-sealed.txt" index_written_ms | list))"
echo "  the same, unsealed                                         $(cold unsealed index_written_ms)   ($(field "$work/cold-unsealed.txt" index_written_ms | list))"
echo "  start until the page has loaded, sealed                    $(cold sealed startup_ms)   ($(field "$work/cold-sealed.txt" startup_ms | list))"
echo "  the same, unsealed                                         $(cold unsealed startup_ms)   ($(field "$work/cold-unsealed.txt" startup_ms | list))"
awk -v s="$(cold sealed index_written_ms)" -v u="$(cold unsealed index_written_ms)" \
  'BEGIN { printf "  sealed / unsealed, index page written                      %.2f (goal <= 1.10)\n", s / u }'
awk -v s="$(cold sealed startup_ms)" -v u="$(cold unsealed startup_ms)" \
  'BEGIN { printf "  sealed / unsealed, page loaded                             %.2f (goal <= 1.10)\n", s / u }'
