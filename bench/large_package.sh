#!/usr/bin/env bash
# A package of about 3 GiB (an index page and one sparse 3 GiB product) on the
# 32-bit Windows stub under Wine: the builder seals it, --verify checks every
# byte, and the stub opens it (work folder and index page written) reading
# only its image, the table and the index page. Prints the times; needs about
# 3 GiB of free disk beside $TMPDIR. Usage: bench/large_package.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/e2e/lib.sh"
wine_e2e_setup
e2e_name="large package (Wine)"
need_built "$merge" "$stub" "$query_exe"
wine_e2e_start
wine_temp_folder
book_files

truncate -s 3G "$work/Big.dat"
start=$(date +%s.%N)
merge_package "$work/Big.exe" "Big Shelf" "$work/index.html" "$work/Big.dat"
built=$(date +%s.%N)
"$merge" --verify "$work/Big.exe" >/dev/null
verify_rc=$?
verified=$(date +%s.%N)
expect_eq "the builder's --verify accepts the 3 GiB package" "$verify_rc" 0
rm -f "$work/Big.dat"

wine_start "$work/Big.exe"
folder=$(wait_for_work_folder)
opened=$(date +%s.%N)
check "the stub opens it: a work folder" test -n "$folder"
check "the stub opens it: the index page written" test -s "$folder/index.html"
query close "Big Shelf" >/dev/null
wine_finish
expect_eq "closing exits 0" "$rc" 0
printf 'package %s bytes: merge %.1f s, --verify %.1f s, Wine stub to its index page %.1f s\n' \
  "$(stat -c %s "$work/Big.exe")" "$(echo "$built - $start" | bc)" "$(echo "$verified - $built" | bc)" \
  "$(echo "$opened - $verified" | bc)"
e2e_finish
