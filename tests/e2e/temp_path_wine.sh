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

need_built "$merge" "$stub" "$query_exe"
wine_e2e_start

# Wine takes its TEMP from the prefix, not from the environment it is started
# in; the folder goes beside the usual one and the stub is started by a
# command line that sets TMP and TEMP for it.
wine_temp_folder
name="Жλ日-temp-$$"  # no blanks: the command line below quotes nothing
odd="$temp_dir/$name"
e2e_leftovers+=("$odd")
mkdir -p "$odd"
odd_win="$temp_win\\$name"

title="Far Letters"
small_package "$work/Book.exe" "$title"
book_win=$(windows_path "$work/Book.exe")

wine_start cmd /c "set TMP=$odd_win&& set TEMP=$odd_win&& $book_win"
folder=$(wait_for_work_folder "$odd")
check "the work folder is made inside the temporary folder" test -n "$folder"
check "the index page is written there" grep -q "<h1>$title</h1>" "$folder/index.html"
expect_eq "the window comes up" "$(query frame "$title")" "menu=none zoomed=1 visible=1"
query close "$title" >/dev/null
wine_finish
expect_eq "closing exits 0" "$rc" 0
check "closing removes the work folder" test ! -e "$folder"
check "nothing else is left in the temporary folder" test -z "$(ls -A "$odd")"
check "no work folder lands in the usual temporary folder" test -z "$(find "$temp_dir" -maxdepth 1 -name 'Package*')"

e2e_finish
