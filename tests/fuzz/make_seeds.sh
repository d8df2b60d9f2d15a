#!/usr/bin/env bash
# Writes the first seeds of each target's corpus into tests/fuzz/corpus/<target>:
# real packages for the block readers (a bare stub holding just the two
# blocks, merged by larkspan-merge with the sample files), and inputs laid out
# as each of the other targets splits them. scripts/fuzz-long later replaces
# the corpora with what it learned, so this only needs running on a fresh
# start. Usage: tests/fuzz/make_seeds.sh [path to larkspan-merge]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
merge=${1:-$root/build/host/larkspan-merge}
corpus=$root/tests/fuzz/corpus
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The blocks of an unmerged stub, one after the other and nothing else: both
# markers of each, use-defaults set, the placeholder in the alternate title
# and in the first slot.
python3 - "$scratch/stub" <<'PY'
import struct, sys
marker = b"axr[ut095noosernf34985y9237yrjnlms84thzcne9hwjoelkm8u59843"
placeholder = b"12345678901234567890123456789012345678901234567890"
branding = bytearray(1224)
branding[0:60] = b"db" + marker
branding[1060:1120] = b"db" + marker
branding[60:64] = struct.pack("<I", 1)
branding[1120:1170] = placeholder
directory = bytearray(10220)
directory[0:60] = b"pm" + marker
directory[10160:10220] = b"pm" + marker
directory[160:210] = placeholder
open(sys.argv[1], "wb").write(branding + directory)
PY

s=$root/samples
mkdir -p "$corpus/fuzz_blocks"
cp "$scratch/stub" "$corpus/fuzz_blocks/seed-unmerged-stub"
"$merge" -o "$corpus/fuzz_blocks/seed-package" --stub "$scratch/stub" --title "Sample Title" \
  --publisher "Sample Publisher" --link "https://example.com/" --terms --extract-option \
  "$s/index.html" "$s/help.html" "$s/logo.gif" "$s/Release Notes.txt" "$s/hello.sh" >/dev/null
"$merge" -o "$corpus/fuzz_blocks/seed-defaults" --stub "$scratch/stub" --use-defaults \
  "$s/index.html" "Tool=$s/hello.sh" >/dev/null
# A package carrying a package: more markers behind the real blocks.
"$merge" -o "$corpus/fuzz_blocks/seed-nested" --stub "$scratch/stub" --alt-title "Nested" \
  "$s/index.html" "inner.bin=$corpus/fuzz_blocks/seed-defaults" >/dev/null

# page \0 link \0 name \0 title \0 last used \0 entry names
mkdir -p "$corpus/fuzz_compose"
{
  cat "$s/index.html"
  printf '\0https://example.com/?a=1&b=2\0Sample Publisher\0Sample Title\0Release+Notes\0'
  printf 'index.html\0help.html\0logo.gif\0Release Notes.txt\0hello.sh\0guide.html'
} >"$corpus/fuzz_compose/seed-sample-page"
printf '<HTML><BODY onload="x()">REPLACEPRODUCTS ZEL_REPLACE_NAME</BODY>\0REPLACEPRODUCTS\0ZEL_REPLACE_EBOOKNAME\0T\0\0a.txt\0HELP.HTM' \
  >"$corpus/fuzz_compose/seed-tags-in-values"

# field \0 address
mkdir -p "$corpus/fuzz_query"
printf 'item\0about:blank?item=Release+Notes&extract=on&exit=on' >"$corpus/fuzz_query/seed-submission"
printf 'extract\0https://x/?a?item=My%%26Tool&extract=' >"$corpus/fuzz_query/seed-two-marks"

# item text \0 entry names
mkdir -p "$corpus/fuzz_product_match"
printf 'Release+Notes\0index.html\0help.html\0logo.gif\0Release Notes.txt\0hello.sh' \
  >"$corpus/fuzz_product_match/seed-plain"
printf 'A%%2BB\0index.htm\0A+B.exe\0A B.exe\0Help.HTML\0pic.JPG' >"$corpus/fuzz_product_match/seed-decoded"

# section \0 entry \0 value \0 other section \0 other entry \0 file contents
mkdir -p "$corpus/fuzz_settings_file"
printf 'LU\0LastUsed\0Release+Notes\0LU\0Terms\0[LU]\nTerms=1\nExitOnSel=0\nLastUsed=Manual\n' \
  >"$corpus/fuzz_settings_file/seed-program-values"
printf 'LU\0ExitOnSel\0 \\s caf\xe9\0Other\0x\0# kept\nEncoding=UTF-8\n[Other]\nx = 1 \nName[de]=y\n\n[LU]\nLastUsed=\\sa\\\\b\\tc\\xE9\n' \
  >"$corpus/fuzz_settings_file/seed-comments-and-escapes"
