#!/usr/bin/env bash
# Installs exactly the Debian packages the project needs; does nothing when all are present.
# With --bench, also the programs the benchmarks measure this one against (bench/): a user's build
# and run need none of them, and BleachBit alone brings GTK and Python.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  # The linker: lld links in a quarter of the GNU linker's processor time.
  lld
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-svg-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-shapes qml6-module-qtquick-window
  qml6-module-qtqml-workerscript qml6-module-qtqml qml6-module-qtqml-models
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libicu-dev libarchive-dev
  libglib2.0-dev libglib2.0-bin libxxhash-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus-daemon xvfb xauth
  # The window-ping benchmark talks to the X server itself: pings, window grabs, XTest clicks, and
  # DAMAGE reports that tell it when the window is first drawn.
  libxcb1-dev libxcb-xtest0-dev libxcb-damage0-dev
  # A small FUSE file system the junk tests mount and then stop (SIGSTOP), to show that a scan never
  # waits on a volume whose daemon stopped answering.
  bindfs
  fonts-noto-cjk fonts-noto-core fonts-dejavu-core fonts-material-design-icons-iconfont
  # The packages: dpkg-shlibdeps works out the .deb's library dependencies, rpm brings rpmbuild for
  # the .rpm; lintian, desktop-file-validate and appstreamcli check what is installed.
  dpkg-dev rpm lintian desktop-file-utils appstream
  # The window system of Wayland sessions, and the compositor the tests run the application under
  # Wayland with (inside a private X server).
  qt6-wayland weston
)
# The peers of bench/: BleachBit (junk), jdupes, rmlint, fdupes and rdfind (duplicates), gdu (sizes).
# Stacer, the other junk cleaner Debian has, is left out: it is a window only, with no scan to run
# from a command line.
bench_packages=(bleachbit jdupes rmlint fdupes rdfind gdu)
for arg in "$@"; do
  case "$arg" in
    --bench) packages+=("${bench_packages[@]}") ;;
    *) echo "usage: setup.sh [--bench]" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
