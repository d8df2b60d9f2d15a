#!/usr/bin/env bash
# A package of about 3 GiB (an index page and one sparse 3 GiB product) on the
# 32-bit Windows side under Wine: the builder seals it, --verify checks every
# byte, and the stub opens it (work folder and index page written) reading
# only its image, the table and the index page. Then the program's own road
# on the same package (the road driver: the real application object, view and
# platform; Wine renders no page, so the driver submits the form):
# activation writes the 3 GiB work copy, its digest matched, before the
# launch (the product's type has no program: the failure messages follow),
# and extraction saves it where the save dialog is told to. Prints the times;
# needs about 9 GiB of free disk beside $TMPDIR. Usage: bench/large_package.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/e2e/lib.sh"
wine_e2e_setup
e2e_name="large package (Wine)"
driver="$win32_build/larkspan_win32_road_driver.exe"
need_built "$merge" "$stub" "$query_exe" "$driver"
wine_e2e_start
wine_temp_folder
book_files

truncate -s 3G "$work/Big.dat"
now_s() { date +%s.%N; }
start=$(now_s)
merge_package "$work/Big.exe" "Big Shelf" "$work/index.html" "Probe.qqz=$work/Big.dat"
built=$(now_s)
"$merge" --verify "$work/Big.exe" >/dev/null
verify_rc=$?
verified=$(now_s)
expect_eq "the builder's --verify accepts the 3 GiB package" "$verify_rc" 0
rm -f "$work/Big.dat"

wine_start "$work/Big.exe"
folder=$(wait_for_work_folder)
opened=$(now_s)
check "the stub opens it: a work folder" test -n "$folder"
check "the stub opens it: the index page written" test -s "$folder/index.html"
query close "Big Shelf" >/dev/null
wine_finish
expect_eq "closing exits 0" "$rc" 0
printf 'package %s bytes: merge %.1f s, --verify %.1f s, Wine stub to its index page %.1f s\n' \
  "$(stat -c %s "$work/Big.exe")" "$(echo "$built - $start" | bc)" "$(echo "$verified - $built" | bc)" \
  "$(echo "$opened - $verified" | bc)"

# answer CAPTION WORD: the message box answered, once it has come (a copy of
# gigabytes may take longer than one look waits).
answer() {
  local said i
  for i in 1 2 3 4 5 6 7 8 9 10; do
    said=$(query answer "$1" "$2") && { echo "$said"; return 0; }
  done
  return 1
}
package_win=$(windows_path "$work/Big.exe")

# A type without a program: Wine's shell says so in a box of its own
# ("Error"), then the stub gives its failure message. The copy is done when
# the first box comes.
start=$(now_s)
(timeout 900 wine "$driver" package-activate "$package_win" </dev/null >"$work/activate.out" 2>/dev/null) &
runner=$!
answer Error ok >"$work/wine.answer"
copied=$(now_s)
said=$(answer "Big Shelf" ok)
wait "$runner"
rc=$?
fact() { tr -d '\r' <"$work/$1.out" | sed -n "s/^$2=//p"; }
expect_eq "activation: copied, then no program for its type" "$said" \
  "text=Unable to activate your software for .qqz files"
expect_eq "activation: the work copy was whole when exit began" "$(fact activate work-copy)" "$((3 << 30)) bytes"
expect_eq "activation: the window closes, the work folder goes, exit code 0" \
  "$(fact activate after-exit | cut -d, -f1) $rc" "folder gone 0"

mkdir -p "$work/out"
target_win="$(windows_path "$work/out")\\Probe.qqz"
(timeout 900 wine "$driver" package-extract "$package_win" "$target_win" </dev/null >"$work/extract.out" 2>/dev/null) &
runner=$!
query answer "Big Shelf" yes >/dev/null
query save "Select where to save the extracted item" "$target_win" >/dev/null
extract_start=$(now_s)
said=$(answer "Big Shelf" ok)
extracted=$(now_s)
wait "$runner"
rc=$?
expect_eq "extraction: says it is done" "$said" "text=File extracted successfully"
check "extraction: the saved file is the product" cmp -s -n "$((3 << 30))" "$work/out/Probe.qqz" /dev/zero
expect_eq "extraction: 3 GiB saved" "$(stat -c %s "$work/out/Probe.qqz" 2>/dev/null)" "$((3 << 30))"
expect_eq "extraction: the window closes, exit code 0" "$rc" 0
printf 'the road on it: activation, start to the launch %.1f s; extraction, save dialog to done %.1f s\n' \
  "$(echo "$copied - $start" | bc)" "$(echo "$extracted - $extract_start" | bc)"
e2e_finish
