#!/usr/bin/env bash
# Names and branding in UTF-8 on the real Linux stub: a package titled
# "Café Crème" whose product is "Résumé – 2026.pdf". Its index page reads
# the same whether it declares UTF-8 or declares nothing, and the product is
# activated from either; a page that declares another character set is read
# in that one.
#
# Usage: utf8_names_e2e.sh   (LARKSPAN_BUILD_DIR: another host build folder)
# The page reports through its title (logged by the probe module,
# GTK_MODULES) the character set it was read in and the texts it shows, then
# submits its own form; a handler of the test's own private desktop logs the
# path it is given for the PDF file.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
e2e_name="utf8 names e2e (host)"
host_e2e_setup
need_tools xdotool wmctrl

host_e2e_start --physical

title="Café Crème"
product="Résumé – 2026"
markers="$work/markers"
mkdir -p "$markers" "$work/src" "$work/home" "$work/config" "$work/cache" "$work/data/applications" \
  "$work/system-data" "$work/system-config" "$work/runtime"
chmod 700 "$work/runtime"
printf '%%PDF-1.4\n%% a resume\n%%%%EOF\n' >"$work/src/$product.pdf"

# The handler for PDF files logs each path it is given.
cat >"$work/handler.sh" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >>"$markers/handler.log"
EOF
chmod +x "$work/handler.sh"
cat >"$work/data/applications/utf8-test-handler.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=UTF-8 test handler
Exec="$work/handler.sh" %f
MimeType=application/pdf;
NoDisplay=true
EOF
printf '[Default Applications]\napplication/pdf=utf8-test-handler.desktop\n' >"$work/config/mimeapps.list"
for part in mime glib-2.0 icons themes; do
  [ -e "/usr/share/$part" ] && ln -s "/usr/share/$part" "$work/system-data/$part"
done

# index_page HEAD SUBMIT: the page, with HEAD in its head; it submits its
# form once it has reported what it shows when SUBMIT is 1.
index_page() {
  cat <<EOF
<html><head>$1<title>ZEL_REPLACE_EBOOKNAME</title>
<script>
window.addEventListener('load', function () {
  var list = document.forms.appsel.item;
  document.title = 'seen charset=' + document.characterSet + ' | h1=' + document.querySelector('h1').textContent +
    ' | option=' + list.options[list.selectedIndex].text;
  if ($2) setTimeout(function () { document.forms.appsel.submit(); }, 50);
});
</script></head>
<body><h1>ZEL_REPLACE_EBOOKNAME</h1>REPLACEPRODUCTS</body></html>
EOF
}

# run_package RUN HEAD SUBMIT: the package built with that page and started
# with a private temporary folder; $log is its probe log.
run_package() {
  local run=$1 dir="$work/$1"
  mkdir -p "$dir/tmp" "$dir/src"
  index_page "$2" "$3" >"$dir/src/index.html"
  "$merge" -o "$dir/package" --stub "$stub" --title "$title" "$dir/src/index.html" "$work/src/$product.pdf" \
    >"$dir/merge.out" 2>&1
  log="$dir/probe.log"
  (
    env HOME="$work/home" TMPDIR="$dir/tmp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
      XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_DIRS="$work/system-data" \
      XDG_CONFIG_DIRS="$work/system-config" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
      GIO_USE_VFS=local NO_AT_BRIDGE=1 GTK_MODULES="$probe" LARKSPAN_PROBE_LOG="$log" \
      LARKSPAN_PROBE_ANSWER=ok "$dir/package" >"$dir/out" 2>&1 &
    echo $! >"$dir/pid"
    wait $!
    echo $? >"$dir/rc"
  ) &
}

# What the page reported about itself.
seen() { grep -m1 '^page-title seen ' "$log" 2>/dev/null | sed 's/^page-title seen //'; }
page_reported() { [ -n "$(seen)" ]; }

# close_run RUN WHAT: the window closed; the run ends with 0 and leaves no
# work folder.
close_run() {
  local window
  window=$(poll 30 main_window "$title")
  wmctrl -i -c "${window:-0}"
  check "$2: the run ends" poll 60 test -s "$work/$1/rc"
  expect_eq "$2: exit code" "$(cat "$work/$1/rc" 2>/dev/null)" 0
  expect_eq "$2: no work folder left" "$(ls -A "$work/$1/tmp")" ""
}

expected="charset=UTF-8 | h1=$title | option=$product"
settings="$work/config/Fernhollow/$title.ini"

# ---- each page, as its declaration or the default says --------------------------
cases=(
  "declared|<meta charset=\"utf-8\">|$expected"
  "undeclared||$expected"
  "latin1|<meta charset=\"windows-1252\">|charset=windows-1252 | h1=CafÃ© CrÃ¨me | option=RÃ©sumÃ© â€“ 2026"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r run head _ <<<"$entry"
  shown=${entry#*|*|}
  submit=0
  [ "$run" != latin1 ] && submit=1
  rm -f "$markers/handler.log" "$settings"
  run_package "$run" "$head" "$submit"
  check "$run: the page reports what it shows" poll 60 page_reported
  expect_eq "$run: the page reads" "$(seen)" "$shown"
  if [ "$submit" = 1 ]; then
    folder=$(find "$work/$run/tmp" -mindepth 1 -maxdepth 1 -name 'Package*' | head -1)
    check "$run: the product is activated under its own name" \
      poll 60 has_line "$markers/handler.log" "^$folder/$product.pdf\$"
    check "$run: the work copy is the product" cmp -s "$folder/$product.pdf" "$work/src/$product.pdf"
    expect_eq "$run: remembered as the browser sent it" \
      "$(sed -n 's/^LastUsed=//p' "$settings" 2>/dev/null)" "R%C3%A9sum%C3%A9+%E2%80%93+2026"
  fi
  close_run "$run" "$run"
done

e2e_finish
