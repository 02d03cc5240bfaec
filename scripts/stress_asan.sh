#!/usr/bin/env bash
# Builds the application and its tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the long form of the window stress test: the real main window driven through pages, scans,
# cancels, wizard stages and modals in a random order of a fixed seed, in a sandbox of its own
# (a fresh temporary home). It is run once with the single-threaded render loop and once with the
# scene graph on a render thread, as on a desktop.
# Usage: stress_asan.sh [BUILD_DIR]   Environment: ZELVO_STRESS_STEPS (default 3000),
# ZELVO_STRESS_SEED (default 29), JOBS (default nproc).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-$root/build-asan-app}"
jobs="${JOBS:-$(nproc)}"
cmake -S "$root" -B "$dir" -G Ninja -DZELVO_BUILD_APP=ON -DZELVO_SANITIZE=ON -DZELVO_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build "$dir" --parallel "$jobs" --target zelvo_app_tests
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software LANGUAGE=zh_CN
export ZELVO_STRESS_STEPS="${ZELVO_STRESS_STEPS:-3000}" ZELVO_STRESS_SEED="${ZELVO_STRESS_SEED:-29}"
# Qt keeps some allocations for the life of the process; leaks are not what this run looks for.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for loop in basic threaded; do
  echo "== render loop: $loop, $ZELVO_STRESS_STEPS steps, seed $ZELVO_STRESS_SEED"
  QSG_RENDER_LOOP="$loop" "$dir/tests/app/zelvo_app_tests" --gtest_filter='WindowStress.*:PaintedEffectGrab.*'
done
