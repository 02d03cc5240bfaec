#!/usr/bin/env bash
# Fills an empty demo home with the junk the self-check's scans look for, where a Linux desktop keeps
# it: application caches (also of a Flatpak app and the cache folders an Electron app keeps with its
# settings), session logs and crash reports, developer and AI-tool caches (one with a login token
# beside it), a browser's caches, the Trash with its info files, and an application bundle; and, for the uninstall page, the
# applications of a Linux home with their leftovers, a removed one's orphans and startup items.
# Usage: capture_fixtures.sh DEMO_HOME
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
# The login token beside the models: never offered, the summary says it was left.
file ".cache/huggingface/token" 1
file ".local/share/Trash/files/old-report.pdf" 200
mkdir -p "$home/.local/share/Trash/info"
printf '[Trash Info]\nPath=%s/Documents/old-report.pdf\nDeletionDate=2024-05-01T10:10:10\n' "$home" \
  >"$home/.local/share/Trash/info/old-report.pdf.trashinfo"
for lang in en fr de it; do
  file "Applications/Example.app/Contents/Resources/$lang.lproj/Localizable.strings" 4
done
file "Applications/Example.app/Contents/MacOS/Example" 16

# --- Applications as a Linux home has them, for the uninstall page: an AppImage, an unpacked
# folder, a program of ~/.local/bin with a user service, a per-user Flatpak and a system package,
# each with its desktop entry, icon and data; a removed application's entry and data; a Flatpak
# app's home whose app is gone; autostart entries of the user and of the system.
sys="$home/.system"

# entry PATH KEY=VALUE...: a desktop entry of type Application.
entry() {
  local path="$1"; shift
  mkdir -p "$(dirname "$path")"
  { echo "[Desktop Entry]"; echo "Type=Application"; printf '%s\n' "$@"; } >"$path"
}

# icon PATH LETTER COLOUR: a small round-cornered icon.
icon() {
  mkdir -p "$(dirname "$1")"
  cat >"$1" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
<rect x="2" y="2" width="44" height="44" rx="11" fill="$3"/>
<text x="24" y="33" font-family="sans-serif" font-size="24" font-weight="bold" text-anchor="middle" fill="#ffffff">$2</text>
</svg>
SVG
}

program() {
  mkdir -p "$(dirname "$1")"
  cp /bin/true "$1"
  chmod 755 "$1"
}

apps="$home/.local/share/applications"
icons="$home/.local/share/icons/hicolor/scalable/apps"

program "$home/Applications/Notely-2.1.0-x86_64.AppImage"
entry "$apps/appimagekit_5f1e-Notely.desktop" "Name=Notely" "Exec=\"$home/Applications/Notely-2.1.0-x86_64.AppImage\" %U" \
  "Icon=appimagekit_5f1e_notely" "StartupWMClass=Notely" "X-AppImage-Version=2.1.0"
icon "$icons/appimagekit_5f1e_notely.svg" N "#f59e0b"
file ".config/Notely/config.json" 24
file ".cache/notely/thumbnails/blob" 180

program "$home/Applications/Tiler/bin/tiler"
file "Applications/Tiler/lib/libtiler.so" 420
icon "$home/Applications/Tiler/share/tiler.svg" T "#6366f1"
entry "$apps/tiler.desktop" "Name=Tiler" "Exec=$home/Applications/Tiler/bin/tiler" "Icon=$home/Applications/Tiler/share/tiler.svg"
file ".config/tiler/settings.ini" 8

program "$home/.local/bin/syncd"
entry "$apps/syncd.desktop" "Name=Syncd" "Exec=syncd --gui" "Icon=syncd"
icon "$icons/syncd.svg" S "#10b981"
file ".local/share/syncd/index.db" 64
mkdir -p "$home/.config/systemd/user/default.target.wants"
cat >"$home/.config/systemd/user/syncd.service" <<'UNIT'
[Unit]
Description=Sync daemon

[Service]
ExecStart=%h/.local/bin/syncd --daemon

[Install]
WantedBy=default.target
UNIT
ln -s ../syncd.service "$home/.config/systemd/user/default.target.wants/syncd.service"

flatpak="$home/.local/share/flatpak"
program "$flatpak/app/org.example.Painter/x86_64/stable/active/files/bin/painter"
file ".local/share/flatpak/app/org.example.Painter/x86_64/stable/active/files/share/painter/brushes" 900
entry "$flatpak/exports/share/applications/org.example.Painter.desktop" "Name=Painter" \
  "Exec=/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=painter org.example.Painter" \
  "Icon=org.example.Painter" "X-Flatpak=org.example.Painter"
icon "$flatpak/exports/share/icons/hicolor/scalable/apps/org.example.Painter.svg" P "#ec4899"
file ".var/app/org.example.Painter/config/painter.conf" 12

program "$sys/usr/bin/viewer"
entry "$sys/usr/share/applications/org.example.Viewer.desktop" "Name=Viewer" "Exec=viewer %F" "Icon=org.example.Viewer"
icon "$sys/usr/share/icons/hicolor/scalable/apps/org.example.Viewer.svg" V "#0ea5e9"
mkdir -p "$sys/var/lib/dpkg/info"
printf '%s\n' /. /usr /usr/bin /usr/bin/viewer /usr/share/applications/org.example.Viewer.desktop \
  >"$sys/var/lib/dpkg/info/viewer.list"
# The program asks dpkg-query --root="$sys", which reads this database as dpkg wrote it.
printf 'Package: viewer\nStatus: install ok installed\nPriority: optional\nSection: graphics\nInstalled-Size: 5120\nMaintainer: Viewer <viewer@example.org>\nArchitecture: all\nVersion: 3.2-1\nDescription: an image viewer\n\n' \
  >"$sys/var/lib/dpkg/status"

# A removed application: its entry and data are left behind, days old.
entry "$apps/oldtool.desktop" "Name=Old Tool" "Exec=$home/Applications/OldTool/oldtool" "StartupWMClass=OldTool"
file ".config/OldTool/settings.json" 16
file ".cache/oldtool/blob" 240
file ".var/app/org.example.Gone/data/library.db" 320

# Autostart entries, so the startup-item list has something to read.
entry "$home/.config/autostart/notely.desktop" "Name=Notely tray" "Exec=$home/Applications/Notely-2.1.0-x86_64.AppImage --tray"
entry "$home/.config/autostart/backup.desktop" "Name=Backup" "Exec=syncd --backup" "X-GNOME-Autostart-enabled=false"
entry "$sys/etc/xdg/autostart/viewer-tray.desktop" "Name=Viewer tray" "Exec=viewer --tray"

for old in "$apps/oldtool.desktop" "$home/.config/OldTool" "$home/.cache/oldtool" "$home/.var/app/org.example.Gone"; do
  find "$old" -exec touch -h -d '30 days ago' {} +
done
