#!/usr/bin/env bash
# Saving a product over a file the user chose, on the real Linux stub with the
# real GTK dialogs: the package's page ticks the extract box and submits its
# form by itself; the probe module (GTK_MODULES) logs every dialog.
# - Over an existing Manual.pdf (mode 0600) with a Manual.pdf.partial of the
#   user's own beside it, every dialog answered with real keys (xdotool): the
#   target holds the product and keeps 0600, the user's file is unchanged,
#   nothing else appears in the folder.
# - Into a read-only folder, and onto a full disk (small tmpfs mounts of the
#   test's own), the dialogs answered by the probe through GTK: the failure
#   is reported, the old target stays as it was and nothing is left beside it.
# Every run ends by closing its window, with exit code 0 and no work folder.
#
# Usage: safe_save_e2e.sh   (LARKSPAN_BUILD_DIR: another host build folder)
# Mounting needs root: without it the two failure cases are skipped, saying
# so (and counted by scripts/test); as root a refused mount fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
e2e_name="safe save e2e (host)"
host_e2e_setup
need_tools xdotool xprop wmctrl

work=$(mktemp -d)
work=$(cd "$work" && pwd -P)
mounts=()
finish() {
  local pidfile at
  for pidfile in "$work"/runs/*/pid; do
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
  done
  for at in "${mounts[@]}"; do umount -l "$at" 2>/dev/null; done
  stop_display
  rm -rf "$artifacts/safe-save"
  if [ "$e2e_failed" -ne 0 ]; then
    mkdir -p "$artifacts/safe-save" && cp -r "$work"/. "$artifacts/safe-save"/ 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT
start_display
# Keys are pressed and released by xdotool; a loaded machine must not turn a
# slow release into repeats. Only on a display of our own.
[ "${#display_pids[@]}" -gt 0 ] && xset r off 2>/dev/null

# ---- the package: one product, and a page that asks to extract it ------------
src="$work/src"
mkdir -p "$src" "$work/home" "$work/config" "$work/data" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
cat >"$src/index.html" <<'PAGE'
<html><body>REPLACEPRODUCTS<script>
window.addEventListener('load', function () {
  var form = document.forms.appsel;
  form.extract.checked = true;
  form.submit();
});
</script></body></html>
PAGE
# Larger than the full disk's room, and not the same as the old file.
head -c 300000 /dev/urandom >"$src/Manual.pdf"
title="Safe Saves"
package="$work/safe-saves"
"$merge" -o "$package" --stub "$stub" --title "$title" --extract-option "$src/index.html" "$src/Manual.pdf" \
  >"$work/merge.out" 2>&1
check "package written" test -s "$package"

# ---- one run ---------------------------------------------------------------------
# start RUN [PROBE SETTINGS...]: the stub started from $work/runs/RUN with a
# private TMPDIR; its exit code lands in $work/runs/RUN/rc.
start() {
  local dir="$work/runs/$1"
  shift
  mkdir -p "$dir/tmp"
  (
    cd "$dir" || exit
    env HOME="$work/home" TMPDIR="$dir/tmp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
      XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
      GSETTINGS_BACKEND=memory GIO_USE_VFS=local NO_AT_BRIDGE=1 GTK_MODULES="$probe" \
      LARKSPAN_PROBE_LOG="$dir/probe.log" "$@" timeout 300 "$package" >"$dir/out" 2>&1 &
    echo $! >"$dir/pid"
    wait $!
    echo $? >"$dir/rc"
  ) &
}

# save RUN TARGET: the product saved to TARGET, every question answered yes
# by the probe; returns once the run's last message has been answered.
save() {
  start "$1" LARKSPAN_PROBE_SAVE="$2" LARKSPAN_PROBE_ANSWER="yes replace ok"
  poll 60 has_line "$work/runs/$1/probe.log" '^answer ok$'
}

# The same with real keys, as a user answers: Return on the question, the
# path typed into the save dialog's name field, Alt+R for GTK's Replace, and
# Return on the closing message. Each key waits for its dialog to show.
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
keys_to() {  # keys_to WINDOW-NAME XDOTOOL-ARGS...: focused first
  local id
  id=$(poll 60 window_named "$1") || return 1
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || xdotool windowfocus --sync "$id" >/dev/null 2>&1
  shift
  xdotool "$@"
}
# GTK's overwrite question has no title: it has the keyboard once the active
# window is a nameless one.
question_focused() {
  local id
  id=$(xdotool getactivewindow 2>/dev/null) && [ -z "$(xdotool getwindowname "$id" 2>/dev/null)" ]
}
save_by_keys() {
  local log="$work/runs/$1/probe.log"
  start "$1"
  poll 60 has_line "$log" "^dialog title=$title type=question " && answer_window "$title" Return &&
    poll 60 has_line "$log" '^chooser title=' &&
    keys_to "Select where to save the extracted item" key --clearmodifiers ctrl+a &&
    xdotool type --delay 20 "$2" && xdotool key Return &&
    poll 60 has_line "$log" '^dialog title= type=question ' && poll 60 question_focused &&
    xdotool key --clearmodifiers alt+r &&
    poll 60 has_line "$log" "^dialog title=$title type=info " && answer_window "$title" Return
}
# message RUN: the text of the run's last message box.
message() { grep '^dialog ' "$work/runs/$1/probe.log" | tail -1 | sed 's/.* text=//'; }
# close RUN: its window closed; prints its exit code once it has ended.
close() {
  local window
  window=$(poll 30 main_window "$title") && wmctrl -i -c "$window"
  poll 60 test -s "$work/runs/$1/rc" && cat "$work/runs/$1/rc" || echo running
}
# ended RUN: exits with 0 and leaves no work folder behind.
ended() {
  expect_eq "$1: the window closes and the stub exits with 0" "$(close "$1")" 0
  expect_eq "$1: no work folder left" "$(ls -A "$work/runs/$1/tmp")" ""
}
listing() { (cd "$1" && ls -A | sort | tr '\n' ' '); }

# mount_tmpfs DIR OPTIONS: a small tmpfs of our own; false, having said why,
# when mounting is refused (a failure as root, a skip otherwise).
mount_tmpfs() {
  mkdir -p "$1"
  if mount -t tmpfs -o "$2" larkspan-safe-save "$1" 2>"$work/mount.err"; then
    mounts+=("$1")
    return 0
  fi
  if [ "$(id -u)" -eq 0 ]; then
    not_ok "mounting a tmpfs at $1: $(cat "$work/mount.err")"
  else
    echo "skip - $e2e_name: cannot mount a tmpfs without root; $3 not tested"
    [ -n "${LARKSPAN_SKIPS:-}" ] && echo "safe_save_e2e:$3" >>"$LARKSPAN_SKIPS"
  fi
  return 1
}

# ---- over the user's file, beside a file of the user's named like a temporary one --
saved="$work/saved"
mkdir -p "$saved"
printf 'the old manual' >"$saved/Manual.pdf"
chmod 0600 "$saved/Manual.pdf"
printf 'the user'"'"'s own partial file' >"$saved/Manual.pdf.partial"
chmod 0640 "$saved/Manual.pdf.partial"
touch -d '2020-01-02 03:04:05' "$saved/Manual.pdf.partial"
partial_before=$(stat -c '%a %s %Y %i' "$saved/Manual.pdf.partial")

check "replace: asked, saved and answered with keys" save_by_keys replace "$saved/Manual.pdf"
expect_eq "replace: the question about the existing file was asked" \
  "$(grep -c '^dialog .* text=A file named “Manual.pdf” already exists' "$work/runs/replace/probe.log")" 1
expect_eq "replace: reported done" "$(message replace)" "File extracted successfully"
check "replace: the target holds the product, byte for byte" cmp -s "$saved/Manual.pdf" "$src/Manual.pdf"
expect_eq "replace: the target keeps its mode" "$(stat -c %a "$saved/Manual.pdf")" 600
expect_eq "replace: the user's .partial file is unchanged" "$(stat -c '%a %s %Y %i' "$saved/Manual.pdf.partial")" \
  "$partial_before"
expect_eq "replace: the user's .partial file holds what it held" "$(cat "$saved/Manual.pdf.partial")" \
  "the user's own partial file"
expect_eq "replace: nothing else in the folder" "$(listing "$saved")" "Manual.pdf Manual.pdf.partial "
ended replace

# ---- a read-only folder ---------------------------------------------------------------
readonly_dir="$work/read-only"
if mount_tmpfs "$readonly_dir" "size=1m,mode=0755" "read-only folder"; then
  printf 'the old manual' >"$readonly_dir/Manual.pdf"
  chmod 0600 "$readonly_dir/Manual.pdf"
  mount -o remount,ro "$readonly_dir"
  check "read-only: asked, saved and answered" save read-only "$readonly_dir/Manual.pdf"
  expect_eq "read-only: the failure is reported" "$(message read-only)" \
    "Failed to write extracted file (is your hard disk full?)"
  expect_eq "read-only: the old target is as it was" "$(cat "$readonly_dir/Manual.pdf")" "the old manual"
  expect_eq "read-only: nothing beside it" "$(listing "$readonly_dir")" "Manual.pdf "
  ended read-only
fi

# ---- a full disk ---------------------------------------------------------------------
full="$work/full"
if mount_tmpfs "$full" "size=256k,mode=0755" "full disk"; then
  printf 'the old manual' >"$full/Manual.pdf"
  chmod 0600 "$full/Manual.pdf"
  # Whatever room is left is taken, a few blocks at a time.
  dd if=/dev/zero of="$full/filler" bs=4k status=none 2>/dev/null
  check "full disk: the disk is full" bash -c '! printf x >>"$0" 2>/dev/null' "$full/more"
  rm -f "$full/more"
  check "full disk: asked, saved and answered" save full "$full/Manual.pdf"
  expect_eq "full disk: the failure is reported" "$(message full)" \
    "Failed to write extracted file (is your hard disk full?)"
  expect_eq "full disk: the old target is as it was" "$(cat "$full/Manual.pdf")" "the old manual"
  expect_eq "full disk: the old target keeps its mode" "$(stat -c %a "$full/Manual.pdf")" 600
  expect_eq "full disk: nothing beside it" "$(listing "$full")" "Manual.pdf filler "
  ended full
fi

e2e_finish
