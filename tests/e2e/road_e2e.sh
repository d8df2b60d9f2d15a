#!/usr/bin/env bash
# The whole road on Linux, as a user walks it: the real stub, merged into a
# package with the extract option, shows its product form, and real keys and
# clicks (xdotool) choose products, tick the boxes and press Activate.
# - A script product runs from the work folder in the stub's own working
#   folder; with the exit box ticked the window closes, the stub waits for the
#   product and then removes the work folder and exits 0. The next start
#   preselects that product and ticks the exit box again.
# - A document goes to the desktop's handler for its type (a private desktop
#   of the test's own); names with a space and with '&' are found again.
# - Extraction asks first, then where to save; the file is the product, byte
#   for byte, with the package's date. Declined, nothing is written.
# - A type nothing can open says so and the program stays.
# - The input guard: no context menu, no Ctrl shortcuts, plain keys pass,
#   also after Ctrl was released in another application.
# - A product damaged in the package after it was built: the package still
#   opens; choosing the product names the damage, and nothing is opened or
#   saved.
#
# Usage: road_e2e.sh   (LARKSPAN_BUILD_DIR: another host build folder)
# The page (fixtures/road_index.html) reports what it sees in its title; the
# probe module (GTK_MODULES) logs titles, loads, dialogs and popups and
# answers the dialogs the test tells it to. Screenshots go to
# build/e2e-artifacts/; a failed run keeps its files in
# build/e2e-artifacts/road/.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
e2e_name="road e2e (host)"
host_e2e_setup
need_tools xdotool xwininfo wmctrl import xmessage

