#!/usr/bin/env bash
# Sets up, builds and runs every test: the full build, then the core again under ASan and UBSan.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

# The application's folders use only the layers beneath them; the build names every source.
python3 "$root/scripts/check_layers.py" --self-test
python3 "$root/scripts/check_layers.py"
python3 "$root/scripts/check_source_lists.py"

# Unity builds: each compile reads eight sources, so the Qt, JSON and GoogleTest headers are parsed
# an eighth as often. run.sh builds the same tree with the same settings.
bash "$root/scripts/build.sh" "$root/build" -DZELVO_BUILD_APP=ON -DZELVO_SANITIZE=OFF -DCMAKE_UNITY_BUILD=ON
# A unity build hides a header that does not include what it uses: each compiles alone here.
python3 "$root/scripts/check_headers.py" "$root/build"
(cd "$root/build" && ctest --output-on-failure --parallel "$jobs" --timeout 300)
# The real application once in capture mode, headless: every check group that is built must pass.
bash "$root/scripts/capture_check.sh" "$root/build/ZelvoRirEdarede/ZelvoRirEdarede"

bash "$root/scripts/build.sh" "$root/build-asan" -DZELVO_SANITIZE=ON -DZELVO_BUILD_APP=OFF -DZELVO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_UNITY_BUILD=ON
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure --parallel "$jobs" --timeout 600)
