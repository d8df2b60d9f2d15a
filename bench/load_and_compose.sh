#!/usr/bin/env bash
# Loading a 100 MiB package of 200 pages and pictures against cp of the same
# files, and composing index pages of 1 MiB and 16 MiB. Prints the figures.
# Usage: bench/load_and_compose.sh [BUILD_DIR] [SCRATCH_FOLDER]
#   BUILD_DIR defaults to build/host (configured and built when needed);
#   SCRATCH_FOLDER (default $TMPDIR or /tmp) needs about 400 MiB free.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/host}
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" -j1 load_package_bench >/dev/null
"$build/load_package_bench" ${2:+"$2"}