work=$(mktemp -d)
work=$(cd "$work" && pwd -P)
markers="$work/markers"
other_pid=""
finish() {
  local pidfile
  touch "$markers/Recorder.release" 2>/dev/null
  [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null
  for pidfile in "$work"/*/pid; do
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
  done
  stop_display
  rm -rf "$artifacts/road"
  if [ "$e2e_failed" -ne 0 ]; then
    mkdir -p "$artifacts/road" && cp -r "$work"/. "$artifacts/road"/ 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT
start_display
# Keys are pressed and released by xdotool; a loaded machine must not turn a
# slow release into repeats. Only on a display of our own.
[ "${#display_pids[@]}" -gt 0 ] && xset r off 2>/dev/null

# ---- the package and a desktop of the test's own ------------------------------

src="$work/src"
mkdir -p "$src" "$markers" "$work/saved" "$work/home" "$work/cache" "$work/config" \
  "$work/data/applications" "$work/system-data" "$work/system-config" "$work/runtime"
chmod 700 "$work/runtime"
cp "$root/tests/e2e/fixtures/road_index.html" "$src/index.html"

# Each product records its process id, working folder and own path in
# $ROAD_MARKERS, which reaches it through the stub's environment. The
# recorder then runs until the test releases it (bounded, so a failed run
# leaves nothing behind for long).
cat >"$src/Recorder.sh" <<'EOF'
#!/bin/sh
name=$(basename "$0" .sh)
{ echo $$; pwd -P; echo "$0"; } >"$ROAD_MARKERS/$name.draft"
mv "$ROAD_MARKERS/$name.draft" "$ROAD_MARKERS/$name.marker"
i=0
while [ ! -e "$ROAD_MARKERS/$name.release" ] && [ $i -lt 1200 ]; do
  i=$((i + 1))
  sleep 0.1
done
EOF
cat >"$src/Tom & Jerry.sh" <<'EOF'
#!/bin/sh
name=$(basename "$0" .sh)
{ echo $$; pwd -P; echo "$0"; } >"$ROAD_MARKERS/$name.draft"
mv "$ROAD_MARKERS/$name.draft" "$ROAD_MARKERS/$name.marker"
EOF
printf 'A guide to the roads.\n' >"$src/Guide.txt"
printf 'Notes taken on the way.\nSecond line.\n' >"$src/My Notes.txt"
head -c 512 /dev/urandom >"$src/data.qqz"
printf '\0\1\2\3' >>"$src/data.qqz"  # never taken for text
printf '<html><head><title>Road Help</title></head><body>Help</body></html>\n' >"$src/help.html"
printf 'GIF89a\1\0\1\0\0\0\0;' >"$src/logo.gif"

# The handler for text/plain logs each path it is given.
cat >"$work/handler.sh" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >>"$markers/handler.log"
EOF
chmod +x "$work/handler.sh"
cat >"$work/data/applications/road-test-handler.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Road test handler
Exec="$work/handler.sh" %f
MimeType=text/plain;
NoDisplay=true
EOF
printf '[Default Applications]\ntext/plain=road-test-handler.desktop\n' >"$work/config/mimeapps.list"
# The system's applications stay out; what GTK needs of the system's data
# (types, schemas, icons) comes in.
for part in mime glib-2.0 icons themes; do
  [ -e "/usr/share/$part" ] && ln -s "/usr/share/$part" "$work/system-data/$part"
done

title="Road Atlas"
package="$work/road-atlas"
# The merge tool's exit code is not relied on: the package it writes is.
"$merge" -o "$package" --stub "$stub" --title "$title" --publisher "Quillmark Press" \
  --link "https://quillmark.example/" --extract-option \
  "$src/index.html" "$src/Recorder.sh" "$src/Guide.txt" "$src/help.html" "$src/My Notes.txt" \
  "$src/Tom & Jerry.sh" "$src/logo.gif" "$src/data.qqz" >"$work/merge.out" 2>&1
check "package written" test -s "$package"
# A date of its own, so that a copy carrying it is plain to see.
touch -d '2021-05-04 03:02:01' "$package"
settings="$work/config/Fernhollow/$title.ini"

# ---- running the stub -----------------------------------------------------------

# run_stub RUN: starts the package from $work/RUN/cwd with a private
# temporary folder; its exit code lands in $work/RUN/rc.
run_stub() {
  local dir="$work/$1"
  mkdir -p "$dir/tmp" "$dir/cwd"
  (
    cd "$dir/cwd" || exit
    env HOME="$work/home" TMPDIR="$dir/tmp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
      XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_DIRS="$work/system-data" \
      XDG_CONFIG_DIRS="$work/system-config" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
      GIO_USE_VFS=local NO_AT_BRIDGE=1 ROAD_MARKERS="$markers" GTK_MODULES="$probe" \
      LARKSPAN_PROBE_LOG="$dir/probe.log" LARKSPAN_PROBE_ANSWER_FILE="$dir/answer" \
      LARKSPAN_PROBE_SAVE="$work/saved/My Notes.txt" "$package" >"$dir/out" 2>&1 &
    echo $! >"$dir/pid"
    wait $!
    echo $? >"$dir/rc"
  ) &
}

count_lines() { grep -cE -- "$2" "$1" 2>/dev/null; }
running() { kill -0 "$(cat "$work/$1/pid" 2>/dev/null)" 2>/dev/null && [ ! -e "$work/$1/rc" ]; }

# exit_code RUN: the run's exit code once it has ended (within 60 s).
exit_code() {
  poll 60 test -s "$work/$1/rc" && cat "$work/$1/rc" || echo running
}

work_folders() {
  find "$work/$1/tmp" -mindepth 1 -maxdepth 1 -name 'Package*' 2>/dev/null
}
no_work_folder() { [ -z "$(work_folders "$1")" ]; }

# setting KEY: the value in the settings file's [LU] section.
setting() {
  awk -F= -v key="$1" '/^\[/ { inside = ($0 == "[LU]") } inside && $1 == key { print substr($0, length(key) + 2) }' \
    "$settings" 2>/dev/null
}

# ---- what the page and the probe saw -----------------------------------------------

run=""    # the run being driven
log=""    # its probe log
window="" # its main window

# Every event the page logged, oldest first: "#N EVENT | f=FOCUS x=0|1 e=0|1 s=N i=ITEM".
events() {
  grep '^page-title #' "$log" 2>/dev/null | sed 's/^page-title //; s/ ;; /\n/g' |
    sort -t' ' -k1.2,1n -u
}
last_seq() { events | tail -1 | sed 's/^#\([0-9]*\) .*/\1/'; }
since() { events | awk -v n="$1" '{ s = substr($1, 2) + 0 } s > n'; }
# field NAME ENTRY: one state field of a logged entry (i= runs to the end).
field() {
  case $1 in
  i) sed 's/.* i=//' <<<"$2" ;;
  *) sed "s/.* $1=\([^ ]*\).*/\1/" <<<"$2" ;;
  esac
}

