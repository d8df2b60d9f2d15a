#!/usr/bin/env bash
# The built stub carries each block once and reads the merged blocks at run
# time: packages merged from the real stub show their merged title (or the
# default one) as the caption of their first message, and a package with a
# changed checksummed byte ends with exit code 1 after a message captioned
# "Ebook".
# Usage: stub_blocks.sh host|win32
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
source "$root/scripts/display-env"
target=${1:-host}
e2e_name="stub e2e ($target)"

merge="$root/build/host/larkspan-merge"
if [ "$target" = win32 ]; then
  source "$root/scripts/wine-env"
  stub="$root/build/win32/larkspan.exe"
  run() { wine "$@"; }
else
  stub="$root/build/host/larkspan"
  run() { "$@"; }
fi

work=$(mktemp -d)
finish() {
  [ "$BASHPID" = "$$" ] || return 0  # not in subshells
  stop_display
  [ "$target" = win32 ] && wine_stop_server
  rm -rf "$work"
}
trap finish EXIT
start_display
if [ "$target" = win32 ]; then wine_prepare_prefix; wine_start_server; fi

branding_marker='dbaxr[ut095noosernf34985y9237yrjnlms84thzcne9hwjoelkm8u59843'
directory_marker='pmaxr[ut095noosernf34985y9237yrjnlms84thzcne9hwjoelkm8u59843'

# Each block's marker: its leading copy once, its trailing copy inside the block.
check_markers() {
  local file=$1 marker=$2 trailer=$3 found
  mapfile -t found < <(offsets_of "$marker" "$file")
  [ "${#found[@]}" -eq 2 ] && [ $((found[1] - found[0])) -eq "$trailer" ]
}
check "branding marker once in the stub" check_markers "$stub" "$branding_marker" 1060
check "directory marker once in the stub" check_markers "$stub" "$directory_marker" 10160

printf 'hello' > "$work/notes.txt"
printf '<p>REPLACEPRODUCTS</p>' > "$work/index.html"
ext=""; [ "$target" = win32 ] && ext=".exe"
# The builder refuses a package without an index page: these are forged from
# good ones by renaming the index page.
forger="$root/build/host/larkspan_package_forger"
[ -f "$forger" ] || { echo "$e2e_name: missing $forger (build the host target first)"; exit 1; }

# run_answering CAPTION PACKAGE: runs the package, answers the first message
# box (which must carry CAPTION) with its default button, prints the exit code.
run_answering() {
  local caption=$1 package=$2
  (cd "$work" && TMPDIR="$work" run "$package" >"$work/run.out" 2>&1; echo $? >"$work/run.rc") &
  local runner=$!
  answer_window "$caption" || { kill "$runner" 2>/dev/null; echo "no window captioned $caption" >&2; }
  wait "$runner"
  cat "$work/run.rc"
}

# A package without an index page says so in a message captioned with its
# title: the title comes from the merged block, read at run time.
package="$work/Book$ext"
"$merge" -o "$work/Good$ext" --stub "$stub" --title "Harbour Lights" --publisher "Quillmark Press" \
  --link "https://quillmark.example/books" "$work/index.html" "Read Me.txt=$work/notes.txt" >/dev/null 2>&1
"$forger" "$work/Good$ext" "$package" 'name[0]=start.html'
check "package merged" test -s "$package"
expect_eq "merged title read at run time, exit 0" "$(run_answering "Harbour Lights" "$package")" 0

defaults="$work/Defaults$ext"
"$merge" -o "$work/GoodDefaults$ext" --stub "$stub" --use-defaults "$work/index.html" "$work/notes.txt" >/dev/null 2>&1
"$forger" "$work/GoodDefaults$ext" "$defaults" 'name[0]=start.html'
expect_eq "use-defaults package captioned Ebook, exit 0" "$(run_answering Ebook "$defaults")" 0

# One checksummed byte changed: the title's first letter.
corrupt="$work/Corrupt$ext"
cp "$package" "$corrupt"
at=$(offsets_of "$branding_marker" "$corrupt" | head -1)
poke_byte "$corrupt" $((at + 100)) 0x58
expect_eq "branding failure captioned Ebook exits 1" "$(run_answering Ebook "$corrupt")" 1
if [ "$target" = host ]; then
  if ls "$work" | grep -q '^Package'; then not_ok "corrupt package made a work folder"; else ok "corrupt package stopped first"; fi
fi

e2e_finish
