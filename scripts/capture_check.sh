#!/usr/bin/env bash
# Runs the real application once in capture mode with every built check group, headless, in
# private folders made here, and fails when it does. Prints the failed checks and the summary line.
# Usage: capture_check.sh BINARY [SCRATCH_PARENT]
# ZELVO_E2E_GROUPS, ZELVO_LANG_ONLY and ZELVO_FIT_PASSES, when set, pass through to the run (the
# groups it runs, the languages and passes the long walks take); ZELVO_CAPTURE_TIMEOUT: seconds the
# run may take (900). ZELVO_CAPTURE_PLATFORM: the window system (offscreen; scripts/wayland_check.sh
# runs it under a Wayland compositor with WAYLAND_DISPLAY, which passes through too).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="${1:?usage: capture_check.sh BINARY [SCRATCH_PARENT]}"
# Not under /tmp: the safety layer treats temporary folders as such, and the checks expect the demo
# home to be protected like a real home.
parent="${2:-$root/build}"
mkdir -p "$parent"
scratch="$(mktemp -d "$parent/capture-run.XXXXXX")"
# The run's own temporary folder, under /tmp as the default one is: the self-check makes its
# fixture folder "zelvo-native-capture" in it, so runs side by side never empty each other's.
temporary="$(mktemp -d /tmp/zelvo-capture-check.XXXXXX)"
trap 'rm -rf -- "$scratch" "$temporary"' EXIT
for folder in home config data state cache runtime demo shots; do
  mkdir -p "$scratch/$folder"
done
chmod 700 "$scratch/runtime"
bash "$root/scripts/capture_fixtures.sh" "$scratch/demo"

passed=()
for name in ZELVO_E2E_GROUPS ZELVO_LANG_ONLY ZELVO_FIT_PASSES WAYLAND_DISPLAY; do
  if [ -n "${!name+set}" ]; then passed+=("$name=${!name}"); fi
done

status=0
started=$SECONDS
env -i PATH="/usr/bin:/bin" LANG=C.UTF-8 LANGUAGE=zh_CN QT_QPA_PLATFORM="${ZELVO_CAPTURE_PLATFORM:-offscreen}" \
  HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_STATE_HOME="$scratch/state" XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$temporary" \
  ZELVO_CAPTURE=1 ZELVO_E2E=1 ZELVO_DEMO_HOME="$scratch/demo" ZELVO_CAPTURE_DIR="$scratch/shots" "${passed[@]}" \
  timeout "${ZELVO_CAPTURE_TIMEOUT:-900}" "$binary" >"$scratch/output.txt" 2>"$scratch/errors.txt" || status=$?

grep -F '[e2e] ✘' "$scratch/output.txt" || true
# Every skip names its reason.
grep -F '[e2e] ○' "$scratch/output.txt" || true
summary="$(grep -F '[capture] 完成' "$scratch/output.txt" || true)"
if [ -n "$summary" ]; then
  echo "$summary ($((SECONDS - started)) s)"
else
  echo "capture run ended without a summary line (status $status)"
  tail -n 20 "$scratch/errors.txt" >&2 || true
fi
exit "$status"