# A logged event after seq N matching PATTERN (an extended regex on the
# event text); sets $entry.
entry=""
wait_event() {
  local after=$1 pattern=$2 i
  for ((i = 0; i < 600; i++)); do
    entry=$(since "$after" | grep -E -m1 -- "^#[0-9]+ $pattern") && return 0
    sleep 0.1
  done
  entry=""
  return 1
}

focus_window() {
  timeout 20 xdotool windowactivate --sync "$window" >/dev/null 2>&1 ||
    timeout 20 xdotool windowfocus --sync "$window" >/dev/null 2>&1
}

# press KEY [NAME]: a real key press; returns once the page has logged its
# key-up (and the state after it in $entry). NAME is the key's name in the
# page when it differs from xdotool's.
press() {
  local before
  before=$(last_seq)
  xdotool key "$1"
  wait_event "$before" "up ${2:-$1} \\|"
}

# The state of the page after its last logged event.
current() { events | tail -1; }

# focus_on NAME: Tab until the page reports NAME focused.
focus_on() {
  local i
  for ((i = 0; i < 10; i++)); do
    [ "$(field f "$(current)")" = "$1" ] && return 0
    press Tab || return 1
  done
  return 1
}

# choose ITEM: the list focused, the first option, then Down until ITEM.
choose() {
  local i
  focus_on item || return 1
  press Home || return 1
  for ((i = 0; i < 8; i++)); do
    [ "$(field i "$(current)")" = "$1" ] && return 0
    press Down ArrowDown || return 1
  done
  return 1
}

# tick BOX 0|1: the box (x extract, e exit) set with Space.
tick() {
  local name
  case $1 in x) name=extract ;; e) name=exit ;; esac
  [ "$(field "$1" "$(current)")" = "$2" ] && return 0
  focus_on "$name" && press space Space && [ "$(field "$1" "$entry")" = "$2" ]
}

# activate ITEM EXTRACT EXIT: the whole form filled in by keys, then Return
# on Activate; waits until the page has seen its form submitted. Sets
# $submitted to the submit event.
submitted=""
activate() {
  local before
  submitted=""
  focus_window || return 1
  choose "$1" && tick x "$2" && tick e "$3" && focus_on Activate || return 1
  before=$(last_seq)
  xdotool key Return
  wait_event "$before" submit && submitted=$entry
}

# settle: a plain key the page logs; everything before it has been handled.
settle() {
  focus_window && press z
}

# more_than N PATTERN: the probe has logged more than N lines matching.
more_than() { [ "$(count_lines "$log" "$2")" -gt "$1" ]; }

# The Nth dialog the probe logged (waits for it).
dialog() {
  poll 60 more_than $(($1 - 1)) '^dialog ' && grep '^dialog ' "$log" | sed -n "$1p"
}
# answer WORD: the probe answers the open dialog with it.
answer() {
  local answers
  answers=$(count_lines "$log" '^answer ')
  echo "$1" >"$work/$run/answer"
  poll 60 more_than "$answers" '^answer '
}

pixel() {
  /usr/bin/convert "$1" -format "%[hex:u.p{$2,$3}]" info: 2>/dev/null | cut -c1-6
}
# screenshot FILE: once the page's colour shows under the title bar.
screenshot() {
  import -window root "$1" 2>/dev/null && [ "$(pixel "$1" 640 900)" = 2D5A27 ]
}

