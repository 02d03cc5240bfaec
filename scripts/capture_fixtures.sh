#!/usr/bin/env bash
# Fills an empty demo home with the junk the self-check's scans look for, where a Linux desktop keeps
# it: application caches (also of a Flatpak app and the cache folders an Electron app keeps with its
# settings), session logs and crash reports, developer and AI-tool caches, a browser's caches, the
# Trash with its info files, and an application bundle. Usage: capture_fixtures.sh DEMO_HOME
set -euo pipefail
home="${1:?usage: capture_fixtures.sh DEMO_HOME}"
# Only ever a fresh, empty folder that the caller made for this.
if [ ! -d "$home" ] || [ -L "$home" ] || [ -n "$(ls -A "$home")" ]; then
  echo "capture_fixtures.sh: $home is not an empty folder" >&2
  exit 2
fi
case "$home" in /*) ;; *) echo "capture_fixtures.sh: $home is not an absolute path" >&2; exit 2 ;; esac

# file PATH KIB: a file of that many KiB under the demo home.
file() {
  mkdir -p "$home/$(dirname "$1")"
  head -c "$(($2 * 1024))" /dev/zero | tr '\0' 'z' >"$home/$1"
}

file ".cache/example-notes/images/thumb-1.png" 48
file ".cache/example-notes/images/thumb-2.png" 48
file ".cache/example-notes/fsCachedData/blob" 96
file ".cache/example-reader/data.bin" 160
file ".var/app/com.example.Sandboxed/cache/blob" 64
file ".config/ExampleChat/Cache/Cache_Data/data_1" 88
file ".config/ExampleChat/Code Cache/js/index" 40
file ".local/state/example-sync/sync.log" 40
file ".xsession-errors" 24
file ".config/ExampleChat/Crashpad/completed/report-2024-05-01.dmp" 12
file ".cache/google-chrome/Default/Cache/Cache_Data/data_0" 128
file ".config/google-chrome/Local State" 4
file ".config/google-chrome/Default/Code Cache/js/index" 64
file ".config/Code/CachedData/0123abcd/chrome.bin" 72
file ".config/Code/Code Cache/js/index" 24
file ".npm/_cacache/content-v2/sha512/ab/blob" 88
file ".cache/pip/http/wheel" 56
file ".cache/huggingface/hub/models--example/blob" 80
file ".local/share/Trash/files/old-report.pdf" 200
mkdir -p "$home/.local/share/Trash/info"
printf '[Trash Info]\nPath=%s/Documents/old-report.pdf\nDeletionDate=2024-05-01T10:10:10\n' "$home" \
  >"$home/.local/share/Trash/info/old-report.pdf.trashinfo"
for lang in en fr de it; do
  file "Applications/Example.app/Contents/Resources/$lang.lproj/Localizable.strings" 4
done
file "Applications/Example.app/Contents/MacOS/Example" 16

# A launch agent of the user's own, so the launch-item list has something to read.
mkdir -p "$home/Library/LaunchAgents"
cat >"$home/Library/LaunchAgents/com.example.sync.agent.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>Label</key>
  <string>com.example.sync.agent</string>
  <key>ProgramArguments</key>
  <array>
    <string>/Applications/ExampleSync.app/Contents/MacOS/ExampleSync</string>
    <string>--background</string>
  </array>
  <key>RunAtLoad</key>
  <true/>
</dict>
</plist>
PLIST
