#!/usr/bin/env bash
# The Linux stub ended from outside takes the road of the user's close: the
# window goes, the exit processing waits for launched products, the work
# folder is removed and the program exits 0.
# - SIGTERM (logout, kill), SIGHUP (terminal closed) and SIGINT (Ctrl+C)
#   during a run; a SIGHUP the program was started with ignored (nohup)
#   stays ignored.
# - The X display killed during a run (an X server of the test's own).
# - A product still running from the work folder: a signal ends the program
#   at once all the same, with the window or without it (the exit box
#   ticked, the program waiting for the product); the folder stays while the
#   product uses it, and a later run removes it once the product has ended.
# - A signal while the terms prompt waits declines the terms: exit code 1,
#   nothing written, no work folder.
# - A product that starts a helper in the work folder and ends at once: with
#   the exit box ticked, the program and its folder stay until the helper
#   ends too.
# - A product that starts a daemon (its own session, working folder '/',
#   every inherited descriptor closed) and ends: the daemon holds nothing of
#   the folder, and the program exits and removes the folder once its window
#   has closed.
# - Killed outright (SIGKILL), a run leaves its work folder; the next run
#   removes it, but neither a folder without a lock file nor the folder of a
#   run that still lives, nor one that a product of the killed run still
#   reads from (until that product has ended).
# - A package with a product named Larkspan.lock: activated, it does not
#   take the place of the run's lock, and a later run leaves the folder be.
#
# Usage: ended_e2e.sh   (LARKSPAN_BUILD_DIR: another host build folder)
# Each run has its own temporary folder, runtime folder and settings; the
# probe module (GTK_MODULES) logs the page's title and the dialogs. A failed
# run keeps its files in build/e2e-artifacts/ended/.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
e2e_name="ended e2e (host)"
host_e2e_setup
need_tools Xvfb xdotool xwininfo

