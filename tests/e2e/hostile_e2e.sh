#!/usr/bin/env bash
# Hostile packages against the real Linux stub: a good package from
# larkspan-merge, rewritten by larkspan_package_forger from a one-line
# description per case (bad entry names, counts, offsets and sizes, odd index
# pages, branding texts without their NUL, a file cut short, a sealed package
# damaged after it was built, or one without the seal). Each case is
# either refused with a clear message (and exits as after any failed start)
# or shown correctly, and in either case writes nothing outside its work
# folder and leaves no work folder behind.
#
# Usage: hostile_e2e.sh [CASE...]   (all cases when none are named)
# Every run has a private TMPDIR, HOME and XDG_CONFIG_HOME and runs in the
# package's own folder; the listings of all of them before and after are
# compared, and the real /tmp is searched for anything named like the case.
# The GTK probe module (GTK_MODULES) logs the message boxes and answers them
# with OK, and logs the page the view finished loading.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
source "$root/scripts/display-env"
e2e_name="hostile e2e (host)"

build=${LARKSPAN_BUILD_DIR:-$root/build/host}
merge="$build/larkspan-merge"
stub="$build/larkspan"
probe="$build/liblarkspan_gtk_probe.so"
forger="$build/larkspan_package_forger"
for file in "$merge" "$stub" "$probe" "$forger"; do
  [ -f "$file" ] || { echo "$e2e_name: missing $file (build the host target first)"; exit 1; }
done

