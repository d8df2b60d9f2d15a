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
