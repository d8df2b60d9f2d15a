#!/usr/bin/env bash
# A product's whole road on the real win32 stack under Wine: the program's own
# application object, frame, view and WebBrowser control, started on a test
# package by a driver that then submits the product form from inside (Wine
# renders no page). Activation: the navigation cancelled, the settings
# written, the hidden work copy with the package's date, the launch probe
# started through the shell and tracked, the frame closed, and exit waiting
# for the probe before the work folder goes. A product that starts a helper
# that lies outside the work folder and ends at once: exit does not wait for
# the helper, and the work folder goes. Extraction: the confirmation and
# the save dialog answered from outside, the file byte for byte with the
# package's date and not hidden, the success message. Over the user's files:
# a hidden one stays hidden, a read-only one stays as it was, and a file of
# the user's named like a temporary one is never touched.
# Usage: road_wine.sh   (LARKSPAN_WIN32_BUILD and LARKSPAN_WINEPREFIX point it
# at another build folder and another prefix)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
wine_e2e_setup
e2e_name="road e2e (Wine)"

driver="$win32_build/larkspan_win32_road_driver.exe"
probe="$win32_build/larkspan_launch_probe.exe"
need_built "$driver" "$query_exe" "$probe"
wine_e2e_start
wine_temp_folder

title="Road Book"
key="HKCU\\software\\Fernhollow\\$title\\LU"
# The settings a run starts from, the opposite of what it should leave.
seed_settings() {
  forget_settings "$title"
  wine reg add "$key" /v ExitOnSel /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1
  wine reg add "$key" /v LastUsed /t REG_SZ /d Other /f </dev/null >/dev/null 2>&1
}

mkdir "$work/package" "$work/out"
package_folder=$(windows_path "$work/package")
package="$work/package/Road Book.exe"
check "the test folders have Windows paths" test -n "$package_folder"

# start MODE [TARGET]: the driver in the background. finish waits for it: rc
# is its exit code, said what it reported.
start() {
  local mode=$1; shift
  (timeout 300 wine "$driver" "$mode" "$package_folder" "$title" "$@" </dev/null >"$work/$mode.out" 2>/dev/null) &
  runner=$!
  run_mode=$mode
}
finish() {
  wait "$runner"
  rc=$?
  said=$(tr -d '\r' <"$work/$run_mode.out")
}
fact() { sed -n "s/^$1=//p" <<<"$said"; }

# --- activation, the window to close once the product runs -----------------
seed_settings 0
start activate
finish
expect_eq "activation: the program started" "$(fact started)" yes
expect_eq "activation: the form's navigation reached the view once and was cancelled, and went no further" \
  "$(fact sentinel)" "1 seen, cancelled, went on: none"
expect_eq "activation: settings remember the exit box and the product" \
  "$(setting "$title" ExitOnSel) $(setting "$title" LastUsed)" "0x1 Probe"
expect_eq "activation: the work copy is hidden, dated as the package and byte for byte the product" \
  "$(fact work-copy)" "hidden, package's date, same bytes"
expect_eq "activation: the product was started through the shell, without arguments" "$(fact probe)" "started, args 0"
expect_eq "activation: the product is tracked" "$(fact tracked)" 1
expect_eq "activation: the frame closed and the loop ended on its own" \
  "$(fact exit-processing), $(fact loop)" "after the frame closed, ended"
expect_eq "activation: exit waits while the product runs, the work folder stays" "$(fact while-probe-runs)" \
  "folder present, probe running, exit waiting"
expect_eq "activation: once the product has ended the work folder goes" "$(fact after-exit)" \
  "folder gone, cleanup done"
expect_eq "activation: exit processing ran once, exit code 0" "$(fact exit-processing-runs) $(fact exit-code) $rc" \
  "1 0 0"
expect_eq "activation: no work folder left" "$(wine_work_folders)" ""

# --- a product that leaves a helper behind ------------------------------------
seed_settings 0
start helper
finish
expect_eq "helper: the program started" "$(fact started)" yes
# Removed by exit itself or by the cleanup thread, as the product's end was
# seen before exit or after.
expect_eq "helper: the work folder goes though the helper from outside it still runs" \
  "$(fact after-exit | cut -d, -f1), $(fact helper-after-exit)" "folder gone, helper running"
expect_eq "helper: exit processing ran once, exit code 0" "$(fact exit-processing-runs) $(fact exit-code) $rc" \
  "1 0 0"
