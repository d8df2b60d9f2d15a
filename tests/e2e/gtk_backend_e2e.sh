#!/usr/bin/env bash
# The Linux framework backend under a real display, through a small program
# on it (larkspan_gtk_driver) whose view reports what it sees: placement (a
# minimised start ends maximised), caption, every navigation through the
# before-navigate hook (the first file: load included) with its cancel, the
# page's new windows, input turned into window messages and swallowed before
# the page sees it, and a posted close that ends the message loop. The test
# page reports the events it receives by loading report addresses, which the
# view cancels.
#
# Usage: gtk_backend_e2e.sh   (LARKSPAN_BUILD_DIR: another host build)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
source "$root/scripts/display-env"
e2e_name="gtk backend e2e (host)"

build=${LARKSPAN_BUILD_DIR:-$root/build/host}
driver="$build/larkspan_gtk_driver"
[ -x "$driver" ] || { echo "$e2e_name: missing $driver (build the host target first)"; exit 1; }

work=$(mktemp -d)
trap '[ -f "$work/pid" ] && kill "$(cat "$work/pid")" 2>/dev/null; stop_display; rm -rf "$work"' EXIT
start_display

cat >"$work/page.html" <<'EOF'
<html><head><title>Driver Page</title>
<style>
  body { margin: 0; height: 100vh; background: #ffffff; }
  .spot { position: absolute; left: 10px; width: 200px; height: 40px; display: block; }
</style></head>
<body>
<script>
var count = 0;
function report(what) {
  var frame = document.createElement('iframe');
  frame.style.display = 'none';
  frame.src = 'https://report.invalid/' + what + '?' + (++count);
  document.body.appendChild(frame);
}
document.addEventListener('mousedown', function (e) { report('mousedown' + e.button); });
document.addEventListener('contextmenu', function (e) { report('contextmenu'); e.preventDefault(); });
document.addEventListener('keydown', function (e) { report('keydown-' + encodeURIComponent(e.key)); });
window.addEventListener('load', function () { report('ready'); });
</script>
<a class="spot" style="top: 10px" href="popup.html" target="_blank">new window link</a>
<button class="spot" style="top: 80px" onclick="window.open('popup.html', 'help', 'width=320,height=240')">window.open</button>
<a class="spot" style="top: 150px" href="https://sentinel.invalid/action?item=A&amp;exit=on">sentinel</a>
<a class="spot" style="top: 220px" href="https://close.invalid/">close</a>
</body></html>
EOF
printf '<html><head><title>Popup Page</title></head><body>popup</body></html>' >"$work/popup.html"

out="$work/out"
(
  "$driver" "$work/page.html" >"$out" 2>"$work/err" &
  echo $! >"$work/pid"
  wait $!
  echo $? >"$work/rc"
) &

wait_for_line() {  # wait_for_line FILE PATTERN [SECONDS]
  local tenths=$((${3:-15} * 10)) i
  for ((i = 0; i < tenths; i++)); do
    grep -qE -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# reported EVENT: the page reported it (the hook saw its report address).
# A loaded machine may keep the web process waiting: the deadline is generous.
reported() { wait_for_line "$out" "^navigate https://report\.invalid/$1\?" "${2:-60}"; }
never_reported() { ! grep -qE "^navigate https://report\.invalid/$1\?" "$out"; }
message() { grep -qE "^message $1 $2 ${3:-}" "$out"; }

check "page loaded and ready" reported ready 60
expect_eq "first navigation is the file through the hook" "$(grep -m1 '^navigate ' "$out")" \
  "navigate file://$work/page.html frame="
expect_eq "decorated caption at creation" "$(grep -m1 '^caption ' "$out")" "caption Untitled - Larkspan"
expect_eq "placement after the first show" "$(grep '^placement ' "$out" | head -1)" "placement 1"
expect_eq "placement once maximised" "$(grep '^placement ' "$out" | sed -n 2p)" "placement 3"
expect_eq "caption text kept byte for byte" "$(grep -m1 '^caption-kept ' "$out")" "caption-kept 1"

window=$(xdotool search --onlyvisible --name '^Backend Driver é$' 2>/dev/null | head -1)
check "Latin-1 caption shown as UTF-8" test -n "$window"
window=${window:-0}
state=$(xprop -id "$window" _NET_WM_STATE 2>/dev/null)
check "window maximised" grep -q '_NET_WM_STATE_MAXIMIZED_VERT.*_NET_WM_STATE_MAXIMIZED_HORZ' <<<"$state"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true

# Left button: a message, then the page.
xdotool mousemove --window "$window" 600 500 click 1
check "left click reaches the page" reported mousedown0
check "left click translated before the page" message 0201 1
check "left release translated" message 0202 0

# Right button: swallowed, the page never sees it; a plain key afterwards
# shows that everything before it has been handled.
xdotool mousemove --window "$window" 600 500 click 3
xdotool key a
check "key after the right click reaches the page" reported keydown-a
check "right press translated" message 0204 2
check "right release translated" message 0205 0
check "right click kept from the page" never_reported mousedown2
check "no context menu event" never_reported contextmenu

# Ctrl+P: the P key-down is swallowed, Ctrl itself goes through.
xdotool key ctrl+p
xdotool key b
check "key after Ctrl+P reaches the page" reported keydown-b
check "Ctrl key-down translated, Ctrl down in the key state" message 0100 11 '[0-9a-f]+ keys=010$'
check "P key-down translated with Ctrl held" message 0100 50 '[0-9a-f]+ keys=010$'
check "P key-up goes through" message 0101 50
check "Ctrl key-up: Ctrl up in the key state" message 0101 11 '[0-9a-f]+ keys=000$'
check "plain key: no modifier in the key state" message 0100 41 '[0-9a-f]+ keys=000$'
check "Ctrl reaches the page" reported keydown-Control 1
check "swallowed P never reaches the page" never_reported 'keydown-[pP]'

# The key, not the character: Shift+1 is VK '1'; Alt combinations are system keys.
xdotool key shift+1
xdotool key alt+x
xdotool key Menu
xdotool key c
check "key after Shift+1 and Alt+X reaches the page" reported keydown-c
check "Shift+1 is the 1 key, Shift down in the key state" message 0100 31 '[0-9a-f]+ keys=100$'
check "Shift+1 types its character in the page" reported 'keydown-!' 1
check "Alt+X is a system key, Alt down in the key state" message 0104 58 '[0-9a-f]+ keys=001$'
check "Menu key is VK_APPS" message 0100 5d

# A cancelled navigation leaves the page where it is.
xdotool mousemove --window "$window" 100 170 click 1
check "sentinel address through the hook" \
  wait_for_line "$out" '^navigate https://sentinel\.invalid/action\?item=A&exit=on frame=$' 60
xdotool key d
check "page still there after the cancel" reported keydown-d

# The page's new windows open as a browser opens them.
xdotool mousemove --window "$window" 100 30 click 1
check "target=_blank through the hook as a new window" \
  wait_for_line "$out" "^navigate file://$work/popup\.html frame=_blank\$" 60
popup=$(timeout 60 xdotool search --sync --onlyvisible --name '^Popup Page$' 2>/dev/null | head -1)
check "target=_blank opens a window" test -n "$popup"
[ -n "$popup" ] && wmctrl -i -c "$popup"
for _ in $(seq 1 50); do
  [ -z "$(xdotool search --onlyvisible --name '^Popup Page$' 2>/dev/null)" ] && break
  sleep 0.1
done
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool mousemove --window "$window" 100 100 click 1
popup=$(timeout 60 xdotool search --sync --onlyvisible --name '^Popup Page$' 2>/dev/null | head -1)
check "window.open opens a window" test -n "$popup"
size=$(xdotool getwindowgeometry "${popup:-0}" 2>/dev/null | sed -n 's/.*Geometry: //p')
expect_eq "window.open's size kept" "$size" "320x240"
check "the program keeps running with its windows open" kill -0 "$(cat "$work/pid")"

# A close posted from inside the hook ends the loop; the exit hook runs.
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool mousemove --window "$window" 100 240 click 1
check "close posted from the hook" wait_for_line "$out" '^close-posted$' 60
check "message loop ended, exit hook ran" wait_for_line "$out" '^exit-instance$' 60
wait_for_line "$work/rc" . 60
expect_eq "exit code 0" "$(cat "$work/rc" 2>/dev/null)" 0
check "no GTK criticals" bash -c '! grep -qE "CRITICAL|WARNING" "$0"' "$work/err"

# Started minimised, the frame still ends up maximised and on screen.
rm -f "$work/pid" "$work/rc"
out="$work/out-minimised"
(
  "$driver" "$work/page.html" 2 >"$out" 2>/dev/null &
  echo $! >"$work/pid"
  wait $!
) &
check "minimised start: page loaded" reported ready 60
expect_eq "minimised start: placement read as minimised" "$(grep '^placement ' "$out" | head -1)" "placement 2"
expect_eq "minimised start: placement once maximised" "$(grep '^placement ' "$out" | sed -n 2p)" "placement 3"
window=$(xdotool search --onlyvisible --name '^Backend Driver é$' 2>/dev/null | head -1)
state=$(xprop -id "${window:-0}" _NET_WM_STATE 2>/dev/null)
check "minimised start: maximised on screen" \
  bash -c '[[ $0 == *MAXIMIZED_VERT* && $0 == *MAXIMIZED_HORZ* && $0 != *HIDDEN* ]]' "$state"
wmctrl -i -c "${window:-0}"
check "minimised start: closing ends the loop" wait_for_line "$out" '^exit-instance$' 60

e2e_finish
