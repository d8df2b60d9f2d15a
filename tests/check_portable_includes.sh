#!/usr/bin/env bash
# The portable code includes no windows.h and no GLib/GTK/WebKit header; only
# the backend folders do.
set -euo pipefail
root=$1
bad=$(grep -rnE '#\s*include\s*[<"](windows\.h|gtk/|glib|gio/|webkit|gdk/|winsock|ole|shlobj|commdlg)' \
  "$root/src" --include='*.h' --include='*.cpp' \
  | grep -vE '^[^:]*/src/(platform|framework)/(win32|posix|gtk)/' || true)
if [ -n "$bad" ]; then
  echo "platform headers in portable code:"; echo "$bad"; exit 1
fi
echo "portable code is free of platform headers"
