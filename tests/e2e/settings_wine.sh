#!/usr/bin/env bash
# The settings of the Windows build land in the registry where the registry
# tool finds them: HKCU\software\Fernhollow\<title>\LU, Terms as a DWORD and
# LastUsed as a string. A unit test writes them through the program's own
# settings code and leaves them; the registry tool reads them and removes them.
# Environment: LARKSPAN_WIN32_BUILD (default build/win32), LARKSPAN_WINEPREFIX
# (default the prefix of scripts/wine-env).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
source "$root/scripts/wine-env"
[ -n "${LARKSPAN_WINEPREFIX:-}" ] && export WINEPREFIX=$LARKSPAN_WINEPREFIX
build=${LARKSPAN_WIN32_BUILD:-$root/build/win32}
e2e_name="settings e2e (win32)"
key='HKCU\software\Fernhollow\Larkspan settings test'

wine_prepare_prefix
wine_start_server
trap 'wine reg delete "$key" /f </dev/null >/dev/null 2>&1; wine_stop_server' EXIT

LARKSPAN_KEEP_TEST_SETTINGS=1 wine "$build/larkspan_unit_tests.exe" \
  --gtest_filter=NativeSettings.StoredUnderTheUsersSoftwareKey </dev/null >/dev/null 2>&1
check "the unit test wrote its settings" test $? -eq 0

values=$(wine reg query "$key\\LU" </dev/null 2>/dev/null | tr -d '\r')
check "Terms is the DWORD 1" grep -qE '^\s+Terms\s+REG_DWORD\s+0x1$' <<<"$values"
check "LastUsed is the string as submitted" grep -qE '^\s+LastUsed\s+REG_SZ\s+My\+Tool$' <<<"$values"

wine reg delete "$key" /f </dev/null >/dev/null 2>&1
wine reg query "$key" </dev/null >/dev/null 2>&1
check "the test key is gone again" test $? -ne 0
e2e_finish
