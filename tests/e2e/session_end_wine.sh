#!/usr/bin/env bash
# The user logs off while the program runs, under Wine. Windows asks the main
# window whether the session may end, tells it that it ends, and tears the
# process down as soon as the window has answered: the exit processing must
# have run by then. The program's own application object with a product
# running (the road driver): the session's end waits for nothing, and leaves
# the work folder the product runs from to a later run. The real larkspan.exe on a merged package:
# the messages sent by the window query helper (the window stays afterwards,
# as nothing tears Wine's process down; closing it later ends the run
# normally), an end called off, and Wine's own end of the session.
# Usage: session_end_wine.sh   (LARKSPAN_HOST_BUILD, LARKSPAN_WIN32_BUILD and
# LARKSPAN_WINEPREFIX point it at other build folders and another prefix)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
wine_e2e_setup
e2e_name="session end e2e (Wine)"

driver="$win32_build/larkspan_win32_road_driver.exe"
need_built "$merge" "$stub" "$driver" "$query_exe"
wine_e2e_start
wine_temp_folder

# --- the program's own application object, a product running ----------------
mkdir "$work/package"
wine_start "$driver" session-end "$(windows_path "$work/package")" "Road Book"
wine_finish
said=$(tr -d '\r' <"$work/run.out")
fact() { sed -n "s/^$1=//p" <<<"$said"; }
expect_eq "with a product: it started and runs" "$(fact probe) $(fact tracked)" "started, args 0 1"
expect_eq "with a product: the session may end" "$(fact query-end-session)" 1
expect_eq "with a product: exit processing runs before the window answers" "$(fact exit-processing)" \
  "with the frame open"
expect_eq "with a product: the end waits for nothing and leaves the folder the product runs from" \
  "$(fact after-end-session)" "folder present, probe running, exit ended"
expect_eq "with a product: closing afterwards runs no exit processing again" \
  "$(fact loop), $(fact exit-processing-runs), $(fact exit-code), $rc" "ended, 1, 0, 0"
left=$(wine_work_folders)
check "with a product: the folder it ran from is left for a later run" test -f "$left/Probe.exe"
rm -rf "$left"

# --- the real stub -----------------------------------------------------------
title="Session Book"
small_package "$work/Book.exe" "$title"
check "package merged" test -f "$work/Book.exe"

wine_start "$work/Book.exe"
folder=$(wait_for_work_folder)
check "the package is open" test -n "$folder"
expect_eq "the session ends: allowed, then answered" "$(query send-endsession "$title" ending)" "query=1
answered"
check "the session ends: the work folder is gone by the time the window answers" test ! -e "$folder"
expect_eq "the session ends: the window is still there until the system ends the process" \
  "$(query frame "$title")" "menu=none zoomed=1 visible=1"
query close "$title" >/dev/null
wine_finish
expect_eq "closed afterwards: exits 0" "$rc" 0
expect_eq "closed afterwards: no work folder" "$(wine_work_folders)" ""

wine_start "$work/Book.exe"
folder=$(wait_for_work_folder)
check "the package is open again" test -n "$folder"
expect_eq "the end called off: answered" "$(query send-endsession "$title" called-off)" "query=1
answered"
check "the end called off: the work folder stays" test -f "$folder/index.html"
query close "$title" >/dev/null
wine_finish
expect_eq "the end called off, closed later: exits 0" "$rc" 0
check "the end called off, closed later: the work folder goes then" test ! -e "$folder"

# Wine's own logoff: the same messages to every window, then the process goes.
wine_start "$work/Book.exe"
folder=$(wait_for_work_folder)
check "the package is open for Wine's end of the session" test -n "$folder"
# Wine waits a limited time for a window's answer to the end of the session:
# the window's thread must be in its loop first.
check "the window takes messages" query idle "$title"
wineboot --end-session </dev/null >/dev/null 2>&1
wine_finish
check "Wine's end of the session: the process has ended" test "$rc" -ne 124
expect_eq "Wine's end of the session: no work folder left" "$(wine_work_folders)" ""

e2e_finish
