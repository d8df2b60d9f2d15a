#!/usr/bin/env bash
# The win32 backend's dialogs under Wine, answered for real: the product save
# dialog (owner, default name, file type, a typed path, a bare name, an
# existing file, Cancel) and a message box owned by the main window. A small
# driver on the real backend shows each dialog; the window query helper finds
# it by its title and answers it.
# Usage: dialogs_wine.sh   (LARKSPAN_WIN32_BUILD and LARKSPAN_WINEPREFIX point
# it at another build folder and another prefix)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
wine_e2e_setup
e2e_name="dialogs e2e (Wine)"

driver="$win32_build/larkspan_win32_dialog_driver.exe"
need_built "$driver" "$query_exe"
wine_e2e_start

title="Select where to save the extracted item"

# start MODE: runs the driver in the background, in the work folder (where the
# save dialog opens). finish waits for it: rc is its exit code, said what it printed.
start() {
  (cd "$work" && timeout 120 wine "$driver" "$1" </dev/null >"$work/driver.out" 2>/dev/null) &
  runner=$!
}
finish() {
  wait "$runner"
  rc=$?
  said=$(tr -d '\r' <"$work/driver.out")
}

folder=$(windows_path "$work")
check "the work folder has a Windows path" test -n "$folder"
mkdir "$work/out"
out=$(windows_path "$work/out")

# --- what the dialog shows ---------------------------------------------------
start save
expect_eq "save dialog: owned by the main window, default name and file type" "$(query cancel "$title")" \
  "owner=Dialog Driver
name=Manual.pdf
type=PDF Files (*.pdf)"
finish
expect_eq "Cancel: no path" "$said" "cancel"
expect_eq "Cancel: not a failure" "$rc" 0

start save-view
expect_eq "asked for by the view: still owned by the main window" "$(query cancel "$title" | head -1)" \
  "owner=Dialog Driver"
finish
expect_eq "asked for by the view: Cancel" "$said" "cancel"

# --- typed names: TYPED|EXPECTED PATH ---------------------------------------
# The dialog opens in the folder chosen last (the first case's), so a bare
# name lands there.
while IFS='|' read -r typed expected; do
  start save
  query save "$title" "$typed" >/dev/null
  finish
  expect_eq "typed '$typed'" "$said" "ok $expected"
  expect_eq "typed '$typed': exit code" "$rc" 0
done <<CASES
$out\\Chosen.pdf|$out\\Chosen.pdf
$out\\Chosen|$out\\Chosen.pdf
Report|$out\\Report.pdf
$out\\Chosen.txt|$out\\Chosen.txt
CASES
check "the dialog writes no file itself" test -z "$(ls "$work/out")"

# --- an existing file: the dialog asks before it is replaced -----------------
printf 'old' >"$work/out/Existing.pdf"
start save
query save "$title" "$out\\Existing.pdf" >/dev/null
prompt=$(query replace "$title" no)
check "existing file: asked whether to replace it" grep -qi 'exists' <<<"$prompt"
# No keeps the dialog open for another name.
query save "$title" "$out\\Existing.pdf" >/dev/null
query replace "$title" yes >/dev/null
finish
expect_eq "existing file: Yes chooses it" "$said" "ok $out\\Existing.pdf"
expect_eq "existing file: left as it was by the dialog" "$(cat "$work/out/Existing.pdf")" "old"

# --- a message box through the framework ------------------------------------
start box
expect_eq "message box owned by the main window" "$(query owner "Dialog Driver")" "owner=Dialog Driver"
expect_eq "message box text" "$(query answer "Dialog Driver" ok)" "text=A message for the main window"
finish
expect_eq "message box answered OK" "$said" "answer 1"

e2e_finish
