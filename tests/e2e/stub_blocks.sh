#!/usr/bin/env bash
# The built stub reads its merged blocks at run time: merge a package from the
# real stub, run it and read what it prints; a package with a changed
# checksummed byte ends with exit code 1 after a message captioned "Ebook".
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
trap 'stop_display; [ "$target" = win32 ] && wine_stop_server; rm -rf "$work"' EXIT
start_display
[ "$target" = win32 ] && wine_start_server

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
printf '<html><body>REPLACEPRODUCTS</body></html>' > "$work/index.html"
head -c 1000 /dev/urandom > "$work/photo.jpg"
ext=""; [ "$target" = win32 ] && ext=".exe"
package="$work/Book$ext"
"$merge" -o "$package" --stub "$stub" --title "Harbour Lights" --publisher "Quillmark Press" \
  --link "https://quillmark.example/books" index.html="$work/index.html" "$work/photo.jpg" \
  "Read Me.txt=$work/notes.txt" >/dev/null
check "package merged" test -s "$package"

out=$(cd "$work" && run "$package" 2>/dev/null | tr -d '\r'); rc=$?
expect_eq "merged stub exits 0" "$rc" 0
expect_eq "title read at run time" "$(grep '^title: ' <<<"$out")" "title: Harbour Lights"
expect_eq "publisher read at run time" "$(grep '^publisher: ' <<<"$out")" "publisher: Quillmark Press"
expect_eq "link read at run time" "$(grep '^link: ' <<<"$out")" "link: https://quillmark.example/books"
expect_eq "entries read at run time" "$(grep '^entry: ' <<<"$out")" \
"entry: index.html 42 index page
entry: photo.jpg 1000 picture
entry: Read Me.txt 5 product"

out=$(run "$stub" 2>/dev/null | tr -d '\r')
expect_eq "unmerged stub uses the defaults" "$(head -3 <<<"$out" | tr '\n' '|')" \
  "title: |publisher: Fernhollow|link: https://fernhollow.example/|"

# One checksummed byte changed: the title's first letter.
corrupt="$work/Corrupt$ext"
cp "$package" "$corrupt"
at=$(offsets_of "$branding_marker" "$corrupt" | head -1)
poke_byte "$corrupt" $((at + 100)) 0x58
(cd "$work" && run "$corrupt" >"$work/corrupt.out" 2>&1; echo $? >"$work/corrupt.rc") &
runner=$!
check "branding failure message captioned Ebook" answer_window Ebook
wait "$runner"
expect_eq "branding failure exits 1" "$(cat "$work/corrupt.rc")" 1
if grep -q '^title:' "$work/corrupt.out"; then not_ok "corrupt package went on"; else ok "corrupt package stopped"; fi

e2e_finish
