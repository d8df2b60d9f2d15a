#!/usr/bin/env bash
# The real stub, merged into packages, comes up as the user sees it: a
# maximised window without menu, captioned with the title, showing the
# composed index page from its work folder; the terms prompt is asked once and
# a No ends the program with exit code 1 and leaves nothing behind; closing
# the window removes the work folder and exits 0. An empty title shows as
# "Ebook"; a package without an index page says so and leaves nothing behind.
#
# Usage: startup_e2e.sh   (the Linux stub; the Windows one: startup_wine.sh)
# The stub runs under Xvfb with openbox. A GTK module loaded with
# GTK_MODULES (liblarkspan_gtk_probe.so) reports the windows and message boxes
# and answers the boxes; the stub itself is unchanged. Screenshots are kept
# in build/e2e-artifacts/. LARKSPAN_BUILD_DIR picks another host build folder.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
e2e_name="startup e2e (host)"
host_e2e_setup

host_e2e_start

# ---- helpers ------------------------------------------------------------------

# The page paints the whole client area in this colour: a menu bar or a frame
# of another colour would show in the screenshot.
page_colour=1F6F8B
cat >"$work/index.html" <<'EOF'
<html><head><title>ZEL_REPLACE_EBOOKNAME</title></head>
<body style="background:#1f6f8b;color:#ffffff">
<h1>ZEL_REPLACE_EBOOKNAME</h1>
<p>Published by <a href="ZEL_REPLACE_LINK">ZEL_REPLACE_NAME</a></p>
REPLACEPRODUCTS
</body></html>
EOF
printf 'read me' >"$work/notes.txt"
printf 'GIF89a' >"$work/logo.gif"

# make_package FILE TITLE [merge options...]
make_package() {
  local file=$1 title=$2; shift 2
  "$merge" -o "$file" --stub "$stub" --title "$title" --publisher "Quillmark Press" \
    --link "https://quillmark.example/" "$@" \
    index.html="$work/index.html" "$work/logo.gif" "Read Me.txt=$work/notes.txt" >/dev/null
}

# run_stub RUN PACKAGE CONFIG [VAR=VALUE...]: starts the package in the
# background with a private temporary directory $work/RUN/tmp; its exit code
# lands in $work/RUN/rc.
run_stub() {
  local run=$1 package=$2 config=$3; shift 3
  local dir="$work/$run"
  mkdir -p "$dir/tmp"
  (
    env TMPDIR="$dir/tmp" XDG_CONFIG_HOME="$config" GTK_MODULES="$probe" \
      LARKSPAN_PROBE_LOG="$dir/probe.log" "$@" "$package" >"$dir/out" 2>&1 &
    echo $! >"$dir/pid"
    wait $!
    echo $? >"$dir/rc"
  ) &
}