# marker NAME: the product's record (pid, folder, path), once written.
marker() {
  poll 60 test -s "$markers/$1.marker" && cat "$markers/$1.marker"
}

# ---- first start -------------------------------------------------------------------

run=first
log="$work/$run/probe.log"
run_stub "$run"
check "first start: the page loads" poll 60 has_line "$log" '^load-finished '
mapfile -t folders < <(work_folders "$run")
folder="${folders[0]:-none}/"
check "first start: one work folder" test "${#folders[@]}" -eq 1
cwd="$work/$run/cwd"
check "first start: the page reports itself loaded" wait_event 0 "load "
load_entry=$entry
window=$(poll 30 main_window "$title")
check "first start: the main window shows" test -n "$window"
expect_eq "first start: no product remembered, the first one chosen, no box ticked" \
  "$(sed 's/.* | //' <<<"$load_entry")" "f=body x=0 e=0 s=0 i=Recorder"
check "the form offers extraction and help" \
  grep -qF 'name=extract>' "$folder/index.html"
check "the form has a help button" grep -qF 'value="Click Here For Help"' "$folder/index.html"
check "first start: the page fills the window (screenshot road-page.png)" poll 30 screenshot "$artifacts/road-page.png"

# Client coordinates the page reported, turned into screen coordinates.
origin_x=$(xwininfo -id "${window:-0}" 2>/dev/null | sed -n 's/.*Absolute upper-left X: *//p')
origin_y=$(xwininfo -id "${window:-0}" 2>/dev/null | sed -n 's/.*Absolute upper-left Y: *//p')
at() {  # at NAME: "X Y" on the screen of a point the page reported at load
  local point
  point=$(sed "s/.* $1=\([0-9]*,[0-9]*\).*/\1/" <<<"$load_entry")
  echo "$((origin_x + ${point%,*})) $((origin_y + ${point#*,}))"
}
click() {  # click NAME BUTTON
  xdotool mousemove --sync $(at "$1") click "$2"
}
drag() {  # drag FROM TO: the left button held from one point to the other
  xdotool mousemove --sync $(at "$1") mousedown 1 mousemove --sync $(at "$2") mouseup 1
}

# close_popup: Escape until the probe has seen the popup go; an Escape that
# comes before the popup has taken the keyboard reaches the page instead.
close_popup() {
  local gone i
  gone=$(count_lines "$log" '^popup-gone ')
  for ((i = 0; i < 15; i++)); do
    xdotool key Escape
    poll 2 more_than "$gone" '^popup-gone ' && return 0
  done
  return 1
}

# ---- the input guard ----------------------------------------------------------------
focus_window
loads=$(count_lines "$log" '^load-finished ')
popups=$(count_lines "$log" '^popup ')
# The controls first: what the guard stops would be seen if it got through.
click list 1
check "a click on the list opens its drop-down (the probe sees popups)" poll 30 more_than "$popups" '^popup '
check "Escape closes the drop-down" close_popup
settle
before=$(last_seq)
drag text-start text-end
check "dragging over the text selects it (the page sees selections)" wait_event "$before" "selection"
before=$(last_seq)
click blank 1
check "a left click on the page reaches it" wait_event "$before" "mousedown 0"
settle
expect_eq "the click elsewhere clears the selection" "$(field s "$entry")" 0

windows=$(count_lines "$log" '^(map|dialog|chooser|popup) ')
before=$(last_seq)
click blank 3
settle
check "guard: the right button never reaches the page" \
  bash -c '! grep -qE "^#[0-9]+ (mousedown 2|contextmenu) " <<<"$0"' "$(since "$before")"
expect_eq "guard: a right click opens no menu" "$(count_lines "$log" '^(map|dialog|chooser|popup) ')" "$windows"

