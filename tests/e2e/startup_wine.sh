#!/usr/bin/env bash
# The real larkspan.exe under Wine, from start to close: the branding check,
# the terms prompt and its setting, a package without an index page, a sealed
# package damaged after it was built, a good package's window and work
# folder, and a run ended outright (its folder is removed by the next run, a
# folder without a lock file is not). Wine renders no page, so nothing here
# waits for one; the window is looked at with xdotool and with a small Win32
# helper (menu, show state, message-box texts and buttons).
# Usage: startup_wine.sh   (LARKSPAN_HOST_BUILD, LARKSPAN_WIN32_BUILD and
# LARKSPAN_WINEPREFIX point it at other build folders and another prefix)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
wine_e2e_setup
e2e_name="startup e2e (Wine)"

forger="$host_build/larkspan_package_forger"
need_built "$merge" "$stub" "$query_exe" "$forger"
wine_e2e_start
wine_temp_folder
book_files

# --- a checksummed byte changed: the branding check stops the program --------
branding_marker='dbaxr[ut095noosernf34985y9237yrjnlms84thzcne9hwjoelkm8u59843'
merge_package "$work/Corrupt.exe" "Harbour Lights" "$work/index.html"
at=$(offsets_of "$branding_marker" "$work/Corrupt.exe" | head -1)
poke_byte "$work/Corrupt.exe" $((at + 100)) 0x58
wine_start "$work/Corrupt.exe"
expect_eq "branding failure message, captioned Ebook" "$(query answer Ebook ok)" \
  "text=Branding check failure (software corrupted)"
wine_finish
expect_eq "branding failure exits 1" "$rc" 1
expect_eq "branding failure leaves no work folder" "$(wine_work_folders)" ""

# --- terms of use: No ends the program, Yes is remembered -------------------
terms_title="Terms Book $$"
forget_settings "$terms_title"
merge_package "$work/Terms.exe" "$terms_title" --terms "$work/index.html" "$work/notes.txt"

wine_start "$work/Terms.exe"
expect_eq "the window is up, maximised and without menu while the terms are asked" \
  "$(query frame "$terms_title")" "menu=none zoomed=1 visible=1"
answer=$(query answer "$terms_title" no)
check "terms prompt captioned with the title" test -n "$answer"
check "terms prompt shows the disclaimer and question" \
  grep -q '^text=The terms of using this software include your agreement' <<<"$answer"
wine_finish
expect_eq "declining the terms exits 1" "$rc" 1
expect_eq "declining writes no Terms value" "$(setting "$terms_title" Terms)" ""
expect_eq "declining leaves no work folder" "$(wine_work_folders)" ""

wine_start "$work/Terms.exe"
check "terms asked again after No" test -n "$(query answer "$terms_title" yes)"
folder=$(wait_for_work_folder)
check "accepting goes on to the work folder" test -n "$folder"
expect_eq "accepting writes Terms=1" "$(setting "$terms_title" Terms)" 0x1
query close "$terms_title" >/dev/null
wine_finish
expect_eq "closing after accepting exits 0" "$rc" 0

wine_start "$work/Terms.exe"
folder=$(wait_for_work_folder)
check "accepted terms: the package opens without asking" test -n "$folder"
check "accepted terms: no prompt" query nobox "$terms_title"
query close "$terms_title" >/dev/null
wine_finish
expect_eq "closing exits 0" "$rc" 0

# --- a package without an index page ----------------------------------------
# The builder refuses it: forged from a good package by renaming its index page.
merge_package "$work/Shelf.exe" "Empty Shelf" "$work/index.html" "$work/help.html" "$work/notes.txt"
"$forger" "$work/Shelf.exe" "$work/NoIndex.exe" 'name[0]=start.html'
wine_start "$work/NoIndex.exe"
expect_eq "no index page: message captioned with the title" "$(query answer "Empty Shelf" ok)" \
  "text=No HTML file in ebook"
wine_finish
expect_eq "no index page: exits 0 after the failed start" "$rc" 0
expect_eq "no index page: no work folder left" "$(wine_work_folders)" ""

# --- a sealed package damaged after it was built: refused, nothing written ----
merge_package "$work/Damaged.exe" "Damaged Shelf" "$work/index.html" "$work/photo.jpg"
# The index page comes first behind the stub: its "<" becomes "=".
poke_byte "$work/Damaged.exe" "$(stat -c %s "$stub")" 0x3d
wine_start "$work/Damaged.exe"
expect_eq "damaged payload: message captioned with the title" "$(query answer "Damaged Shelf" ok)" \
  "text=Damaged package: entry 0 (\"index.html\") does not match its digest"
wine_finish
expect_eq "damaged payload: exits 0 after the failed start" "$rc" 0
expect_eq "damaged payload: no work folder left" "$(wine_work_folders)" ""

# --- a good package: the window, the work folder, close ---------------------
title="Harbour Lights"
# The form preselects the last product used under this title: start afresh.
forget_settings "$title"
merge_package "$work/Book.exe" "$title" "$work/index.html" "$work/help.html" "$work/guide.html" \
  "$work/photo.jpg" "Read Me.txt=$work/notes.txt"