# wait_for_line FILE PATTERN [SECONDS]: until a line of FILE matches.
wait_for_line() {
  local file=$1 pattern=$2 tenths=$((${3:-20} * 10)) i
  for ((i = 0; i < tenths; i++)); do
    grep -qE -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# exit_code RUN [SECONDS]: the run's exit code once it has ended; "running"
# when it has not.
exit_code() {
  local rc="$work/$1/rc"
  wait_for_line "$rc" . "${2:-10}" && cat "$rc" || echo running
}

# work_folders RUN: the work folders left in the run's temporary directory.
work_folders() {
  find "$work/$1/tmp" -mindepth 1 -maxdepth 1 -name 'Package*' -printf '%f\n' 2>/dev/null
}

maximised() {
  local state
  state=$(xprop -id "$1" _NET_WM_STATE 2>/dev/null)
  [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
}

# pixel FILE X Y: the colour at a point, as RRGGBB.
pixel() {
  /usr/bin/convert "$1" -format "%[hex:u.p{$2,$3}]" info: 2>/dev/null | cut -c1-6
}

# screenshot_shows_page FILE: takes screenshots until the page's colour fills
# the top of the client area (just under the title bar) and the bottom of the
# screen; keeps the last one.
screenshot_shows_page() {
  local i
  for i in $(seq 1 25); do
    import -window root "$1" 2>/dev/null
    [ "$(pixel "$1" 640 32)" = "$page_colour" ] && [ "$(pixel "$1" 640 1010)" = "$page_colour" ] && return 0
    sleep 0.2
  done
  return 1
}

close_window() {
  wmctrl -i -c "$1"
}

settings_file() {  # settings_file CONFIG TITLE
  echo "$1/Fernhollow/$2.ini"
}

# ---- a package without terms ---------------------------------------------------

make_package "$work/Harbour" "Harbour Lights"
config="$work/config-plain"
run_stub plain "$work/Harbour" "$config"
probe_log="$work/plain/probe.log"
if wait_for_line "$probe_log" '^load-finished ' 20; then
  ok "index page loaded"
else
  not_ok "index page loaded: $(cat "$work/plain/out" "$probe_log" 2>/dev/null | head -5)"
fi

mapfile -t folders < <(work_folders plain)
expect_eq "one work folder in the temporary directory" "${#folders[@]}" 1
folder="$work/plain/tmp/${folders[0]:-none}"
check "work folder named Package and the time" grep -qxE 'Package[0-9]+' <<<"${folders[0]:-}"
index="$folder/index.html"
check "composed index page carries the title" grep -q '<h1>Harbour Lights</h1>' "$index"
check "composed index page carries the publisher" \
  grep -qF '<a href="https://quillmark.example/">Quillmark Press</a>' "$index"
check "product form in place of its tag" grep -qE '<OPTION( selected)?>Read Me</OPTION>' "$index"
check "no tag left in the page" bash -c '! grep -qE "REPLACEPRODUCTS|ZEL_REPLACE" "$0"' "$index"
check "picture written beside the page" test -f "$folder/logo.gif"
expect_eq "the view shows the composed page" "$(grep -m1 '^load-finished ' "$probe_log")" \
  "load-finished uri=file://$index"

expect_eq "window comes up with the decorated caption and the Loading menu" \
  "$(grep -m1 '^map ' "$probe_log")" "map title=Untitled - Larkspan menubar=1 menu=Loading.... webview=1"
loaded_state=$(grep -A1 '^load-finished ' "$probe_log" | grep -m1 '^window ')
check "no menu bar once the page shows" grep -q ' menubar=0 webview=1' <<<"$loaded_state"
check "no terms prompt without the terms flag" bash -c '! grep -q "^dialog " "$0"' "$probe_log"

window=$(main_window "Harbour Lights")
check "main window found by its caption" test -n "$window"
expect_eq "caption is the title" "$(xdotool getwindowname "${window:-0}" 2>/dev/null)" "Harbour Lights"
check "window maximised" maximised "${window:-0}"
shot="$artifacts/startup-host.png"
check "page fills the client area, no menu above it (screenshot $shot)" screenshot_shows_page "$shot"
check "no Terms setting written" bash -c '! grep -qs "^Terms=" "$0"' "$(settings_file "$config" "Harbour Lights")"

close_window "${window:-0}"
expect_eq "closing the window ends the program with 0" "$(exit_code plain)" 0
expect_eq "work folder removed at exit" "$(work_folders plain)" ""

# ---- terms accepted, then not asked again ----------------------------------------

make_package "$work/Tide" "Tide Tables" --terms
config="$work/config-user"
run_stub terms-yes "$work/Tide" "$config" LARKSPAN_PROBE_ANSWER=yes
probe_log="$work/terms-yes/probe.log"
check "page shown after Yes" wait_for_line "$probe_log" '^load-finished ' 20
prompt=$(grep -m1 '^dialog ' "$probe_log")
check "terms prompt captioned with the title, a question" \
  grep -q '^dialog title=Tide Tables type=question buttons=[A-Za-z,]* default=No ' <<<"$prompt"
check "terms prompt answers Yes or No" grep -qE ' buttons=(No,Yes|Yes,No) ' <<<"$prompt"
check "terms prompt text" grep -qF 'text=The terms of using this software include your agreement' <<<"$prompt"
check "terms prompt question" \
  grep -qF '\n\n\nDo you accept these terms of use ?  (If you click Yes this message will not appear again)' <<<"$prompt"
asked_over=$(grep -A1 '^dialog ' "$probe_log" | grep -m1 '^window ')
check "prompt over the maximised window without menu" \
  grep -q '^window title=Tide Tables visible=1 maximized=1 menubar=0 webview=1' <<<"$asked_over"
check "Terms=1 written after Yes" grep -qx 'Terms=1' "$(settings_file "$config" "Tide Tables")"
window=$(main_window "Tide Tables")
close_window "${window:-0}"
expect_eq "run after Yes exits 0" "$(exit_code terms-yes)" 0
expect_eq "work folder removed after the accepted run" "$(work_folders terms-yes)" ""

run_stub terms-again "$work/Tide" "$config"
probe_log="$work/terms-again/probe.log"
check "second run shows the page" wait_for_line "$probe_log" '^load-finished ' 20
check "terms not asked again for the same title" bash -c '! grep -q "^dialog " "$0"' "$probe_log"
window=$(main_window "Tide Tables")
close_window "${window:-0}"
expect_eq "second run exits 0" "$(exit_code terms-again)" 0

# ---- terms declined (another title asks again) -----------------------------------

make_package "$work/Storm" "Storm Warnings" --terms
run_stub terms-no "$work/Storm" "$config" LARKSPAN_PROBE_ANSWER_FILE="$work/terms-no/answer"
probe_log="$work/terms-no/probe.log"
check "another title asks again" wait_for_line "$probe_log" '^dialog title=Storm Warnings type=question' 20
window=$(main_window "Storm Warnings")
check "window maximised while the prompt waits" maximised "${window:-0}"
import -window root "$artifacts/startup-terms-host.png" 2>/dev/null
echo no >"$work/terms-no/answer"
expect_eq "No ends the program with 1" "$(exit_code terms-no)" 1
check "no page after No" bash -c '! grep -q "^load-finished " "$0"' "$probe_log"
expect_eq "nothing left in the temporary directory after No" "$(ls -A "$work/terms-no/tmp")" ""
check "no Terms=1 after No" bash -c '! grep -qs "^Terms=1" "$0"' "$(settings_file "$config" "Storm Warnings")"

# ---- an empty title, and a package without an index page ------------------------

make_package "$work/Untitled" ""
run_stub empty-title "$work/Untitled" "$work/config-empty"
check "package without a title shows its page" wait_for_line "$work/empty-title/probe.log" '^load-finished ' 20
window=$(main_window Ebook)
expect_eq "empty title gives the caption Ebook" "$(xdotool getwindowname "${window:-0}" 2>/dev/null)" Ebook
close_window "${window:-0}"
expect_eq "package without a title exits 0" "$(exit_code empty-title)" 0

# The builder refuses a package without an index page: this one is forged
# from a good one by renaming its index page.
forger="$build/larkspan_package_forger"
"$merge" -o "$work/Leaves" --stub "$stub" --title "Loose Leaves" "$work/index.html" "Read Me.txt=$work/notes.txt" \
  >/dev/null 2>&1
check "package without an index page forged" "$forger" "$work/Leaves" "$work/NoIndex" 'name[0]=start.html'
run_stub no-index "$work/NoIndex" "$work/config-empty" LARKSPAN_PROBE_ANSWER=ok
probe_log="$work/no-index/probe.log"
check "no index page: error message captioned with the title" \
  wait_for_line "$probe_log" '^dialog title=Loose Leaves type=error buttons=OK default=[A-Za-z]* text=No HTML file in ebook$' 20
expect_eq "no index page: failed start-up exits 0" "$(exit_code no-index)" 0
expect_eq "no index page: nothing left in the temporary directory" "$(ls -A "$work/no-index/tmp")" ""
check "no index page: no page loaded" bash -c '! grep -q "^load-finished " "$0"' "$probe_log"

e2e_finish
