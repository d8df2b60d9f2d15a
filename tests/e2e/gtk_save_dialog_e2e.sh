#!/usr/bin/env bash
# The Linux save dialog under a real display, through the backend driver
# (larkspan_gtk_driver --save), which asks where to save an item as the
# program does: a GTK file chooser owned by the main window, with the title,
# the PDF filter, the default name and the overwrite question. The probe
# module (GTK_MODULES) logs each dialog as it maps and answers it through the
# GTK API: a path typed into the chooser then Save, or Cancel; the overwrite
# question with Replace or Cancel. Without a display nothing is asked and
# nothing is chosen.
#
# Usage: gtk_save_dialog_e2e.sh   (LARKSPAN_BUILD_DIR: another host build)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
source "$root/scripts/display-env"
e2e_name="gtk save dialog e2e (host)"

build=${LARKSPAN_BUILD_DIR:-$root/build/host}
driver="$build/larkspan_gtk_driver"
probe="$build/liblarkspan_gtk_probe.so"
for file in "$driver" "$probe"; do
  [ -f "$file" ] || { echo "$e2e_name: missing $file (build the host target first)"; exit 1; }
done

work=$(mktemp -d)
artifacts="$root/build/e2e-artifacts/gtk-save-dialog"
# A failed run leaves its logs in build/e2e-artifacts/gtk-save-dialog.
finish() {
  stop_display
  rm -rf "$artifacts"
  if [ "$e2e_failed" -ne 0 ]; then
    mkdir -p "$artifacts" && cp -r "$work"/. "$artifacts"/ 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT
start_display

title="Select where to save the extracted item"
main="Untitled - Larkspan"
chooser_line="chooser title=$title owner=$main modal=1 overwrite=1 filters=PDF Files (*.pdf)=*.pdf current=Manual.pdf"
folder="$work/Saved Items"
mkdir -p "$folder"
printf 'kept' >"$folder/Exists.pdf"

# ask RUN SAVE ANSWERS [MODE]: the driver in $work/RUN (its working folder),
# the chooser answered with SAVE, message dialogs with ANSWERS in turn. The
# driver ends by itself once everything is answered; the timeout only stops
# a run that hangs.
ask() {
  local dir="$work/$1"
  mkdir -p "$dir"
  (cd "$dir" && timeout 60 env XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" GTK_MODULES="$probe" \
    LARKSPAN_PROBE_LOG="$dir/probe.log" LARKSPAN_PROBE_SAVE="$2" LARKSPAN_PROBE_ANSWER="$3" \
    "$driver" "${4:---save}" >"$dir/out" 2>"$dir/err")
  echo $? >"$dir/rc"
}
result() { grep -m1 '^save-dialog ' "$work/$1/out"; }
probe_lines() { grep -E "^$2" "$work/$1/probe.log" 2>/dev/null; }
# The overwrite question in GTK's words, over the chooser.
question() {
  echo "dialog title= type=question buttons=Cancel,Replace default=Replace text=A file named “$1” already exists.  Do you want to replace it?"
}
kept() { [ "$(cat "$folder/Exists.pdf")" = kept ]; }

# ---- a path: the chooser as the program asked for it --------------------------
ask path "$folder/Book.pdf" ok
expect_eq "path: the driver ended by itself" "$(cat "$work/path/rc")" 0
expect_eq "path: chooser titled, owned by the main window, modal, with the filter and name" \
  "$(probe_lines path chooser)" "$chooser_line"
expect_eq "path: the chosen path" "$(result path)" "save-dialog ok $folder/Book.pdf"
check "path: no overwrite question for a new file" bash -c '! grep -q "type=question" "$0"' "$work/path/probe.log"
check "path: the dialog itself writes nothing" test ! -e "$folder/Book.pdf"
expect_eq "message box after it: owned by the main window, modal" \
  "$(probe_lines path dialog-owner)" "dialog-owner title=$main modal=1"

# ---- names without an extension get the default one ---------------------------
# Always typed as absolute paths: a bare name depends on the chooser having
# settled on its folder, which the probe cannot see.
ask bare-path "$folder/Notes" ok
expect_eq "bare path: .pdf added" "$(result bare-path)" "save-dialog ok $folder/Notes.pdf"
ask own-extension "$folder/Notes.txt" ok
expect_eq "a name with its own extension keeps it" "$(result own-extension)" "save-dialog ok $folder/Notes.txt"

# ---- cancelled ----------------------------------------------------------------
ask cancel cancel ok
expect_eq "cancel: nothing chosen" "$(result cancel)" "save-dialog cancel"
expect_eq "cancel: the program says so" "$(probe_lines cancel 'dialog title=Ebook' | sed 's/.* text=//')" "Not saved."

# ---- an existing file: the overwrite question ------------------------------------
ask replace "$folder/Exists.pdf" "replace ok"
expect_eq "existing file: GTK's overwrite question" "$(probe_lines replace 'dialog title= ')" "$(question Exists.pdf)"
expect_eq "existing file: the question is owned by the chooser" \
  "$(probe_lines replace dialog-owner | head -1)" "dialog-owner title=$title modal=1"
expect_eq "existing file, Replace: the path" "$(result replace)" "save-dialog ok $folder/Exists.pdf"
check "existing file: left as it was" kept

ask decline "$folder/Exists.pdf" "cancel ok"
expect_eq "existing file, Cancel: the chooser stays open" "$(probe_lines decline 'chooser open=')" "chooser open=1"
expect_eq "existing file, Cancel, then the chooser cancelled: nothing chosen" "$(result decline)" "save-dialog cancel"
check "existing file: still left as it was" kept

# The name as typed is new, the name with .pdf is not: the same question.
ask bare-exists "$folder/Exists" "replace ok"
expect_eq "bare name of an existing file: the question about the .pdf name" \
  "$(probe_lines bare-exists 'dialog title= ')" "$(question Exists.pdf)"
expect_eq "bare name of an existing file: owned by the chooser" \
  "$(probe_lines bare-exists dialog-owner | head -1)" "dialog-owner title=$title modal=1"
expect_eq "bare name of an existing file, Replace: the .pdf path" "$(result bare-exists)" \
  "save-dialog ok $folder/Exists.pdf"
ask bare-decline "$folder/Exists" "cancel ok"
expect_eq "bare name of an existing file, Cancel: the chooser stays open" \
  "$(probe_lines bare-decline 'chooser open=')" "chooser open=1"
expect_eq "bare name of an existing file, Cancel: nothing chosen" "$(result bare-decline)" "save-dialog cancel"

ask no-prompt "$folder/Exists.pdf" ok --save-without-prompt
check "without the overwrite flag: the chooser does not ask" grep -q ' overwrite=0 ' "$work/no-prompt/probe.log"
check "without the overwrite flag: no question" bash -c '! grep -q "type=question" "$0"' "$work/no-prompt/probe.log"
expect_eq "without the overwrite flag: the path" "$(result no-prompt)" "save-dialog ok $folder/Exists.pdf"
check "existing file: never written by a dialog" kept

check "no GTK criticals or warnings in any run" \
  bash -c '! grep -lE "CRITICAL|WARNING" "$0"/*/err' "$work"

# ---- no display -----------------------------------------------------------------
mkdir -p "$work/headless"
(cd "$work/headless" && env -u DISPLAY -u WAYLAND_DISPLAY GTK_MODULES="$probe" \
  LARKSPAN_PROBE_LOG="$work/headless/probe.log" timeout 60 "$driver" --save >out 2>err)
expect_eq "no display: ends with 0" "$?" 0
expect_eq "no display: nothing chosen" "$(result headless)" "save-dialog cancel"
check "no display: nothing shown" test ! -e "$work/headless/probe.log"
check "no display: the message box goes to standard error as caption: text" \
  grep -qx 'Ebook: Not saved.' "$work/headless/err"

e2e_finish