before=$(last_seq)
xdotool key ctrl+a ctrl+p
settle
check "guard: no key goes down while Ctrl is held" \
  bash -c '! grep -qE "^#[0-9]+ down ([^ ]* ctrl|Control)" <<<"$0"' "$(since "$before")"
check "guard: Ctrl+A selects nothing" bash -c '! grep -qE " s=[1-9]" <<<"$0"' "$(since "$before")"
expect_eq "guard: Ctrl+P opens no dialog, nor any other window" \
  "$(count_lines "$log" '^(map|dialog|chooser|popup) ')" "$windows"
check "guard: a plain key goes down and up again" \
  bash -c 'grep -qE "^#[0-9]+ down z \|" <<<"$0" && grep -qE "^#[0-9]+ up z \|" <<<"$0"' "$(since "$before")"

# Ctrl pressed in the view and released in another application, whose
# key-up the view never sees: what the user types back in the view still
# reaches the form.
xmessage -title "Other App" "Another application" >/dev/null 2>&1 &
other_pid=$!
other_window() { xdotool search --onlyvisible --name '^Other App$' 2>/dev/null | head -1; }
other_shown() { [ -n "$(other_window)" ]; }
check "guard: another application's window shows" poll 30 other_shown
focus_window
before=$(last_seq)
xdotool keydown ctrl
other=$(other_window)
timeout 20 xdotool windowactivate --sync "${other:-0}" >/dev/null 2>&1
expect_eq "guard: the other application has the keyboard when Ctrl goes up" \
  "$(xdotool getactivewindow 2>/dev/null)" "$other"
xdotool keyup ctrl
type_back() { focus_window && choose Guide; }
check "guard: after Ctrl went up elsewhere, keys typed back in the view choose a product" type_back
kill "$other_pid" 2>/dev/null
wait "$other_pid" 2>/dev/null
other_pid=""
check "guard: no key went down with Ctrl in the view" \
  bash -c '! grep -qE "^#[0-9]+ down ([^ ]* ctrl|Control)" <<<"$0"' "$(since "$before")"

# page_stayed WHAT: after an activation, the page is the one that was there.
page_stayed() {
  local what=$1
  settle
  check "$what: the page stays, reporting keys" test -n "$entry"
  expect_eq "$what: no new page load" "$(count_lines "$log" '^load-finished ')" "$loads"
  expect_eq "$what: the caption stays the title" "$(xdotool getwindowname "${window:-0}" 2>/dev/null)" "$title"
}

# ---- a document ---------------------------------------------------------------------
check "document: chosen and activated with keys" activate Guide 0 0
check "document: the handler gets the work copy" poll 60 has_line "$markers/handler.log" "^${folder}Guide.txt\$"
check "document: the work copy is the product" cmp -s "${folder}Guide.txt" "$src/Guide.txt"
expect_eq "document: remembered as sent" "$(setting LastUsed)" Guide
expect_eq "document: the exit box remembered unticked" "$(setting ExitOnSel)" 0
page_stayed document

# ---- names with a space and with '&' -------------------------------------------------
check "space: activated with keys" activate "My Notes" 0 0
check "space: the handler gets the work copy by its whole name" \
  poll 60 has_line "$markers/handler.log" "^${folder}My Notes.txt\$"
expect_eq "space: remembered as the browser sent it" "$(setting LastUsed)" "My+Notes"
page_stayed space

check "ampersand: activated with keys" activate "Tom & Jerry" 0 0
record=$(marker "Tom & Jerry")
check "ampersand: the script ran" test -n "$record"
expect_eq "ampersand: run from the work folder under its name" "$(sed -n 3p <<<"$record")" "${folder}Tom & Jerry.sh"
expect_eq "ampersand: in the stub's working folder" "$(sed -n 2p <<<"$record")" "$cwd"
expect_eq "ampersand: remembered per-cent encoded, as sent" "$(setting LastUsed)" "Tom+%26+Jerry"
page_stayed ampersand

