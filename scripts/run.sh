#!/usr/bin/env bash
# Sets up, builds and starts the application.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build" -DZELVO_BUILD_APP=ON -DZELVO_SANITIZE=OFF -DCMAKE_UNITY_BUILD=ON
exec "$root/build/ZelvoRirEdarede/zelvo-riredarede" "$@"
