#!/usr/bin/env bash
# A DLL planted beside the package is not loaded. The plant takes the name of
# uxtheme.dll, which the system loads by name, from the program's folder
# first unless told otherwise, once the program makes its first window; its
# DllMain writes a marker. Wine is told to prefer a file it finds over its own
# copy (as Windows always does), and three runs from the same folder show:
# - a probe that does not restrict the search loads the plant (so the plant
#   and Wine's search are real),
# - the stub with its restriction taken away (the name it looks up spoilt in
#   a copy) loads the plant too,
# - the stub as built does not, nor the probe after the stub's restriction.
# Under Wine the common dialogs and the shell bring in the common controls,
# which load this DLL while they start: imported by the stub, they would load
# it before the restriction. The stub imports neither (checked too).
# Usage: dll_search_wine.sh   (LARKSPAN_HOST_BUILD, LARKSPAN_WIN32_BUILD and
# LARKSPAN_WINEPREFIX point it at other build folders and another prefix)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
wine_e2e_setup
e2e_name="DLL search e2e (Wine)"

probe_exe="$win32_build/larkspan_dll_probe.exe"
plant="$win32_build/planted/uxtheme.dll"
forger="$host_build/larkspan_package_forger"
need_built "$merge" "$stub" "$query_exe" "$probe_exe" "$plant" "$forger"
wine_e2e_start
# Only these runs: a file of that name found in the search is taken over Wine's own.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;uxtheme=n,b"

downloads="$work/Downloads"
mkdir -p "$downloads"
cp "$plant" "$downloads/uxtheme.dll"
cp "$probe_exe" "$downloads/probe.exe"
title="Planted Folder"
small_package "$downloads/Book.exe" "$title"
# The same package with the restriction's look-up spoilt: the stub then
# finds no SetDefaultDllDirectories and keeps the program's folder in the search.
# The seal covers the stub's own bytes, so the spoilt copy is sealed again
# (the forger's no-op edit: the entry count it already has).
LC_ALL=C sed 's/SetDefaultDllDirectories/SetDefaultDllDirectorieX/' "$downloads/Book.exe" >"$work/Spoilt.exe"
check "the unguarded copy differs only in that name" \
  test "$(cmp -l "$downloads/Book.exe" "$work/Spoilt.exe" | wc -l)" = \
  "$(grep -ao SetDefaultDllDirectories "$downloads/Book.exe" | wc -l)"
check "the unguarded copy sealed again" "$forger" "$work/Spoilt.exe" "$downloads/Unguarded.exe" count=2
check "the unguarded copy is still a valid package" "$merge" --verify "$downloads/Unguarded.exe" >/dev/null

export LARKSPAN_PLANTED_MARKER
marker_of() { LARKSPAN_PLANTED_MARKER=$(windows_path "$work/$1.marker"); }

# probe MODE: the probe from the downloads folder; prints what it loaded.
probe() {
  marker_of "probe-$1"
  (cd "$downloads" && timeout 60 wine probe.exe "$1" uxtheme.dll </dev/null 2>/dev/null | tr -d '\r')
}

# stub PACKAGE NAME: runs it from the downloads folder until its window is up, then closes it.
stub_run() {
  marker_of "$2"
  (cd "$downloads" && timeout 90 wine "$1" </dev/null >/dev/null 2>&1) &
  local runner=$!
  expect_eq "$2: the window comes up" "$(query frame "$title")" "menu=none zoomed=1 visible=1"
  query close "$title" >/dev/null
  wait "$runner"
  expect_eq "$2: exits 0" "$?" 0
}

out=$(probe plain)
check "probe without restriction: loads the plant from the downloads folder" \
  grep -qi '^loaded=.*\\Downloads\\uxtheme.dll$' <<<"$out"
check "probe without restriction: the plant's DllMain ran" grep -qi 'Downloads\\uxtheme.dll' "$work/probe-plain.marker"

out=$(probe restricted)
check "probe with the stub's restriction: SetDefaultDllDirectories took" \
  grep -qx 'restriction=system folder only' <<<"$out"
check "probe with the stub's restriction: the system's own is loaded" \
  grep -qi '^loaded=C:\\windows\\system32\\uxtheme.dll$' <<<"$out"
check "probe with the stub's restriction: the plant never ran" test ! -e "$work/probe-restricted.marker"

stub_run Unguarded.exe unguarded
check "stub without its restriction: the plant is loaded from the downloads folder" \
  grep -qi 'Downloads\\uxtheme.dll' "$work/unguarded.marker"
check "stub without its restriction: into the stub" grep -qi 'Downloads\\Unguarded.exe' "$work/unguarded.marker"

expect_eq "the stub imports no DLL that brings in others by name" \
  "$(i686-w64-mingw32-objdump -p "$stub" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')" \
  "advapi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll user32.dll "
stub_run Book.exe guarded
check "stub as built: the plant is never loaded" test ! -e "$work/guarded.marker"

e2e_finish
