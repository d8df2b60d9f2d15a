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

# Answers the next window named exactly NAME with Return; fails after 20 s.
answer_window() {
  local name=$1 id
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "^${name}\$" 2>/dev/null | head -1) || return 1
  [ -n "$id" ] || return 1
  sleep 0.3
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || xdotool windowfocus --sync "$id" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers Return
}