wine_start "$work/Book.exe"
folder=$(wait_for_work_folder)
check "work folder created in the temporary directory" test -n "$folder"
check "work folder named Package and the time" grep -qE '/Package[0-9]+x*$' <<<"$folder"
expect_eq "main window: no menu, maximised, visible" "$(query frame "$title")" "menu=none zoomed=1 visible=1"
window=$(timeout 20 xdotool search --sync --onlyvisible --name "^${title}\$" 2>/dev/null | head -1)
expect_eq "main window captioned with the title" "$(xdotool getwindowname "$window" 2>/dev/null)" "$title"
expect_eq "pages and pictures written, products not; the run's lock file" \
  "$(cd "$folder" && ls | LC_ALL=C sort | tr '\n' '|')" "Larkspan.lock - held while the run that made this folder, or any product it launched, still lives|guide.html|help.html|index.html|photo.jpg|"
check "picture written byte for byte" cmp -s "$folder/photo.jpg" "$work/photo.jpg"
index=$(cat "$folder/index.html" 2>/dev/null)
check "index page: publisher name filled in" grep -q '<title>Quillmark Press</title>' <<<"$index"
check "index page: title filled in" grep -q '<h1>Harbour Lights</h1>' <<<"$index"
check "index page: publisher link filled in" grep -q 'href="https://quillmark.example/books"' <<<"$index"
check "index page: product form in place of the tag" grep -q \
  'action="http://larkspan.invalid/activate".*<OPTION selected>guide</OPTION><OPTION>Read Me</OPTION>' <<<"$index"
check "index page: help button for the help page" grep -q "window.open('help.html'" <<<"$index"
query close "$title" >/dev/null
wine_finish
expect_eq "closing the window exits 0" "$rc" 0
check "closing removes the work folder" test ! -e "$folder"

# Started minimised, the window still comes up maximised.
(cd "$work" && timeout 90 wine start /wait /min Book.exe </dev/null >/dev/null 2>&1) &
runner=$!
expect_eq "started minimised: shown maximised" "$(query frame "$title")" "menu=none zoomed=1 visible=1"
query close "$title" >/dev/null
wine_finish
expect_eq "started minimised: work folder removed" "$(wine_work_folders)" ""

# --- ended outright: the next run removes the folder left behind -------------
wine_start "$work/Book.exe"
folder=$(wait_for_work_folder)
check "ended outright: the run's work folder" test -n "$folder"
wine taskkill /F /IM Book.exe </dev/null >/dev/null 2>&1
wine_finish
expect_eq "ended outright: the folder is left behind" "$(wine_work_folders)" "$folder"
touch "$folder/left-behind"
foreign="$temp_dir/Package1000000000"
mkdir -p "$foreign"
echo kept >"$foreign/index.html"
check "ended outright: the folder left behind has sat still long enough" poll 60 older_than 11 "$folder"
wine_start "$work/Book.exe"
# The next run's folder: another than the one left behind.
next_folder() {
  local f
  for f in $(wine_work_folders); do
    [ "$f" != "$foreign" ] && [ -f "$f/index.html" ] && [ ! -e "$f/left-behind" ] && { echo "$f"; return 0; }
  done
  return 1
}
for i in $(seq 1 150); do next=$(next_folder) && break; sleep 0.2; done
check "ended outright: the next run starts" test -n "${next:-}"
check "ended outright: the folder left behind is removed" test ! -e "$folder/left-behind"
check "ended outright: a folder without a lock file stays" test -f "$foreign/index.html"
query close "$title" >/dev/null
wine_finish
expect_eq "ended outright: the next run exits 0" "$rc" 0
expect_eq "ended outright: only the folder without a lock file is left" "$(wine_work_folders)" "$foreign"
rm -rf "$foreign"

# --- ended outright while a program runs from the folder ----------------------
# What a launched product would be: the launch probe, copied into the folder
# and started from there once the run has been ended. A later run leaves the
# folder while the program runs, and removes it once it has ended. A file
# named Larkspan.lock there (a product of that name) changes nothing.
probe="$win32_build/larkspan_launch_probe.exe"
wine_start "$work/Book.exe"
folder=$(wait_for_work_folder)
check "running product: the run's work folder" test -n "$folder"
wine taskkill /F /IM Book.exe </dev/null >/dev/null 2>&1
wine_finish
cp "$probe" "$folder/Reader.exe"
echo "a product" >"$folder/Larkspan.lock"
touch "$folder/left-behind"
(timeout 300 wine "$folder/Reader.exe" </dev/null >/dev/null 2>&1) &
reader=$!
check "running product: it runs from the folder" poll 60 test -f "$folder/Reader.exe.started"
check "running product: the folder has sat still long enough" poll 60 older_than 11 "$folder"
wine_start "$work/Book.exe"
for i in $(seq 1 150); do next=$(next_folder) && break; sleep 0.2; done
check "running product: the next run starts" test -n "${next:-}"
check "running product: the folder it runs from stays" test -f "$folder/index.html"
check "running product: and so does the file named Larkspan.lock" test -f "$folder/Larkspan.lock"
query close "$title" >/dev/null
wine_finish
echo 0 >"$folder/Reader.exe.release"
wait "$reader"
check "running product: the folder has sat still long enough, once more" poll 60 older_than 11 "$folder"
wine_start "$work/Book.exe"
for i in $(seq 1 150); do next=$(next_folder) && break; sleep 0.2; done
check "running product: a later run starts" test -n "${next:-}"
check "running product: once the program has ended, the folder goes" test ! -e "$folder"
query close "$title" >/dev/null
wine_finish
expect_eq "running product: nothing is left" "$(wine_work_folders)" ""

e2e_finish