expect_eq "helper: no work folder left" "$(wine_work_folders)" ""

# --- extraction, answered from outside ---------------------------------------
seed_settings 1
out=$(windows_path "$work/out")
start extract "$out\\Probe.exe"
expect_eq "extraction: asks first, captioned with the title" "$(query answer "$title" yes)" \
  "text=This will extract Probe from the
 package as a separate file

Proceed?"
expect_eq "extraction: the save dialog, owned by the main window, offers the product's name and type" \
  "$(query save "Select where to save the extracted item" "$out\\Probe.exe")" "owner=$title
name=Probe.exe
type=EXE Files (*.exe)"
expect_eq "extraction: says it is done" "$(query answer "$title" ok)" "text=File extracted successfully"
finish
expect_eq "extraction: the form's navigation was cancelled and went no further than a later one" \
  "$(fact sentinel), $(fact barrier)" "1 seen, cancelled, went on: none, ended"
check "extraction: the file is the product byte for byte" cmp -s "$work/out/Probe.exe" "$probe"
expect_eq "extraction: the file carries the package's date" "$(stat -c %Y "$work/out/Probe.exe" 2>/dev/null)" \
  "$(stat -c %Y "$package")"
expect_eq "extraction: the file is not hidden and created on the package's date too" "$(fact target)" \
  "not hidden, package's date"
expect_eq "extraction: nothing else in the chosen folder" "$(ls -A "$work/out")" "Probe.exe"
expect_eq "extraction: no work copy, nothing launched" "$(fact work-copy) $(fact tracked)" "none 0"
expect_eq "extraction: settings remember no exit box and the product" \
  "$(setting "$title" ExitOnSel) $(setting "$title" LastUsed)" "0x0 Probe"
expect_eq "extraction: the window closed, exit processing ran once, the work folder went" \
  "$(fact loop), $(fact exit-processing-runs), $(fact after-exit), $rc" "ended, 1, folder gone, 0"
expect_eq "extraction: no work folder left" "$(wine_work_folders)" ""

# --- extraction over the user's files ----------------------------------------
# A hidden file of the user's is replaced and stays hidden; a file of the
# user's named like a temporary one is left alone; a read-only file stays as
# it was, and the failure is said.
mkdir "$work/over"
over=$(windows_path "$work/over")
printf 'the user'"'"'s own' >"$work/over/Probe.exe.partial"
# extract_over ATTRIBUTE: Probe.exe made anew with the attribute (+h, +r),
# then extracted over, the overwrite question answered yes; sets $done_box.
extract_over() {
  rm -f "$work/over/Probe.exe"
  printf 'the old program' >"$work/over/Probe.exe"
  wine attrib "$1" "$over\\Probe.exe" </dev/null >/dev/null 2>&1
  seed_settings 1
  start extract "$over\\Probe.exe"
  query answer "$title" yes >/dev/null
  query save "Select where to save the extracted item" "$over\\Probe.exe" >/dev/null
  query replace "Select where to save the extracted item" yes >/dev/null
  done_box=$(query answer "$title" ok)
  finish
}
extract_over +h
expect_eq "over a hidden file: says it is done" "$done_box" "text=File extracted successfully"
check "over a hidden file: the file is the product byte for byte" cmp -s "$work/over/Probe.exe" "$probe"
expect_eq "over a hidden file: it stays hidden, with the package's date" "$(fact target)" "hidden, package's date"
expect_eq "over a hidden file: the user's .partial file is left as it was" \
  "$(cat "$work/over/Probe.exe.partial")" "the user's own"
expect_eq "over a hidden file: nothing else in the folder" "$(ls -A "$work/over" | tr '\n' ' ')" \
  "Probe.exe Probe.exe.partial "
expect_eq "over a hidden file: no work folder left" "$(wine_work_folders)" ""

extract_over +r
expect_eq "over a read-only file: the failure is said" "$done_box" \
  "text=Failed to write extracted file (is your hard disk full?)"
expect_eq "over a read-only file: the old file stays" "$(cat "$work/over/Probe.exe")" "the old program"
expect_eq "over a read-only file: nothing else in the folder" "$(ls -A "$work/over" | tr '\n' ' ')" \
  "Probe.exe Probe.exe.partial "
expect_eq "over a read-only file: no work folder left" "$(wine_work_folders)" ""
wine attrib -r "$over\\Probe.exe" </dev/null >/dev/null 2>&1

e2e_finish
