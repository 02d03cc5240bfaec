#!/usr/bin/env bash
# Sets up, builds and runs every test: the full build, then the core again under ASan and UBSan.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
# nproc counts the processors this run may use (a run pinned with taskset gets what it was given).
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

# The application's folders use only the layers beneath them; the build names every source.
python3 "$root/scripts/check_layers.py" --self-test
python3 "$root/scripts/check_layers.py"
python3 "$root/scripts/check_source_lists.py"

# Unity builds: each compile reads eight sources, so the Qt, JSON and GoogleTest headers are parsed
# an eighth as often. run.sh builds the same tree with the same settings.
bash "$root/scripts/build.sh" "$root/build" -DZELVO_BUILD_APP=ON -DZELVO_SANITIZE=OFF -DCMAKE_UNITY_BUILD=ON

# A unity build hides a header or a source that does not include what it uses: each compiles alone,
# as a packager's plain build compiles it. What passed is remembered by the contents of every file
# it read, in the user's cache, so a run checks anew only what a change could break. The check runs
# beside the tests with half the processors: the window tests and the self-check wait for frames
# and timers most of their time, and the compiler takes the processor they leave.
headers_log="$root/build/check-headers.log"
python3 "$root/scripts/check_headers.py" "$root/build" --all --jobs "$(( jobs > 1 ? jobs / 2 : 1 ))" >"$headers_log" 2>&1 &
headers_pid=$!
# A run that stops early does not leave the check compiling.
capture_pid=""
package_pid=""
wayland_pid=""
asan_pid=""
package_root=""
trap 'for pid in "$headers_pid" "$capture_pid" "$package_pid" "$wayland_pid" "$asan_pid"; do [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; done
      [ -z "$package_root" ] || rm -rf -- "$package_root"' EXIT
# Waits for a step started in the background and prints its log; returns the step's status.
finish() {
  local status=0
  wait "$1" || status=$?
  cat "$2"
  return "$status"
}

# Longest first, so a long test does not start last and run on alone (CTest keeps the times of the
# runs it has seen; a fresh build takes them from the table).
seed_costs() {
  local build="$1" table="$2" costs="$1/Testing/Temporary/CTestCostData.txt"
  if [ ! -e "$costs" ]; then
    mkdir -p "$(dirname "$costs")"
    { grep -v '^#' "$table" | awk 'NF == 2 { print $2, 1, $1 }'; echo ---; } >"$costs"
  fi
  # A name the table keeps after its test was renamed gives that test no time.
  local names
  names="$(cd "$build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p')"
  grep -v '^#' "$table" | awk 'NF == 2 { print $2 }' | while read -r name; do
    grep -qxF -- "$name" <<<"$names" || echo "$(basename "$table"): no test is named $name" >&2
  done
}

seed_costs "$root/build" "$root/tests/long-tests.txt"
tests_status=0
(cd "$root/build" && ctest --output-on-failure --parallel "$jobs" --timeout 300) || tests_status=$?
if [ "$tests_status" -ne 0 ]; then
  exit "$tests_status"
fi

# The sanitizer build starts first: it takes longest, and everything below waits on frames, tools
# and the package's compression most of its time.
asan_log="$root/build/asan-build.log"
bash "$root/scripts/build.sh" "$root/build-asan" -DZELVO_SANITIZE=ON -DZELVO_BUILD_APP=OFF -DZELVO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_UNITY_BUILD=ON >"$asan_log" 2>&1 &
asan_pid=$!

# The Debian package of this build, installed into a throwaway root (dpkg --root: nothing outside
# it changes); the self-check below runs the program installed there, and lintian and the
# validators look at the package meanwhile.
package_root="$(mktemp -d /tmp/zelvo-package-root.XXXXXX)"
bash "$root/scripts/package_check.sh" install "$root/build" "$package_root"
package_log="$root/build/package-check.log"
bash "$root/scripts/package_check.sh" lint "$root/build" "$package_root" >"$package_log" 2>&1 &
package_pid=$!

# The real application once in capture mode, headless: every check group that is built must pass.
capture_log="$root/build/capture-check.log"
bash "$root/scripts/capture_check.sh" "$package_root/usr/bin/zelvo-riredarede" >"$capture_log" 2>&1 &
capture_pid=$!
# The same program as a Wayland client of a compositor of its own: it starts, draws and passes the
# interface checks there too (half a minute, mostly waiting on frames).
wayland_log="$root/build/wayland-check.log"
bash "$root/scripts/wayland_check.sh" "$package_root/usr/bin/zelvo-riredarede" >"$wayland_log" 2>&1 &
wayland_pid=$!

asan_status=0 capture_status=0 wayland_status=0 package_status=0 headers_status=0
finish "$asan_pid" "$asan_log" || asan_status=$?
finish "$capture_pid" "$capture_log" || capture_status=$?
finish "$wayland_pid" "$wayland_log" || wayland_status=$?
finish "$package_pid" "$package_log" || package_status=$?
bash "$root/scripts/package_check.sh" remove "$root/build" "$package_root" || package_status=$?
finish "$headers_pid" "$headers_log" || headers_status=$?
asan_pid="" capture_pid="" wayland_pid="" package_pid="" headers_pid=""
for status in "$capture_status" "$wayland_status" "$package_status" "$headers_status" "$asan_status"; do
  if [ "$status" -ne 0 ]; then exit "$status"; fi
done

seed_costs "$root/build-asan" "$root/tests/long-tests-asan.txt"
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure --parallel "$jobs" --timeout 600)
