#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a user gets it, from an already built tree:
#   package_check.sh install BUILD_DIR ROOT   makes the .deb (CPack), installs it into ROOT with
#                                             dpkg --root (ROOT: an empty folder the caller made;
#                                             nothing outside it changes) and runs the installed
#                                             program's --version from there
#   package_check.sh lint BUILD_DIR ROOT      lintian on the .deb, desktop-file-validate and
#                                             appstreamcli on the installed files
#   package_check.sh remove BUILD_DIR ROOT    removes the package from ROOT again and fails if a
#                                             file of it is left
# Prints what each tool said; fails when one of them does.
set -euo pipefail
root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
step="${1:?usage: package_check.sh install|lint|remove BUILD_DIR ROOT}"
build="$(cd "${2:?build folder}" && pwd)"
target="${3:?root folder}"
case "$target" in
  /|/usr|/usr/*|/etc|/etc/*|/var|/var/*|/opt|/opt/*) echo "refusing to install into $target" >&2; exit 2 ;;
esac
[ -d "$target" ] || { echo "no folder $target" >&2; exit 2; }
package_name=zelvo-riredarede

deb_file() {
  local files=("$build"/packages/${package_name}_*.deb)
  [ -e "${files[0]}" ] || { echo "no .deb in $build/packages" >&2; return 1; }
  printf '%s\n' "${files[-1]}"
}

# dpkg as root and as an ordinary user alike, only ever inside the root folder.
dpkg_in_root() {
  local force=(--force-script-chrootless --force-depends)
  [ "$(id -u)" -eq 0 ] || force+=(--force-not-root)
  dpkg --root="$target" --log=/dev/null "${force[@]}" "$@"
}

case "$step" in
install)
  [ -z "$(ls -A "$target")" ] || { echo "$target is not empty" >&2; exit 2; }
  rm -f "$build"/packages/${package_name}_*.deb
  started=$SECONDS
  (cd "$build" && cpack -G DEB --config CPackConfig.cmake >"$build/packages-cpack.log" 2>&1) \
    || { cat "$build/packages-cpack.log" >&2; exit 1; }
  deb="$(deb_file)"
  mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates" "$target/var/lib/dpkg/triggers"
  : >"$target/var/lib/dpkg/status"
  # The root has none of the dependencies: dpkg's notes on them are no failure.
  dpkg_in_root --install "$deb" >"$build/packages-dpkg.log" 2>&1 || { cat "$build/packages-dpkg.log" >&2; exit 1; }
  version="$(env -i PATH=/usr/bin:/bin "$target/usr/bin/$package_name" --version)"
  expected="$package_name $(dpkg-deb --field "$deb" Version)"
  [ "$version" = "$expected" ] || { echo "installed program says '$version', expected '$expected'" >&2; exit 1; }
  echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB), installed into a throwaway root: $version ($((SECONDS - started)) s)"
  echo "Depends: $(dpkg-deb --field "$deb" Depends)"
  ;;
lint)
  deb="$(deb_file)"
  status=0
  started=$SECONDS
  # Errors and warnings fail the check (informational tags are not shown); Debian's profile.
  echo "lintian $(lintian --version | awk '{print $2}'):"
  lintian --fail-on error,warning "$deb" || status=1
  echo "desktop-file-validate:"
  desktop-file-validate "$target/usr/share/applications/com.zelvo.riredarede.desktop" || status=1
  echo "appstreamcli validate --strict:"
  appstreamcli validate --strict --no-net --explain "$target/usr/share/metainfo/com.zelvo.riredarede.metainfo.xml" || status=1
  echo "package checks: $([ "$status" -eq 0 ] && echo passed || echo FAILED) ($((SECONDS - started)) s)"
  exit "$status"
  ;;
remove)
  # Removed again, the package leaves nothing of its own behind.
  dpkg_in_root --remove "$package_name" >/dev/null
  left="$(find "$target" -mindepth 1 -not -path "$target/var/lib/dpkg*" \( -type f -o -type l \) | head -n 20)"
  if [ -n "$left" ]; then
    echo "left after dpkg --remove:"; echo "$left"; exit 1
  fi
  echo "package removed without a trace"
  ;;
*)
  echo "unknown step $step" >&2; exit 2 ;;
esac
