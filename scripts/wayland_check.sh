#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the real application's self-check as a native Wayland client (QT_QPA_PLATFORM=wayland) of a
# Weston compositor of its own: Weston's X11 backend inside a private X server (xvfb-run), so the
# compositor offers a seat with a keyboard and a pointer, as a desktop session does. (Qt 6.4's
# Wayland text input crashes on a compositor without any seat, such as Weston's headless backend;
# that is the compositor's setup, not a user's.)
# Usage: wayland_check.sh BINARY [SCRATCH_PARENT]
# ZELVO_E2E_GROUPS: the check groups (default "ui": the window starts, draws and passes its checks);
# the other variables of scripts/capture_check.sh pass through.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="${1:?usage: wayland_check.sh BINARY [SCRATCH_PARENT]}"
parent="${2:-$root/build}"

if [ "${ZELVO_WAYLAND_INNER:-}" != 1 ]; then
  # The compositor's runtime folder (its socket) is made here, private; the X server is xvfb-run's.
  runtime="$(mktemp -d /tmp/zelvo-wayland.XXXXXX)"
  trap 'rm -rf -- "$runtime"' EXIT
  chmod 700 "$runtime"
  status=0
  ZELVO_WAYLAND_INNER=1 ZELVO_WAYLAND_RUNTIME="$runtime" \
    xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" bash "${BASH_SOURCE[0]}" "$binary" "$parent" || status=$?
  exit "$status"
fi

runtime="${ZELVO_WAYLAND_RUNTIME:?}"
started=$SECONDS
XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --use-pixman --socket=wayland-zelvo \
  --width=1400 --height=1000 --idle-time=0 >"$runtime/weston.log" 2>&1 &
weston_pid=$!
trap 'kill "$weston_pid" 2>/dev/null || true; wait "$weston_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -S "$runtime/wayland-zelvo" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -S "$runtime/wayland-zelvo" ]; then
  echo "the compositor did not start:"; tail -n 20 "$runtime/weston.log"; exit 1
fi

status=0
ZELVO_CAPTURE_PLATFORM=wayland WAYLAND_DISPLAY="$runtime/wayland-zelvo" ZELVO_E2E_GROUPS="${ZELVO_E2E_GROUPS:-ui}" \
  bash "$root/scripts/capture_check.sh" "$binary" "$parent" || status=$?
echo "under Wayland (Weston $(weston --version | awk '{print $2}'), $((SECONDS - started)) s)"
exit "$status"