# ---- a type nothing opens ---------------------------------------------------------------
dialogs=$(count_lines "$log" '^dialog ')
check "unknown type: activated with keys" activate data 0 0
message=$(dialog $((dialogs + 1)))
expect_eq "unknown type: the message" "$(sed 's/.* text=//' <<<"$message")" \
  "Unable to activate your software for .qqz files"
check "unknown type: an error box captioned with the title" grep -q "^dialog title=$title type=error " <<<"$message"
answer ok
check "unknown type: the stub still runs" running "$run"
page_stayed "unknown type"
check "unknown type: the window still shows" window_shown "${window:-0}"

# ---- extraction ---------------------------------------------------------------------------
dialogs=$(count_lines "$log" '^dialog ')
handled=$(wc -l <"$markers/handler.log")
check "extract: chosen, box ticked and activated with keys" activate "My Notes" 1 0
question=$(dialog $((dialogs + 1)))
expect_eq "extract: asks first, naming the product" "$(sed 's/.* text=//' <<<"$question")" \
  'This will extract My Notes from the\n package as a separate file\n\nProceed?'
check "extract: a question with Yes and No" grep -qE ' type=question buttons=(Yes,No|No,Yes) ' <<<"$question"
import -window root "$artifacts/road-extract-question.png" 2>/dev/null
answer yes
check "extract: the save dialog, with the product's name" \
  poll 60 has_line "$log" '^chooser title=Select where to save the extracted item .* current=My Notes.txt$'
done_box=$(dialog $((dialogs + 2)))
expect_eq "extract: says it is done" "$(sed 's/.* text=//' <<<"$done_box")" "File extracted successfully"
answer ok
saved="$work/saved/My Notes.txt"
check "extract: the file is the product, byte for byte" cmp -s "$saved" "$src/My Notes.txt"
expect_eq "extract: the file carries the package's date" "$(stat -c %y "$saved" 2>/dev/null)" "$(stat -c %y "$package")"
expect_eq "extract: nothing else in the chosen folder" "$(ls -A "$work/saved")" "My Notes.txt"
expect_eq "extract: nothing opened" "$(wc -l <"$markers/handler.log")" "$handled"
expect_eq "extract: remembered as sent" "$(setting LastUsed)" "My+Notes"
page_stayed extract

rm -f "$saved"
check "extract again: activated with keys" activate "My Notes" 1 0
question=$(dialog $((dialogs + 3)))
check "extract again: asks again" grep -qF 'text=This will extract My Notes from the' <<<"$question"
answer no
page_stayed "extract declined"
expect_eq "extract declined: no save dialog" "$(count_lines "$log" '^chooser ')" 1
expect_eq "extract declined: no further message" "$(count_lines "$log" '^dialog ')" $((dialogs + 3))
expect_eq "extract declined: nothing written" "$(ls -A "$work/saved")" ""

# ---- a program, and the exit box ------------------------------------------------------------
check "program: chosen, exit box ticked and activated with keys" activate Recorder 0 1
record=$(marker Recorder)
check "program: the product runs" test -n "$record"
product_pid=$(sed -n 1p <<<"$record")
check "program: its process runs" kill -0 "${product_pid:-0}"
expect_eq "program: run from the work folder" "$(sed -n 3p <<<"$record")" "${folder}Recorder.sh"
expect_eq "program: in the stub's working folder, inherited" "$(sed -n 2p <<<"$record")" "$cwd"
check "program: its file lies in the work folder" cmp -s "${folder}Recorder.sh" "$src/Recorder.sh"
expect_eq "program: remembered as sent" "$(setting LastUsed)" Recorder
expect_eq "program: the exit box remembered ticked" "$(setting ExitOnSel)" 1
check "program: the window closes" poll 60 window_gone "${window:-0}"
expect_eq "program: the page never left" "$(count_lines "$log" '^load-finished ')" "$loads"
check "program: the stub waits for the product" running "$run"
# One cleanup round (5 s) and more: the stub must still be there, with its
# work folder, for as long as the product runs.
timeout 7 tail --pid="$(cat "$work/$run/pid")" -f /dev/null
check "program: the stub outlasts a cleanup round while the product runs" running "$run"
check "program: the work folder stays while the product runs" test -d "$folder"
touch "$markers/Recorder.release"
expect_eq "program: the stub exits with 0 once the product has ended" "$(exit_code "$run")" 0
check "program: the product has ended" bash -c '! kill -0 "$0" 2>/dev/null' "${product_pid:-0}"
check "program: the work folder removed" poll 30 no_work_folder "$run"