# The cases. The description is what the forger changes in the good package
# (see tests/helpers/package_forge.h); slot 0 holds index.html, slot 1
# logo.gif (6 bytes), slot 2 "Read Me.txt" (7 bytes). Then the exit code, the
# caption of the window or the message box, and "shown" (with, after a colon,
# a text the composed page must hold) or the message. {length} is the forged
# file's length, {stub} where the payload begins (either with +K or -K),
# {TEXT*K} the text K times.
cases=$(cat <<'EOF'
good                | -                                          | 0 | Hostile Harbour | shown: <a href="https://quillmark.example/">Quillmark Press</a>
name-dotdot         | name[1]=..                                 | 0 | Hostile Harbour | Damaged package: entry 1: the name ".." names a folder
name-slash          | name[1]=../../../../../../../../../../../../tmp/larkspan-hostile-name-slash.gif | 0 | Hostile Harbour | Damaged package: entry 1: the name "../../../../../../../../../../../../tmp/larkspan-hostile-name-slash.gif" contains a path separator or a colon
name-absolute       | name[1]=/tmp/larkspan-hostile-name-absolute.gif | 0 | Hostile Harbour | Damaged package: entry 1: the name "/tmp/larkspan-hostile-name-absolute.gif" contains a path separator or a colon
name-backslash      | name[1]="..\\..\\larkspan-hostile-name-backslash.gif" | 0 | Hostile Harbour | Damaged package: entry 1: the name "..\..\larkspan-hostile-name-backslash.gif" contains a path separator or a colon
name-colon          | name[1]=logo.gif:larkspan-hostile-name-colon | 0 | Hostile Harbour | Damaged package: entry 1: the name "logo.gif:larkspan-hostile-name-colon" contains a path separator or a colon
name-drive          | name[2]=C:x                                | 0 | Hostile Harbour | Damaged package: entry 2: the name "C:x" contains a path separator or a colon
name-con            | name[2]=CON                                | 0 | Hostile Harbour | Damaged package: entry 2: the name "CON" is a device name
name-aux            | name[1]=aux.txt                            | 0 | Hostile Harbour | Damaged package: entry 1: the name "aux.txt" is a device name
name-lpt            | name[1]="LPT1 .gif"                        | 0 | Hostile Harbour | Damaged package: entry 1: the name "LPT1 .gif" is a device name
name-empty          | name[1]=""                                 | 0 | Hostile Harbour | Damaged package: entry 1: the name is empty
name-unterminated   | name[1]=n*92                               | 0 | Hostile Harbour | Damaged package: entry 1: the name is not terminated
name-control        | name[1]="bell\x07tab\t.gif"                | 0 | Hostile Harbour | Damaged package: entry 1: the name contains a control character
name-wildcard       | name[1]="what?.gif"                        | 0 | Hostile Harbour | Damaged package: entry 1: the name "what?.gif" contains one of < > " | ? *, which file names cannot hold
name-latin1         | name[1]="caf\xe9/larkspan-hostile-name-latin1.gif" | 0 | Hostile Harbour | Damaged package: entry 1: the name "café/larkspan-hostile-name-latin1.gif" contains a path separator or a colon
count-101           | count=101                                  | 0 | Hostile Harbour | Damaged package: the directory lists 101 entries, more than 100
count-max           | count=0xFFFFFFFF                           | 0 | Hostile Harbour | Damaged package: the directory lists 4294967295 entries, more than 100
entry-past-end      | offset[1]=end                              | 0 | Hostile Harbour | Damaged package: entry 1: "logo.gif" reaches byte {length+6}, past the end of the {length}-byte program file
entry-wraps         | offset[1]=0xFFFFFFF0 size[1]=0x20          | 0 | Hostile Harbour | Damaged package: entry 1: "logo.gif" reaches byte 4294967312, past the end of the {length}-byte program file
entry-size-max      | size[0]=0xFFFFFFFF                         | 0 | Hostile Harbour | Damaged package: entry 0: "index.html" reaches byte {stub+4294967295}, past the end of the {length}-byte program file
index-empty         | size[0]=0                                  | 0 | Hostile Harbour | Cannot find REPLACEPRODUCTS tag in index page
index-no-tag        | text[0]="<html><body><h1>ZEL_REPLACE_EBOOKNAME</h1></body></html>" | 0 | Hostile Harbour | Cannot find REPLACEPRODUCTS tag in index page
index-64mib         | page[0]=64M                                | 0 | Hostile Harbour | shown: <p id=end>Quillmark Press</p></body></html>
branding-no-nul     | title=T*60 publisher=P*100 link=L*796      | 0 | {T*60}          | shown: <a href="{L*796}">{P*100}</a>
branding-alt-no-nul | title="" alt-title=A*104                   | 0 | {A*104}         | shown: <a href="https://quillmark.example/">Quillmark Press</a>
branding-stale      | title=Tampered checksum=keep               | 1 | Ebook           | Branding check failure (software corrupted)
cut-in-payload      | truncate=end-58                            | 0 | Hostile Harbour | Damaged package: entry 1: "logo.gif" reaches byte {length+3}, past the end of the {length}-byte program file
digest-flip-index   | flip[0]=60                                 | 0 | Hostile Harbour | Damaged package: entry 0 ("index.html") does not match its digest
digest-flip-picture | flip[1]=0                                  | 0 | Hostile Harbour | Damaged package: entry 1 ("logo.gif") does not match its digest
digest-flip-product | flip[2]=6                                  | 0 | Hostile Harbour | shown: <a href="https://quillmark.example/">Quillmark Press</a>
digest-directory    | name[1]=logo.gie digest=keep               | 0 | Hostile Harbour | Damaged package: its contents do not match the digest it was built with
digest-wrong        | digest=wrong                               | 0 | Hostile Harbour | Damaged package: its contents do not match the digest it was built with
digest-flip-table   | flip-file=end-1                            | 0 | Hostile Harbour | Damaged package: its contents do not match the digest it was built with
digest-flip-image   | flip-directory=108                         | 0 | Hostile Harbour | Damaged package: its contents do not match the digest it was built with
digest-alt-title    | alt-title=Zed digest=keep                  | 0 | Hostile Harbour | Damaged package: its contents do not match the digest it was built with
digest-table-past   | table=end                                  | 0 | Hostile Harbour | Damaged package: its digest table reaches byte {length+48}, past the end of the {length}-byte program file
digest-table-wraps  | table=0xFFFFFFF8                           | 0 | Hostile Harbour | Damaged package: its digest table reaches byte 4294967336, past the end of the {length}-byte program file
digest-version      | version=3                                  | 0 | Hostile Harbour | Damaged package: its digest has version 3, which this program cannot check
tag-zeroed          | tag=none flip[1]=0                         | 0 | Hostile Harbour | shown: <a href="https://quillmark.example/">Quillmark Press</a>
tag-junk            | tag=junk flip[2]=6                         | 0 | Hostile Harbour | shown: <a href="https://quillmark.example/">Quillmark Press</a>
EOF
)

host_e2e_start

# ---- the good package ----------------------------------------------------------

