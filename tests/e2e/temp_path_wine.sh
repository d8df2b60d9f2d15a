#!/usr/bin/env bash
# The stub under Wine with a temporary folder whose name the ANSI code page
# cannot express (Cyrillic, Greek and Chinese letters): the work folder goes
# into it, reached by its short name, the pages are written there, and the
# folder is removed at close. Wine makes short names of its own for such
# names (a mangled one such as ___-~RXN).
# Usage: temp_path_wine.sh   (LARKSPAN_HOST_BUILD, LARKSPAN_WIN32_BUILD and
# LARKSPAN_WINEPREFIX point it at other build folders and another prefix)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
wine_e2e_setup
e2e_name="temporary path e2e (Wine)"

[ -x "$merge" ] && [ -f "$stub" ] && [ -f "$query_exe" ] || { echo "build $host_build and $win32_build first"; exit 1; }

work=$(mktemp -d)
odd=
trap 'stop_display; wine_stop_server; [ -n "$odd" ] && rm -rf "$odd"; rm -rf "$work"' EXIT
start_display
wine_prepare_prefix
wine_start_server
query() { wine "$query_exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }

# Wine takes its TEMP from the prefix, not from the environment it is started
# in; the folder goes beside the usual one and the stub is started by a
# command line that sets TMP and TEMP for it.
temp_win=$(wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
temp_dir=$(winepath -u "$temp_win" 2>/dev/null)
temp_dir=${temp_dir%/}
[ -d "$temp_dir" ] || { echo "no Wine temporary directory"; exit 1; }
name="Жλ日-temp-$$"  # no blanks: the command line below quotes nothing
odd="$temp_dir/$name"
mkdir -p "$odd"
odd_win="$temp_win\\$name"

printf '<html><body><h1>ZEL_REPLACE_EBOOKNAME</h1>REPLACEPRODUCTS</body></html>' >"$work/index.html"
printf 'notes' >"$work/notes.txt"
title="Far Letters"
"$merge" -o "$work/Book.exe" --stub "$stub" --title "$title" "$work/index.html" "$work/notes.txt" >/dev/null
book_win=$(winepath -w "$work/Book.exe" 2>/dev/null)

(timeout 90 wine cmd /c "set TMP=$odd_win&& set TEMP=$odd_win&& $book_win" </dev/null >/dev/null 2>&1) &
runner=$!
folder=
for i in $(seq 1 100); do
  folder=$(find "$odd" -maxdepth 1 -type d -name 'Package*' | head -1)
  [ -n "$folder" ] && [ -f "$folder/index.html" ] && break
  folder=
  sleep 0.2
done
check "the work folder is made inside the temporary folder" test -n "$folder"
check "the index page is written there" grep -q "<h1>$title</h1>" "$folder/index.html"
expect_eq "the window comes up" "$(query frame "$title")" "menu=none zoomed=1 visible=1"
query close "$title" >/dev/null
wait "$runner"
expect_eq "closing exits 0" "$?" 0
check "closing removes the work folder" test ! -e "$folder"
check "nothing else is left in the temporary folder" test -z "$(ls -A "$odd")"
check "no work folder lands in the usual temporary folder" test -z "$(find "$temp_dir" -maxdepth 1 -name 'Package*')"

e2e_finish
