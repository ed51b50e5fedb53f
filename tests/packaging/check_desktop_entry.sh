#!/usr/bin/env bash
# Installs the desktop entry into a throw-away user folder for a binary whose
# path holds a blank and a "$", and checks what the desktop would read.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config HOME=$tmp
mkdir -p "$tmp/my bin\$x"
touch "$tmp/my bin\$x/quillon"
"$root/scripts/install-desktop" "$tmp/my bin\$x/quillon" >/dev/null
entry=$tmp/data/applications/quillon.desktop
fail() { echo "FAIL: $*" >&2; exit 1; }
grep -qx "Exec=\"$tmp/my bin\\\\\\\\\$x/quillon\" %u" "$entry" || fail "Exec line: $(grep Exec "$entry")"
grep -qx 'MimeType=x-scheme-handler/irc;x-scheme-handler/xdcc;' "$entry" || fail "MimeType line"
[ -s "$tmp/data/icons/hicolor/scalable/apps/quillon.svg" ] || fail "icon not installed"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
echo "desktop entry installs for the user"