mkdir -p "$work/source"
cat >"$work/source/index.html" <<'EOF'
<html><head><title>ZEL_REPLACE_EBOOKNAME</title></head>
<body><h1>ZEL_REPLACE_EBOOKNAME</h1>
<p>Published by <a href="ZEL_REPLACE_LINK">ZEL_REPLACE_NAME</a></p>
<p><img src="logo.gif"></p>
REPLACEPRODUCTS
</body></html>
EOF
printf 'GIF89a' >"$work/source/logo.gif"
printf 'read me' >"$work/source/notes.txt"
good="$work/source/Hostile"
# The builder's own exit code is not the point here; the package it leaves is
# checked by forging it (which finds both blocks) and by the "good" case.
("$merge" -o "$good" --stub "$stub" --title "Hostile Harbour" --publisher "Quillmark Press" \
  --link "https://quillmark.example/" index.html="$work/source/index.html" "$work/source/logo.gif" \
  "Read Me.txt=$work/source/notes.txt" || true) >"$work/source/merge.out" 2>&1
[ -s "$good" ] || { cat "$work/source/merge.out"; echo "$e2e_name: the good package was not built"; exit 1; }
stub_length=$(stat -c %s "$stub")

# ---- helpers ------------------------------------------------------------------

trim() {
  local s=$1
  s=${s#"${s%%[![:space:]]*}"}
  printf '%s' "${s%"${s##*[![:space:]]}"}"
}

# expand TEXT LENGTH: the placeholders of the table filled in.
expand() {
  local text=$1 length=$2 out="" inner value
  while [[ $text =~ ^([^{]*)\{([^}]*)\}(.*)$ ]]; do
    out+=${BASH_REMATCH[1]}
    inner=${BASH_REMATCH[2]}
    text=${BASH_REMATCH[3]}
    if [[ $inner =~ ^length([+-][0-9]+)?$ ]]; then
      value=$((length ${BASH_REMATCH[1]:-+0}))
    elif [[ $inner =~ ^stub([+-][0-9]+)?$ ]]; then
      value=$((stub_length ${BASH_REMATCH[1]:-+0}))
    elif [[ $inner =~ ^(.*)\*([0-9]+)$ ]]; then
      printf -v value "%${BASH_REMATCH[2]}s" ""
      value=${value// /"${BASH_REMATCH[1]}"}
    else
      value="{$inner}"
    fi
    out+=$value
  done
  printf '%s' "$out$text"
}

# The probe writes a backslash as \\ and a line break as \n.
probe_escape() {
  local t=${1//\\/\\\\}
  printf '%s' "${t//$'\n'/\\n}"
}

# wait_for_line FILE PATTERN SECONDS: until a line of FILE matches.
wait_for_line() {
  local file=$1 pattern=$2 tenths=$(($3 * 10)) i
  for ((i = 0; i < tenths; i++)); do
    grep -qE -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# exit_code DIR SECONDS: the run's exit code once it has ended, else "running".
exit_code() {
  wait_for_line "$1/rc" . "$2" && cat "$1/rc" || echo running
}

# listing DIR: every file and folder under DIR with its type, size and mode.
listing() {
  (cd "$1" && find . -mindepth 1 -printf '%P %y %s %m\n' | LC_ALL=C sort)
}

# The real /tmp's entries named like the case: the names that try to leave
# the work folder are all called larkspan-hostile-CASE.
real_tmp_like() {
  find /tmp -maxdepth 1 -name "*larkspan-hostile-$1*" -printf '%f\n' 2>/dev/null | LC_ALL=C sort
}

# close_run DIR CAPTION: asks the run's window captioned CAPTION to close,
# again every two seconds, until the run has ended (at most 60 s).
close_run() {
  local id i
  for ((i = 0; i < 600; i++)); do
    [ -s "$1/rc" ] && return 0
    if ((i % 20 == 0)); then
      for id in $(xdotool search --onlyvisible --pid "$(cat "$1/pid")" 2>/dev/null); do
        [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$2" ] && wmctrl -i -c "$id"
      done
    fi
    sleep 0.1
  done
  return 1
}

# ---- one case ------------------------------------------------------------------

run_case() {
  local name=$1 description=$2 expected_exit=$3 caption=$4 outcome=$5
  local dir="$work/$name"
  local package="$dir/pkg/Hostile"
  mkdir -p "$dir/tmp" "$dir/home" "$dir/config" "$dir/pkg"
  [ "$description" = - ] && description=""
  if ! "$forger" "$good" "$package" "$description" 2>"$dir/forge.err"; then
    not_ok "$name: forged ($(cat "$dir/forge.err"))"
    return
  fi
  local length
  length=$(stat -c %s "$package")
  caption=$(expand "$caption" "$length")
  outcome=$(expand "$outcome" "$length")

  local tmp_before home_before pkg_before sum_before real_before
  tmp_before=$(listing "$dir/tmp")
  home_before=$(listing "$dir/home")
  pkg_before=$(listing "$dir/pkg")
  sum_before=$(sha256sum <"$package")
  real_before=$(real_tmp_like "$name")

  (
    cd "$dir/pkg" || exit
    # A desktop session always has a runtime folder; without one GLib makes
    # ~/.cache to stand in for it, which is the session's doing, not ours.
    mkdir -p "$dir/runtime" && chmod 700 "$dir/runtime"
    env -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME XDG_RUNTIME_DIR="$dir/runtime" \
      TMPDIR="$dir/tmp" HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" GTK_MODULES="$probe" \
      LARKSPAN_PROBE_LOG="$dir/probe.log" LARKSPAN_PROBE_ANSWER=ok ./Hostile >"$dir/out" 2>&1 &
    echo $! >"$dir/pid"
    wait $!
    echo $? >"$dir/rc"
  ) &

  local log="$dir/probe.log"
  local shown=0 contains="" index=""
  if [[ $outcome == shown* ]]; then
    shown=1
    contains=${outcome#shown}
    contains=${contains#: }
    if wait_for_line "$log" '^(load-finished |dialog )' 60 && grep -q '^load-finished ' "$log"; then
      ok "$name: shown"
    else
      not_ok "$name: shown: $(head -c 600 "$log" "$dir/out" 2>/dev/null)"
    fi
    index="$(find "$dir/tmp" -mindepth 1 -maxdepth 1 -name 'Package*' | head -1)/index.html"
    expect_eq "$name: the view shows the composed page" "$(grep -m1 '^load-finished ' "$log")" \
      "load-finished uri=file://$index"
    expect_eq "$name: window captioned with the title" \
      "$(grep -A1 '^load-finished ' "$log" | grep -m1 '^window ' | sed 's/ visible=.*//')" "window title=$caption"
    check "$name: the page carries the title" grep -qF "<h1>$caption</h1>" "$index"
    [ -n "$contains" ] && check "$name: the page carries ${contains:0:60}" grep -qF -- "$contains" "$index"
    check "$name: the window closes" close_run "$dir" "$caption"
  else
    local line=""
    wait_for_line "$log" '^(dialog |load-finished )' 60 && line=$(grep -m1 '^dialog ' "$log")
    if [ -n "$line" ]; then
      expect_eq "$name: refused" "${line#* default=* }" "text=$(probe_escape "$outcome")"
      expect_eq "$name: an error box captioned $caption" "${line%% buttons=*}" "dialog title=$caption type=error"
    else
      not_ok "$name: refused: no message ($(head -c 600 "$log" "$dir/out" 2>/dev/null))"
      close_run "$dir" "$caption"  # shown instead: end it
    fi
  fi

  expect_eq "$name: exit code" "$(exit_code "$dir" 60)" "$expected_exit"
  if [ "$shown" = 1 ]; then
    check "$name: no message" bash -c '! grep -q "^dialog " "$0"' "$log"
  else
    check "$name: one message only" test "$(grep -c '^dialog ' "$log")" -eq 1
    check "$name: no page loaded" bash -c '! grep -q "^load-finished " "$0"' "$log"
  fi
  expect_eq "$name: no work folder left, nothing else in TMPDIR" "$(listing "$dir/tmp")" "$tmp_before"
  expect_eq "$name: nothing written in HOME" "$(listing "$dir/home")" "$home_before"
  check "$name: nothing but this title's settings in XDG_CONFIG_HOME" \
    bash -c '! find "$0" -type f ! -path "$0/Fernhollow/*.ini" | grep -q .' "$dir/config"
  expect_eq "$name: the package's folder unchanged" "$(listing "$dir/pkg")" "$pkg_before"
  expect_eq "$name: the package unchanged" "$(sha256sum <"$package")" "$sum_before"
  expect_eq "$name: nothing named like the case in /tmp" "$(real_tmp_like "$name")" "$real_before"
  rm -f "$package"  # some are large
}

# ---- the runs --------------------------------------------------------------------

selected=" $* "
while IFS='|' read -r name description code caption outcome; do
  name=$(trim "$name")
  [ $# -gt 0 ] && [[ $selected != *" $name "* ]] && continue
  run_case "$name" "$(trim "$description")" "$(trim "$code")" "$(trim "$caption")" "$(trim "$outcome")"
done <<<"$cases"

e2e_finish
