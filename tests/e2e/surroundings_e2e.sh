#!/usr/bin/env bash
# The real Linux stub in odd surroundings a user's machine can hand it: a
# FIFO where its settings file should be, a settings lock held by a stuck
# process, a file-size limit smaller than its index page, a relative TMPDIR
# and low descriptor limits. Each run either shows its page and activates a
# product, or ends with its message; in every case it ends when asked and
# leaves no work folder.
#
# Usage: surroundings_e2e.sh [CASE...]   (all cases when none are named;
# LARKSPAN_BUILD_DIR: another host build folder)
# The page submits its own form once loaded; the product, a script, leaves a
# marker. The probe module (GTK_MODULES) logs loads and message boxes and
# answers the boxes with OK.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
e2e_name="surroundings e2e (host)"
host_e2e_setup
need_tools xdotool wmctrl flock mkfifo

host_e2e_start --physical

title="Odd Surroundings"
markers="$work/markers"
mkdir -p "$markers" "$work/src"
# Longer than the file-size limit of the fsize case: the index page's write
# is the one that fails.
{
  printf '<html><head><title>ZEL_REPLACE_EBOOKNAME</title></head><body><h1>ZEL_REPLACE_EBOOKNAME</h1>\n'
  printf '<!-- %s -->\n' "$(head -c 12000 /dev/zero | tr '\0' 'p')"
  printf 'REPLACEPRODUCTS\n<script>setTimeout(function () { document.forms.appsel.submit(); }, 50);</script>\n'
  printf '</body></html>\n'
} >"$work/src/index.html"
cat >"$work/src/Tool.sh" <<'EOF'
#!/bin/sh
echo ran >"$SURROUNDINGS_MARKER"
EOF
"$merge" -o "$work/package" --stub "$stub" --title "$title" "$work/src/index.html" "$work/src/Tool.sh" \
  >"$work/merge.out" 2>&1
[ -s "$work/package" ] || { cat "$work/merge.out"; echo "$e2e_name: the package was not built"; exit 1; }

# run_stub RUN SETUP [VAR=VALUE...]: the package started from $work/RUN/cwd
# after the shell commands SETUP (limits), with a private configuration and,
# unless a VAR says otherwise, temporary folder; its exit code lands in
# $work/RUN/rc. Descriptor 9 (a lock the test holds) stays with the test.
run_stub() {
  local run=$1 setup=$2 dir="$work/$1"
  shift 2
  mkdir -p "$dir/tmp" "$dir/cwd" "$dir/config"
  (
    cd "$dir/cwd" || exit
    bash -c "$setup"'; exec "$@"' setup env TMPDIR="$dir/tmp" XDG_CONFIG_HOME="$dir/config" \
      GTK_MODULES="$probe" LARKSPAN_PROBE_LOG="$dir/probe.log" LARKSPAN_PROBE_ANSWER=ok \
      SURROUNDINGS_MARKER="$markers/$run" "$@" "$work/package" >"$dir/out" 2>&1 9>&- &
    echo $! >"$dir/pid"
    wait $!
    echo $? >"$dir/rc"
  ) &
}

# work_folders RUN [FOLDER]: work folders left in the run's temporary folder
# (or in FOLDER).
work_folders() { find "${2:-$work/$1/tmp}" -mindepth 1 -maxdepth 1 -name 'Package*' 2>/dev/null; }

# shown_and_activated RUN: the page loads and the product runs from it.
shown_and_activated() {
  check "$1: the page loads" poll 60 has_line "$work/$1/probe.log" '^load-finished uri=file:///'
  check "$1: the product is activated" poll 60 test -s "$markers/$1"
}

# closed RUN [FOLDER]: the window closed, the run ends with 0 and leaves no
# work folder in its temporary folder (or in FOLDER).
closed() {
  local window
  window=$(poll 30 main_window "$title")
  wmctrl -i -c "${window:-0}"
  ended "$@"
}
ended() {
  check "$1: the run ends" poll 60 test -s "$work/$1/rc"
  expect_eq "$1: exit code" "$(cat "$work/$1/rc" 2>/dev/null)" 0
  expect_eq "$1: no work folder left" "$(work_folders "$@")" ""
}

settings_file() { echo "$work/$1/config/Fernhollow/$title.ini"; }

# ---- the cases ------------------------------------------------------------------

# A FIFO where the settings file goes: read as no settings, never replaced.
case_fifo() {
  mkdir -p "$work/fifo/config/Fernhollow"
  mkfifo "$(settings_file fifo)"
  run_stub fifo :
  shown_and_activated fifo
  closed fifo
  check "fifo: the FIFO is left as it was" test -p "$(settings_file fifo)"
}

# The settings lock held by a process that never lets go: the activation
# goes ahead without remembering the choice.
case_lock() {
  mkdir -p "$work/lock/config/Fernhollow"
  exec 9>"$(settings_file lock).lock"
  flock -x 9
  run_stub lock :
  shown_and_activated lock
  closed lock
  exec 9>&-
  check "lock: no value written past the held lock" test ! -e "$(settings_file lock)"
}

# A file-size limit below the index page's size: the write fails as a write,
# with its message, and what was written is taken back.
case_fsize() {
  run_stub fsize 'ulimit -f 8'
  check "fsize: says the page cannot be written" \
    poll 60 has_line "$work/fsize/probe.log" \
    "^dialog title=$title type=error .* text=Failed to write file $work/fsize/tmp/Package[0-9x]*/index.html\$"
  ended fsize
  check "fsize: no page shown" bash -c '! grep -q "^load-finished " "$0"' "$work/fsize/probe.log"
}

# A relative TMPDIR: the work folder goes where it names, from the folder
# the stub was started in, and the page shows from there.
case_reltmp() {
  mkdir -p "$work/reltmp/cwd/reltmp"
  run_stub reltmp : TMPDIR=reltmp
  shown_and_activated reltmp
  check "reltmp: the page shows from the work folder under the starting folder" \
    has_line "$work/reltmp/probe.log" "^load-finished uri=file://$work/reltmp/cwd/reltmp/Package[0-9x]*/index.html\$"
  closed reltmp "$work/reltmp/cwd/reltmp"
}

# A soft descriptor limit far below what the web view needs: raised to the
# hard limit at start. Only the soft one is lowered here.
case_nofile() {
  run_stub nofile 'ulimit -Sn 16'
  shown_and_activated nofile
  closed nofile
}

# A hard descriptor limit that low: nothing can raise it, so the stub says
# so before it writes anything, and ends.
case_nofile_hard() {
  run_stub nofile-hard 'ulimit -n 16'
  check "nofile-hard: says how many files it needs" \
    poll 60 has_line "$work/nofile-hard/probe.log" \
    "^dialog title=Ebook type=error .* text=Only 16 files may be open at once \\(ulimit -n\\); this program needs 64\\.\$"
  check "nofile-hard: the run ends" poll 60 test -s "$work/nofile-hard/rc"
  expect_eq "nofile-hard: exit code" "$(cat "$work/nofile-hard/rc" 2>/dev/null)" 1
  expect_eq "nofile-hard: nothing written to the temporary folder" "$(ls -A "$work/nofile-hard/tmp")" ""
}

all_cases=(fifo lock fsize reltmp nofile nofile_hard)
for name in "${@:-${all_cases[@]}}"; do
  if [[ " ${all_cases[*]} " == *" $name "* ]]; then
    "case_$name"
  else
    not_ok "no case named $name"
  fi
done

e2e_finish
