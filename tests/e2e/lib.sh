# Shared by the end-to-end scripts: checks that count and report.
e2e_passed=0
e2e_failed=0

ok() { e2e_passed=$((e2e_passed + 1)); echo "ok - $*"; }
not_ok() { e2e_failed=$((e2e_failed + 1)); echo "not ok - $*"; }

# check DESCRIPTION COMMAND...: passes when the command succeeds.
check() {
  local what=$1; shift
  if "$@"; then ok "$what"; else not_ok "$what"; fi
}

# expect_eq DESCRIPTION ACTUAL EXPECTED
expect_eq() {
  if [ "$2" == "$3" ]; then ok "$1"; else not_ok "$1: got '$2', expected '$3'"; fi
}

# older_than SECONDS PATH: PATH was last changed at least SECONDS ago. A run
# removes a folder an earlier one left only once it has sat still a while.
older_than() { [ $(($(date +%s) - $(stat -c %Y "$2" 2>/dev/null || date +%s))) -ge "$1" ]; }

e2e_finish() {
  echo "$e2e_name: $e2e_passed passed, $e2e_failed failed"
  [ "$e2e_failed" -eq 0 ]
}

# Byte offsets of every occurrence of a text in a file.
offsets_of() {
  grep -obUaF -- "$1" "$2" | cut -d: -f1
}

# Overwrites one byte of a file in place.
poke_byte() {
  local file=$1 offset=$2 value=$3
  printf "\\x$(printf %02x "$value")" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}

# The id of a visible message dialog named exactly NAME: of the windows with
# that name, one narrower than 1000 pixels (the main window, which may carry
# the same caption, is maximised). Waits up to 20 s.
find_dialog() {
  local name=$1 id width i
  for i in $(seq 1 100); do
    for id in $(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null); do
      width=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | sed -n 's/^WIDTH=//p')
      if [ -n "$width" ] && [ "$width" -lt 1000 ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.2
  done
  return 1
}

# Answers the message dialog named exactly NAME with KEY (default Return,
# which presses the default button); fails when none shows within 20 s.
answer_window() {
  local name=$1 key=${2:-Return} id
  id=$(find_dialog "$name") || return 1
  sleep 0.3
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || xdotool windowfocus --sync "$id" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers "$key"
}

# For the Wine scripts: the display and Wine helpers, Wine's prefix and the
# two build folders with the builder, the stub and the window query helper in
# them. LARKSPAN_HOST_BUILD, LARKSPAN_WIN32_BUILD and LARKSPAN_WINEPREFIX
# point them at other build folders and another prefix.
wine_e2e_setup() {
  source "$root/scripts/display-env"
  source "$root/scripts/wine-env"
  [ -n "${LARKSPAN_WINEPREFIX:-}" ] && export WINEPREFIX=$LARKSPAN_WINEPREFIX
  host_build=${LARKSPAN_HOST_BUILD:-$root/build/host}
  win32_build=${LARKSPAN_WIN32_BUILD:-$root/build/win32}
  merge="$host_build/larkspan-merge"
  stub="$win32_build/larkspan.exe"
  query_exe="$win32_build/larkspan_window_query.exe"
}

# need_built FILE...: every file is there, else the script ends with a
# message naming the first one missing.
need_built() {
  local file
  for file in "$@"; do
    [ -f "$file" ] || { echo "$e2e_name: missing $file (build $host_build and $win32_build first)"; exit 1; }
  done
}

# For the Wine scripts, after wine_e2e_setup: a folder of the script's own in
# $work, the display, the prefix and Wine's server; at exit the display and
# the server stop and $work and any paths in $e2e_leftovers are removed.
e2e_leftovers=()
wine_e2e_start() {
  work=$(mktemp -d)
  trap 'stop_display; wine_stop_server; rm -rf "$work" "${e2e_leftovers[@]}"' EXIT
  start_display
  wine_prepare_prefix
  wine_start_server
}

# windows_path PATH: the path as Wine's programs see it.
windows_path() { winepath -w "$1" 2>/dev/null; }

# setting TITLE NAME: the value NAME in the settings of the package titled
# TITLE; empty when there is none.
setting() {
  wine reg query "HKCU\\software\\Fernhollow\\$1\\LU" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
    awk -v name="$2" '$1 == name { print $3 }'
}

# forget_settings TITLE: the settings of the package titled TITLE removed.
forget_settings() { wine reg delete "HKCU\\software\\Fernhollow\\$1" /f </dev/null >/dev/null 2>&1; }

