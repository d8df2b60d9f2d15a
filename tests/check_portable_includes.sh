#!/usr/bin/env bash
# The portable code includes no windows.h and no GLib/GTK/WebKit header, and
# chooses nothing by platform (no #if on _WIN32, __linux__ and the like): only
# the backend folders do either. Usage: check_portable_includes.sh SOURCE_ROOT
set -euo pipefail
root=$1
status=0

bad=$(grep -rnE '#\s*include\s*[<"](windows\.h|gtk/|glib|gio/|webkit|gdk/|winsock|ole|shlobj|commdlg)' \
  "$root/src" --include='*.h' --include='*.cpp' \
  | grep -vE '^[^:]*/src/(platform|framework)/(win32|posix|gtk)/' || true)
if [ -n "$bad" ]; then
  echo "platform headers in portable code:"; echo "$bad"; status=1
fi

# The portable folders, and the framework's own files without its backends.
portable=()
for dir in package page app ui launch; do
  [ -d "$root/src/$dir" ] && portable+=("$root/src/$dir")
done
while IFS= read -r file; do portable+=("$file"); done < <(
  find "$root/src/framework" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)
platforms='_WIN32|_WIN64|WIN32|WIN64|_WINDOWS|__WIN32__|__WINDOWS__|__CYGWIN__|__MINGW32__|__MINGW64__|_MSC_VER'
platforms+='|__linux__|__linux|linux|__gnu_linux__|__unix__|__unix|unix|__APPLE__|__MACH__|__FreeBSD__|__ANDROID__'
if [ "${#portable[@]}" -gt 0 ]; then
  bad=$(grep -rnE "^\s*#\s*(if|ifdef|ifndef|elif|elifdef|elifndef)\b.*\b($platforms)\b" \
    --include='*.h' --include='*.cpp' "${portable[@]}" || true)
  if [ -n "$bad" ]; then
    echo "platform conditionals in portable code (they belong in the platform or a backend):"; echo "$bad"
    status=1
  fi
fi

[ "$status" -eq 0 ] && echo "portable code is free of platform headers and platform conditionals"
exit "$status"