# ---- the next start -----------------------------------------------------------------------
run=again
log="$work/$run/probe.log"
run_stub "$run"
check "next start: the page loads" poll 60 has_line "$log" '^load-finished '
mapfile -t folders < <(work_folders "$run")
folder="${folders[0]:-none}/"
check "next start: the program preselected" grep -qF '<OPTION selected>Recorder</OPTION>' "$folder/index.html"
check "next start: the exit box ticked" grep -qF 'checked name=exit' "$folder/index.html"
check "next start: one option selected" test "$(grep -o '<OPTION selected>' "$folder/index.html" | wc -l)" -eq 1
check "next start: the page reports itself loaded" wait_event 0 "load "
expect_eq "next start: the page shows the program chosen and the exit box ticked" \
  "$(sed 's/.* | //' <<<"$entry")" "f=body x=0 e=1 s=0 i=Recorder"
window=$(poll 30 main_window "$title")
check "next start: the main window shows" test -n "$window"
wmctrl -i -c "${window:-0}"
expect_eq "next start: closing the window ends the program with 0" "$(exit_code "$run")" 0
check "next start: the work folder removed" poll 30 no_work_folder "$run"

# ---- a product damaged on disk ----------------------------------------------------------------
# One byte of Guide.txt changed in the finished package: the package still
# opens (a product is read only when it is chosen), and choosing it is
# refused with the damage named, nothing copied, opened or saved.
guide_at=$("$merge" --list "$package" | awk -F'\t' '$6 == "Guide.txt" { print $3 }')
check "damaged: the product's place is listed" test -n "$guide_at"
poke_byte "$package" "${guide_at:-0}" 0x58
check "damaged: --verify refuses the package" bash -c '! "$0" --verify "$1" >/dev/null 2>&1' "$merge" "$package"
run=damaged
log="$work/$run/probe.log"
run_stub "$run"
check "damaged: the page loads" poll 60 has_line "$log" '^load-finished '
mapfile -t folders < <(work_folders "$run")
folder="${folders[0]:-none}/"
check "damaged: the page reports itself loaded" wait_event 0 "load "
window=$(poll 30 main_window "$title")
damage_text='Damaged package: entry 2 ("Guide.txt") does not match its digest'
handled=$(wc -l <"$markers/handler.log")
check "damaged: chosen and activated with keys" activate Guide 0 0
message=$(dialog 1)
expect_eq "damaged: activation names the damage" "$(sed 's/.* text=//' <<<"$message")" "$damage_text"
answer ok
check "damaged: no copy in the work folder" test ! -e "${folder}Guide.txt"
expect_eq "damaged: nothing opened" "$(wc -l <"$markers/handler.log")" "$handled"
check "damaged: extraction chosen and activated with keys" activate Guide 1 0
check "damaged: extraction asks first" grep -qF 'text=This will extract Guide from the' <<<"$(dialog 2)"
answer yes
message=$(dialog 3)
expect_eq "damaged: extraction names the damage" "$(sed 's/.* text=//' <<<"$message")" "$damage_text"
answer ok
expect_eq "damaged: nothing saved" "$(ls -A "$work/saved")" ""
check "damaged: the stub still runs" running "$run"
wmctrl -i -c "${window:-0}"
expect_eq "damaged: closing the window ends the program with 0" "$(exit_code "$run")" 0
check "damaged: the work folder removed" poll 30 no_work_folder "$run"

e2e_finish
