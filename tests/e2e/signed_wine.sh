#!/usr/bin/env bash
# A package signed after merging, as publishers sign their downloads: a test
# certificate made here with openssl, the signature added with osslsigncode.
# The signed package starts under Wine exactly as the unsigned one (same work
# folder contents, same window, exit 0, folder removed), the inspector calls
# it valid and says it carries a signature, and osslsigncode finds the
# signature intact. Merging into a signed stub warns and still builds.
# Usage: signed_wine.sh   (LARKSPAN_HOST_BUILD, LARKSPAN_WIN32_BUILD and
# LARKSPAN_WINEPREFIX point it at other build folders and another prefix)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
wine_e2e_setup
e2e_name="signed package e2e (Wine)"

need_built "$merge" "$stub" "$query_exe"
for tool in openssl osslsigncode; do
  command -v "$tool" >/dev/null || { echo "$e2e_name: missing $tool (scripts/bootstrap installs it)"; exit 1; }
done

wine_e2e_start

# ---- the certificate and the packages ------------------------------------------

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Quillmark Press Test Signing" \
  -keyout "$work/key.pem" -out "$work/cert.pem" >"$work/openssl.log" 2>&1
check "test certificate made" test -s "$work/cert.pem"
sign() {  # sign IN OUT
  osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -h sha256 -n "Harbour Lights" \
    -i "https://quillmark.example/" -in "$1" -out "$2" >>"$work/sign.log" 2>&1
}

book_files
title="Harbour Lights"
merge_package "$work/Book.exe" "$title" "$work/index.html" "$work/help.html" "$work/photo.jpg" \
  "Read Me.txt=$work/notes.txt" 2>"$work/merge.err"
check "package merged" test -s "$work/Book.exe"
sign "$work/Book.exe" "$work/Signed.exe"
check "package signed" test -s "$work/Signed.exe"
book_length=$(stat -c %s "$work/Book.exe")
signed_length=$(stat -c %s "$work/Signed.exe")
check "the signature lies behind the payload" test "$signed_length" -gt "$book_length"
check "every byte of the payload stays where it was" \
  cmp -s <(tail -c +1025 "$work/Book.exe") <(head -c "$book_length" "$work/Signed.exe" | tail -c +1025)
check "osslsigncode finds the signature intact" \
  osslsigncode verify -CAfile "$work/cert.pem" -in "$work/Signed.exe" >"$work/verify.log" 2>&1

# ---- the inspector ----------------------------------------------------------------

out=$("$merge" --verify "$work/Signed.exe" 2>&1)
rc=$?
expect_eq "--verify: the signed package is valid" "$rc" 0
check "--verify: says it carries a signature" grep -q '^signature: present (certificate table at' <<<"$out"
listing=$("$merge" --list "$work/Signed.exe" 2>&1)
check "--list: signature present" grep -q '^signature: present (certificate table at [0-9]*, [0-9]* bytes)$' <<<"$listing"
check "--list: directory valid" grep -qx 'directory: valid' <<<"$listing"
check "--list: checksum valid" grep -qx 'checksum: valid' <<<"$listing"
table_at=$(sed -n 's/^signature: present (certificate table at \([0-9]*\), .*/\1/p' <<<"$listing")
check "--list: the table begins at or after the payload's end" test "${table_at:-0}" -ge "$book_length"
expect_eq "--list of the unsigned package: no signature" \
  "$(grep '^signature:' <<<"$("$merge" --list "$work/Book.exe")")" "signature: none"
expect_eq "--verify of the unsigned package prints what it always did" \
  "$("$merge" --verify "$work/Book.exe")" "ok: $work/Book.exe"

# ---- a signed stub: merging breaks its signature --------------------------------

sign "$stub" "$work/signed-stub.exe"
"$merge" -o "$work/FromSigned.exe" --stub "$work/signed-stub.exe" --title "$title" "$work/index.html" \
  >/dev/null 2>"$work/signed-stub.err"
expect_eq "merging a signed stub still builds" "$?" 0
check "merging a signed stub warns that the signature breaks" \
  grep -q '^larkspan-merge: warning: the stub ".*signed-stub.exe" is signed; merging breaks that signature' \
  "$work/signed-stub.err"
check "no such warning for the unsigned stub" test ! -s "$work/merge.err"

# ---- both packages under Wine ----------------------------------------------------

wine_temp_folder
forget_settings "$title"

# run PACKAGE NAME: starts it, records the work folder's files and index page
# in $work/NAME.*, closes the window; sets rc and folder.
run() {
  local package=$1 name=$2
  wine_start "$package"
  folder=$(wait_for_work_folder)
  if [ -n "$folder" ]; then
    (cd "$folder" && ls | LC_ALL=C sort) >"$work/$name.files"
    cp "$folder/index.html" "$work/$name.index"
  fi
  query frame "$title" >"$work/$name.frame"
  query close "$title" >/dev/null
  wine_finish
}

run "$work/Book.exe" unsigned
expect_eq "unsigned: exits 0" "$rc" 0
check "unsigned: work folder made and removed" test -n "$folder" -a ! -e "$folder"
run "$work/Signed.exe" signed
expect_eq "signed: exits 0" "$rc" 0
check "signed: work folder made and removed" test -n "$folder" -a ! -e "$folder"
expect_eq "signed: the window as unsigned" "$(cat "$work/signed.frame")" "menu=none zoomed=1 visible=1"
expect_eq "unsigned: the window" "$(cat "$work/unsigned.frame")" "menu=none zoomed=1 visible=1"
expect_eq "signed: the same files in the work folder" "$(tr '\n' '|' <"$work/signed.files")" \
  "Larkspan.lock - held while the run that made this folder, or any product it launched, still lives|help.html|index.html|photo.jpg|"
check "signed: the same files as unsigned" cmp -s "$work/signed.files" "$work/unsigned.files"
check "signed: the same index page as unsigned" cmp -s "$work/signed.index" "$work/unsigned.index"
check "signed: the product form lists the product" grep -q '<OPTION selected>Read Me</OPTION>' "$work/signed.index"
expect_eq "no work folder left" "$(wine_work_folders)" ""

e2e_finish
