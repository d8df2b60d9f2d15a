#!/usr/bin/env bash
# The package builder runs on machines without a desktop: it must not need GTK,
# GDK, GLib, GIO, GObject, WebKit or libsoup. Usage: check_builder_links.sh PROGRAM
set -euo pipefail
program=$1
libraries=$(ldd "$program") || { echo "ldd cannot read $program"; exit 1; }
bad=$(grep -Ei 'gtk|gdk|glib|gio|gobject|webkit|soup' <<<"$libraries" || true)
if [ -n "$bad" ]; then
  echo "$program needs GUI libraries:"; echo "$bad"; exit 1
fi
echo "$program needs no GUI library"