# query ARGS...: the window query helper's answer.
query() { wine "$query_exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; }

# Wine's temporary directory, where the work folders go: $temp_win as Wine
# names it, $temp_dir on this side. Work folders of earlier runs in it would
# be taken for this run's: they are removed.
wine_temp_folder() {
  temp_win=$(wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
  temp_dir=$(winepath -u "$temp_win" 2>/dev/null)
  temp_dir=${temp_dir%/}
  [ -d "$temp_dir" ] || { echo "no Wine temporary directory"; exit 1; }
  rm -rf "$temp_dir"/Package*
}

# wine_work_folders [DIR]: the work folders in DIR (default Wine's
# temporary directory), sorted.
wine_work_folders() { find "${1:-$temp_dir}" -maxdepth 1 -type d -name 'Package*' | sort; }

# wait_for_work_folder [DIR]: waits up to 60 s for a work folder in DIR
# (default Wine's temporary directory) with its index page written; prints it.
work_folder_ready() {
  local folder
  folder=$(wine_work_folders "${1:-$temp_dir}" | head -1)
  [ -n "$folder" ] && [ -f "$folder/index.html" ] && echo "$folder"
}
wait_for_work_folder() { poll 60 work_folder_ready "$@"; }

# The files of a test book, in $work: an index page with every field the
# builder fills in, a help page, a guide, a text product and a picture.
book_files() {
  printf '<html><head><title>ZEL_REPLACE_NAME</title></head><body><h1>ZEL_REPLACE_EBOOKNAME</h1>
<a href="ZEL_REPLACE_LINK">publisher</a>REPLACEPRODUCTS</body></html>' >"$work/index.html"
  printf '<html><body>Help</body></html>' >"$work/help.html"
  printf '<html><body>Guide</body></html>' >"$work/guide.html"
  printf 'notes' >"$work/notes.txt"
  head -c 700 /dev/urandom >"$work/photo.jpg"
}

# merge_package OUT TITLE [OPTIONS/ITEMS...]: the stub merged under the
# publisher Quillmark Press and its link.
merge_package() {
  local out=$1 title=$2
  shift 2
  "$merge" -o "$out" --stub "$stub" --title "$title" --publisher "Quillmark Press" \
    --link "https://quillmark.example/books" "$@" >/dev/null
}

# small_package OUT TITLE: the stub merged with a short index page (the title
# and the product form) and one product, notes.txt; both are kept in $work.
small_package() {
  printf '<html><body><h1>ZEL_REPLACE_EBOOKNAME</h1>REPLACEPRODUCTS</body></html>' >"$work/index.html"
  printf 'notes' >"$work/notes.txt"
  "$merge" -o "$1" --stub "$stub" --title "$2" "$work/index.html" "$work/notes.txt" >/dev/null
}

# wine_start COMMAND...: runs it under Wine in the background, its output in
# $work/run.out. wine_finish waits for it and sets rc to its exit code (124
# when it had to be stopped); not in a $(...) subshell: only the shell that
# started it can wait for it.
wine_start() {
  (timeout 300 wine "$@" </dev/null >"$work/run.out" 2>/dev/null) &
  runner=$!
}
wine_finish() {
  rc=
  wait "$runner"
  rc=$?
}

# For the scripts on the Linux stub: the display helpers and the host build
# folder (LARKSPAN_BUILD_DIR picks another) with the builder, the stub and the
# test probe module in it; screenshots and kept logs go to $artifacts. Uses
# $e2e_name in its message when something is not built.
host_e2e_setup() {
  source "$root/scripts/display-env"
  build=${LARKSPAN_BUILD_DIR:-$root/build/host}
  merge="$build/larkspan-merge"
  stub="$build/larkspan"
  probe="$build/liblarkspan_gtk_probe.so"
  artifacts="$root/build/e2e-artifacts"
  local file
  for file in "$merge" "$stub" "$probe"; do
    [ -f "$file" ] || { echo "$e2e_name: missing $file (build the host target first)"; exit 1; }
  done
  mkdir -p "$artifacts"
}

# need_tools TOOL...: every tool is on the PATH, else the script ends with a
# message naming the first one missing.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$e2e_name: missing $tool"; exit 1; }
  done
}

# For the scripts on the Linux stub: a folder of the script's own in $work
# (with --physical its path with no symbolic link in it, as the stub reports
# paths) and the display. Each run keeps its pid in $work/RUN/pid; at exit any
# run still going is killed, the display stops and $work is removed.
host_e2e_start() {
  work=$(mktemp -d)
  [ "${1:-}" = --physical ] && work=$(cd "$work" && pwd -P)
  trap host_e2e_stop EXIT
  start_display
}
host_e2e_stop() {
  local pidfile
  for pidfile in "$work"/*/pid; do
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
  done
  stop_display
  rm -rf "$work"
}

# main_window TITLE: the id of the visible normal window with that exact
# name (message boxes carry the same caption, as dialogs).
main_window() {
  local id
  for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG || { echo "$id"; return 0; }
  done
  return 1
}
window_shown() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
window_gone() { ! window_shown "$1"; }

# poll SECONDS COMMAND...: until the command succeeds (checked every 0.1 s).
poll() {
  local tenths=$(($1 * 10)) i
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# has_line FILE PATTERN: the file has a line matching the extended pattern.
has_line() { grep -qE -- "$2" "$1" 2>/dev/null; }