work=$(mktemp -d)
work=$(cd "$work" && pwd -P)
markers="$work/markers"
private_x=""
finish() {
  local pidfile
  touch "$markers/Waiter.release" 2>/dev/null
  for pidfile in "$work"/*/pid; do
    [ -f "$pidfile" ] && kill -KILL "$(cat "$pidfile")" 2>/dev/null
  done
  [ -n "$private_x" ] && kill "$private_x" 2>/dev/null
  stop_display
  rm -rf "$artifacts/ended"
  if [ "$e2e_failed" -ne 0 ]; then
    mkdir -p "$artifacts/ended" && cp -r "$work"/. "$artifacts/ended"/ 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT
start_display

# ---- packages -------------------------------------------------------------------

src="$work/src"
mkdir -p "$src" "$markers" "$work/home" "$work/data" "$work/cache"
# The page reports, through its title, where its Activate button is once it
# has loaded, and that its form was submitted.
cat >"$src/index.html" <<'EOF'
<html><head><title>ZEL_REPLACE_EBOOKNAME</title>
<script>
window.addEventListener('load', function () {
  var r = document.querySelector('input[type=submit]').getBoundingClientRect();
  document.title = 'ready activate=' + Math.round(r.left + r.width / 2) + ',' + Math.round(r.top + r.height / 2);
});
document.addEventListener('submit', function () { document.title = 'submitted'; }, true);
</script></head>
<body>
<h1>ZEL_REPLACE_EBOOKNAME</h1>
REPLACEPRODUCTS
</body></html>
EOF
# The same page with the exit box ticked once it has loaded.
sed "s|window.addEventListener('load', function () {|&\\n  document.querySelector('input[name=exit]').checked = true;|" \
  "$src/index.html" >"$src/index-exit.html"
# marks NAME: shell lines that record their process's id in
# $ENDED_MARKERS/NAME.marker. holds NAME: those lines, then a wait until the
# test releases NAME (bounded, so that a failed run leaves nothing behind for
# long).
marks() {
  sed "s/@NAME@/$1/g" <<'EOF'
echo $$ >"$ENDED_MARKERS/@NAME@.draft"
mv "$ENDED_MARKERS/@NAME@.draft" "$ENDED_MARKERS/@NAME@.marker"
EOF
}
holds() {
  marks "$1"
  sed "s/@NAME@/$1/g" <<'EOF'
i=0
while [ ! -e "$ENDED_MARKERS/@NAME@.release" ] && [ $i -lt 1200 ]; do
  i=$((i + 1))
  sleep 0.1
done
EOF
}
# The product records its process id, then runs until released.
{ echo '#!/bin/sh'; holds Waiter; } >"$src/Waiter.sh"
# The product starts a helper in the background and ends at once; the helper
# runs from the work folder, records its process id and runs until released.
{
  echo '#!/bin/sh'
  echo 'cd "$(dirname "$0")" || exit 1'
  echo "sh -c '"
  holds Helper
  echo "' &"
  marks Starter
} >"$src/Starter.sh"
# The product starts a daemon as daemons start: a session of its own, '/'
# for its working folder, nothing inherited left open. Then it ends.
{
  echo '#!/bin/sh'
  echo "setsid sh -c 'cd / || exit 1; exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-"
  holds Daemon
  echo "' </dev/null >/dev/null 2>&1 &"
  marks Spawner
} >"$src/Spawner.sh"
# The product reads its own file every second, and notes every read (and
# every failed one) until released.
{
  echo '#!/bin/sh'
  marks Reader
  cat <<'EOF2'
i=0
while [ ! -e "$ENDED_MARKERS/Reader.release" ] && [ $i -lt 600 ]; do
  if cat "$0" >/dev/null 2>&1; then echo ok >>"$ENDED_MARKERS/Reader.reads"
  else echo failed >>"$ENDED_MARKERS/Reader.reads"; fi
  i=$((i + 1))
  sleep 1
done
EOF2
} >"$src/Reader.sh"
# A product whose name was once the lock file's.
mkdir -p "$src/lockname"
printf '#!/bin/sh\nexit 0\n' >"$src/lockname/Larkspan.lock"

# make_package FILE TITLE PRODUCT [merge options...]: the page and the
# product. The merge tool's exit code is not relied on: the package it
# writes is.
# PAGE (default index.html) picks another page of $src.
make_package() {
  local file=$1 title=$2 product=$3 page=index.html
  shift 3
  if [ "${1:-}" = --page ]; then
    page=$2
    shift 2
  fi
  local staged="$work/pages/$title"
  mkdir -p "$staged"
  cp "$src/$page" "$staged/index.html"
  (
    "$merge" -o "$file" --stub "$stub" --title "$title" --publisher "Quillmark Press" "$@" \
      "$staged/index.html" "$product" || true
  ) >>"$work/merge.out" 2>&1
  check "package $title written" test -s "$file"
}

plain="$work/Evening-Post"
make_package "$plain" "Evening Post" "$src/Waiter.sh"
terms="$work/Fine-Print"
make_package "$terms" "Fine Print" "$src/Waiter.sh" --terms
starter="$work/Morning-Post"
make_package "$starter" "Morning Post" "$src/Starter.sh" --page index-exit.html
waiting="$work/Night-Post"
make_package "$waiting" "Night Post" "$src/Waiter.sh" --page index-exit.html
spawner="$work/Daily-Post"
make_package "$spawner" "Daily Post" "$src/Spawner.sh" --page index-exit.html
reader="$work/Weekly-Post"
make_package "$reader" "Weekly Post" "$src/Reader.sh"
lockname="$work/Lock-Post"
make_package "$lockname" "Lock Post" "$src/lockname/Larkspan.lock"

# ---- running the stub -------------------------------------------------------------

# How the runs start with regard to signals: as a program in the foreground
# of a terminal, which a script's background job is not (it ignores SIGINT).
stub_signals=(--default-signal=INT)

# run_stub RUN PACKAGE [VAR=VALUE...]: starts the package from $work/RUN/cwd
# with a temporary folder, runtime folder and settings of its own; its exit
# code lands in $work/RUN/rc.
run_stub() {
  local dir="$work/$1" package=$2
  shift 2
  mkdir -p "$dir/tmp" "$dir/cwd" "$dir/runtime" "$dir/config"
  chmod 700 "$dir/runtime"
  (
    cd "$dir/cwd" || exit
    env "${stub_signals[@]}" HOME="$work/home" TMPDIR="$dir/tmp" XDG_CONFIG_HOME="$dir/config" \
      XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$dir/runtime" \
      DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" GIO_USE_VFS=local NO_AT_BRIDGE=1 \
      ENDED_MARKERS="$markers" GTK_MODULES="$probe" LARKSPAN_PROBE_LOG="$dir/probe.log" \
      LARKSPAN_PROBE_REPORT_LOAD_FINISHED=1 "$@" "$package" >"$dir/out" 2>&1 &
    echo $! >"$dir/pid"
    wait $!
    echo $? >"$dir/rc"
  ) &
}

pid_of() { cat "$work/$1/pid" 2>/dev/null; }
running() { kill -0 "$(pid_of "$1")" 2>/dev/null && [ ! -e "$work/$1/rc" ]; }

# exit_code RUN: the run's exit code once it has ended (within 60 s).
exit_code() {
  poll 60 test -s "$work/$1/rc" && cat "$work/$1/rc" || echo running
}

work_folders() {
  find "$work/$1/tmp" -mindepth 1 -maxdepth 1 -name 'Package*' 2>/dev/null
}
no_work_folder() { [ -z "$(work_folders "$1")" ]; }

# signal_mask RUN FIELD: SigCgt (caught) or SigIgn (ignored) of the run's process.
signal_mask() {
  awk -v field="$2:" '$1 == field { print $2 }' "/proc/$(pid_of "$1")/status" 2>/dev/null
}
# in_mask RUN FIELD SIGNAL...: every signal is in the run's mask.
in_mask() {
  local run=$1 field=$2 mask signal
  shift 2
  mask=$(signal_mask "$run" "$field")
  [ -n "$mask" ] || return 1
  for signal in "$@"; do
    (((0x$mask >> ($(kill -l "$signal") - 1)) & 1)) || return 1
  done
}
catches() { in_mask "$1" SigCgt "${@:2}"; }
ignores() { in_mask "$1" SigIgn "${@:2}"; }

# loaded RUN: the page has loaded (waits up to 60 s).
loaded() { poll 60 has_line "$work/$1/probe.log" '^load-finished '; }

# started RUN: the page has loaded in one work folder and the program watches
# for the signals that end it.
started() {
  local run=$1
  check "$run: the page loads" loaded "$run"
  check "$run: one work folder" test "$(work_folders "$run" | wc -l)" -eq 1
  check "$run: SIGTERM, SIGHUP and SIGINT are caught" poll 30 catches "$run" TERM HUP INT
}

# ended RUN: the work folder goes within ten seconds and the program exits 0.
ended() {
  local run=$1
  check "$run: the work folder removed" poll 10 no_work_folder "$run"
  expect_eq "$run: exit code" "$(exit_code "$run")" 0
}

# ---- signals during a run -------------------------------------------------------------

for signal in TERM HUP INT; do
  run="sig$signal"
  run_stub "$run" "$plain"
  started "$run"
  kill -s "$signal" "$(pid_of "$run")"
  ended "$run"
done

# Started as nohup starts it: SIGHUP stays ignored, the others still end it.
stub_signals=(--default-signal=INT --ignore-signal=HUP)
run=nohup
run_stub "$run" "$plain"
check "$run: the page loads" loaded "$run"
check "$run: SIGTERM and SIGINT are caught" poll 30 catches "$run" TERM INT
check "$run: SIGHUP stays ignored" ignores "$run" HUP
if catches "$run" HUP; then not_ok "$run: SIGHUP caught all the same"; else ok "$run: SIGHUP not caught"; fi
kill -s HUP "$(pid_of "$run")"
# An ignored signal is discarded when it is sent: nothing is left to happen.
check "$run: still running after SIGHUP" running "$run"
check "$run: the work folder stays" test "$(work_folders "$run" | wc -l)" -eq 1
kill -s TERM "$(pid_of "$run")"
ended "$run"
stub_signals=(--default-signal=INT)

# ---- the display goes away ------------------------------------------------------------

# An X server of this test's own, killed during the run.
fifo="$work/displayfd"
mkfifo "$fifo"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$fifo" >/dev/null 2>&1 &
private_x=$!
read -r -t 60 number <"$fifo"
check "a private X server" test -n "${number:-}"
run=display
run_stub "$run" "$plain" DISPLAY=":${number:-0}"
started "$run"
kill "$private_x"
wait "$private_x" 2>/dev/null
private_x=""
ended "$run"

# ---- a product still running ----------------------------------------------------------

# activate RUN TITLE: a real click on Activate in the run's main window (the
# package's only product is chosen); sets $window.
activate() {
  local run=$1 point origin_x origin_y
  window=$(poll 30 main_window "$2")
  check "$run: the main window shows" test -n "$window"
  check "$run: the page reports its Activate button" \
    poll 60 has_line "$work/$run/probe.log" '^page-title ready activate=[0-9]+,[0-9]+$'
  point=$(sed -n 's/^page-title ready activate=//p' "$work/$run/probe.log" | tail -1)
  origin_x=$(xwininfo -id "${window:-0}" 2>/dev/null | sed -n 's/.*Absolute upper-left X: *//p')
  origin_y=$(xwininfo -id "${window:-0}" 2>/dev/null | sed -n 's/.*Absolute upper-left Y: *//p')
  xdotool mousemove --sync $((${origin_x:-0} + ${point%,*})) $((${origin_y:-0} + ${point#*,})) click 1
  check "$run: the form is submitted" poll 60 has_line "$work/$run/probe.log" '^page-title submitted$'
}

# stays_while RUN WHAT PID: one cleanup round (5 s) and more later, the
# program and its work folder are still there for as long as WHAT (process
# PID) runs.
stays_while() {
  local run=$1 what=$2 pid=$3
  timeout 7 tail --pid="$(pid_of "$run")" -f /dev/null
  check "$run: the program outlasts a cleanup round while the $what runs" running "$run"
  check "$run: the work folder stays while the $what runs" test "$(work_folders "$run" | wc -l)" -eq 1
  check "$run: the $what still runs" kill -0 "$pid"
}

# The name of the lock file a run holds in its folder.
lock_name="Larkspan.lock - held while the run that made this folder, or any product it launched, still lives"

# gone PID: the process has ended.
gone() { ! kill -0 "$1" 2>/dev/null; }

# With the window: a signal ends the program at once; the folder, which the
# product runs from, stays.
run=product
run_stub "$run" "$plain"
started "$run"
activate "$run" "Evening Post"
check "$run: the product runs" poll 60 test -s "$markers/Waiter.marker"
product_pid=$(cat "$markers/Waiter.marker" 2>/dev/null)
product_folder=$(work_folders "$run")
kill -s TERM "$(pid_of "$run")"
check "$run: the window closes" poll 60 window_gone "${window:-0}"
expect_eq "$run: ends with 0 though the product runs" "$(exit_code "$run")" 0
check "$run: the product still runs" kill -0 "${product_pid:-0}"
check "$run: the folder the product runs from stays" test -f "$product_folder/Waiter.sh"

# Without the window: the exit box ticked, the program waits for the
# product; a signal ends the wait at once.
rm -f "$markers/Waiter.marker"
run=windowless
run_stub "$run" "$waiting"
started "$run"
activate "$run" "Night Post"
check "$run: the product runs" poll 60 test -s "$markers/Waiter.marker"
second_pid=$(grep -vx "${product_pid:-0}" "$markers/Waiter.marker" 2>/dev/null)
check "$run: the window closes by itself" poll 60 window_gone "${window:-0}"
stays_while "$run" product "${second_pid:-0}"
kill -s TERM "$(pid_of "$run")"
check "$run: SIGTERM ends the windowless program within seconds" poll 10 test -s "$work/$run/rc"
expect_eq "$run: exit code" "$(exit_code "$run")" 0
check "$run: the folder the product runs from stays" test "$(work_folders "$run" | wc -l)" -eq 1
windowless_folder=$(work_folders "$run")

# Once the products have ended, a later run removes both folders.
touch "$markers/Waiter.release"
check "the products end once released" poll 30 bash -c '! kill -0 "$0" 2>/dev/null && ! kill -0 "$1" 2>/dev/null' \
  "${product_pid:-0}" "${second_pid:-0}"
rm -f "$markers/Waiter.release"
check "the folders have sat still long enough" poll 60 older_than 11 "$windowless_folder"
run=after-product
run_stub "$run" "$plain" TMPDIR="$work/product/tmp"
check "$run: the page loads" loaded "$run"
check "$run: the folder of the ended product is removed" test ! -e "$product_folder"
kill -s TERM "$(pid_of "$run")"
expect_eq "$run: exit code" "$(exit_code "$run")" 0
run=after-windowless
run_stub "$run" "$plain" TMPDIR="$work/windowless/tmp"
check "$run: the page loads" loaded "$run"
check "$run: the folder of the ended product is removed" test ! -e "$windowless_folder"
kill -s TERM "$(pid_of "$run")"
expect_eq "$run: exit code" "$(exit_code "$run")" 0

# ---- a helper that outlives its product --------------------------------------------------

run=helper
run_stub "$run" "$starter"
started "$run"
activate "$run" "Morning Post"
check "$run: the product ran" poll 60 test -s "$markers/Starter.marker"
check "$run: its helper runs" poll 60 test -s "$markers/Helper.marker"
starter_pid=$(cat "$markers/Starter.marker" 2>/dev/null)
helper_pid=$(cat "$markers/Helper.marker" 2>/dev/null)
check "$run: the window closes by itself" poll 60 window_gone "${window:-0}"
check "$run: the product has ended" poll 60 gone "${starter_pid:-0}"
stays_while "$run" helper "${helper_pid:-0}"
touch "$markers/Helper.release"
check "$run: the work folder removed once the helper has ended" poll 60 no_work_folder "$run"
expect_eq "$run: exit code" "$(exit_code "$run")" 0

# ---- a daemon that leaves the folder alone ----------------------------------------------------

run=daemon
run_stub "$run" "$spawner"
started "$run"
activate "$run" "Daily Post"
check "$run: the product ran" poll 60 test -s "$markers/Spawner.marker"
check "$run: its daemon runs" poll 60 test -s "$markers/Daemon.marker"
daemon_pid=$(cat "$markers/Daemon.marker" 2>/dev/null)
check "$run: the window closes by itself" poll 60 window_gone "${window:-0}"
expect_eq "$run: the daemon works from /" "$(readlink "/proc/${daemon_pid:-0}/cwd")" /
# Two cleanup rounds at most once the product has ended: one to see it gone,
# one for exit to see the folder removed.
check "$run: the program exits and removes the folder while the daemon runs" poll 20 test -s "$work/$run/rc"
expect_eq "$run: exit code" "$(exit_code "$run")" 0
check "$run: the work folder removed" no_work_folder "$run"
check "$run: the daemon still runs" kill -0 "${daemon_pid:-0}"
touch "$markers/Daemon.release"
check "$run: the daemon ends once released" poll 30 gone "${daemon_pid:-0}"

# ---- killed outright ------------------------------------------------------------------------

# These runs share one temporary folder.
shared="$work/shared-tmp"
mkdir -p "$shared"
shared_folders() { find "$shared" -mindepth 1 -maxdepth 1 -name 'Package*' | sort; }

run=killed
run_stub "$run" "$plain" TMPDIR="$shared"
check "$run: the page loads" loaded "$run"
killed_folder=$(shared_folders)
check "$run: its folder holds the lock file" test -f "$killed_folder/$lock_name"
kill -s KILL "$(pid_of "$run")"
expect_eq "$run: killed" "$(exit_code "$run")" 137
expect_eq "$run: its folder is left behind" "$(shared_folders)" "$killed_folder"
# Marked, since the next run may take the same name for a folder of its own.
touch "$killed_folder/left-behind"
# Not a work folder of this program's: no lock file.
foreign="$shared/Package1000000000"
mkdir -p "$foreign"
echo kept >"$foreign/index.html"
check "$run: its folder has sat still long enough" poll 60 older_than 11 "$killed_folder"

run=live
run_stub "$run" "$plain" TMPDIR="$shared"
check "$run: the page loads" loaded "$run"
check "$run: the killed run's folder is removed" test ! -e "$killed_folder/left-behind"
check "$run: the folder without a lock file stays" test -f "$foreign/index.html"
live_folder=$(shared_folders | grep -vxF "$foreign")
check "$run: its own folder" test -f "$live_folder/$lock_name"
check "$run: its folder has sat still long enough" poll 60 older_than 11 "$live_folder"

run=next
run_stub "$run" "$plain" TMPDIR="$shared"
check "$run: the page loads" loaded "$run"
check "$run: the live run's folder stays" test -f "$live_folder/index.html"
check "$run: the folder without a lock file stays" test -f "$foreign/index.html"
expect_eq "$run: three folders" "$(shared_folders | wc -l)" 3
for run in next live; do
  kill -s TERM "$(pid_of "$run")"
  expect_eq "$run: exit code" "$(exit_code "$run")" 0
done
expect_eq "the runs' own folders are gone, the other stays" "$(shared_folders)" "$foreign"

# Killed while its product reads from the folder: the folder stays, and every
# read succeeds, until the product has ended.
reads() { cat "$markers/Reader.reads" 2>/dev/null | grep -c .; }
more_reads_than() { [ "$(reads)" -gt "$1" ]; }
run=killed-reader
run_stub "$run" "$reader" TMPDIR="$shared"
check "$run: the page loads" loaded "$run"
activate "$run" "Weekly Post"
check "$run: the product reads" poll 60 more_reads_than 0
reader_pid=$(cat "$markers/Reader.marker" 2>/dev/null)
reader_folder=$(shared_folders | grep -vxF "$foreign")
kill -s KILL "$(pid_of "$run")"
expect_eq "$run: killed" "$(exit_code "$run")" 137
check "$run: its folder has sat still long enough" poll 60 older_than 11 "$reader_folder"
run=while-reading
run_stub "$run" "$plain" TMPDIR="$shared"
check "$run: the page loads" loaded "$run"
seen=$(reads)
check "$run: the product reads on" poll 30 more_reads_than $((seen + 2))
check "$run: the killed run's folder stays while its product reads" test -f "$reader_folder/Reader.sh"
kill -s TERM "$(pid_of "$run")"
expect_eq "$run: exit code" "$(exit_code "$run")" 0
touch "$markers/Reader.release"
check "the reader ends once released" poll 30 gone "${reader_pid:-0}"
expect_eq "every read of the product succeeded" "$(grep -c failed "$markers/Reader.reads" 2>/dev/null)" 0
run=after-reading
run_stub "$run" "$plain" TMPDIR="$shared"
check "$run: the page loads" loaded "$run"
check "$run: the folder goes once its product has ended" test ! -e "$reader_folder"
kill -s TERM "$(pid_of "$run")"
expect_eq "$run: exit code" "$(exit_code "$run")" 0
expect_eq "only the folder without a lock file is left" "$(shared_folders)" "$foreign"

# ---- a product named as the lock file once was -----------------------------------------------

run=lockname
run_stub "$run" "$lockname" TMPDIR="$shared"
check "$run: the page loads" loaded "$run"
lockname_folder=$(shared_folders | grep -vxF "$foreign")
activate "$run" "Lock Post"
check "$run: the product written" poll 60 test -f "$lockname_folder/Larkspan.lock"
check "$run: the run's lock file stays" test -f "$lockname_folder/$lock_name"
check "$run: its folder has sat still long enough" poll 60 older_than 11 "$lockname_folder"
run=beside-lockname
run_stub "$run" "$plain" TMPDIR="$shared"
check "$run: the page loads" loaded "$run"
check "$run: the first run's folder is untouched" test -f "$lockname_folder/index.html"
check "$run: and so is its product" test -f "$lockname_folder/Larkspan.lock"
for run in beside-lockname lockname; do
  kill -s TERM "$(pid_of "$run")"
  expect_eq "$run: exit code" "$(exit_code "$run")" 0
done
expect_eq "both runs' folders are gone" "$(shared_folders)" "$foreign"

# ---- a signal while the terms prompt waits ------------------------------------------------

run=terms
run_stub "$run" "$terms"
check "$run: the prompt waits" poll 60 has_line "$work/$run/probe.log" '^dialog title=Fine Print type=question '
check "$run: SIGTERM is caught" poll 30 catches "$run" TERM
kill -s TERM "$(pid_of "$run")"
expect_eq "$run: the terms declined, exit code 1" "$(exit_code "$run")" 1
check "$run: nothing accepted" bash -c '! grep -qs "^Terms=1" "$0"' "$work/$run/config/Fernhollow/Fine Print.ini"
expect_eq "$run: nothing left in the temporary folder" "$(ls -A "$work/$run/tmp")" ""
check "$run: no page loaded" bash -c '! grep -q "^load-finished " "$0"' "$work/$run/probe.log"

e2e_finish
