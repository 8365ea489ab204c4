#!/usr/bin/env bash
# Photographs the settings dialog over the buddy list (default build/screenshots/settings-dialog.png).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
# At another screen scale (SCREEN_DPI) the picture is named after it.
scale=""
[ "${SCREEN_DPI:-96}" = 96 ] || scale="-$SCREEN_DPI"
exec bash "$top/tests/screenshots/photograph.sh" 'SettingsScreenshot.DISABLED_TheSettingsDialogOverTheBuddyList' \
    "${1:-$build/screenshots/settings-dialog$scale.png}" 640x480 "the settings dialog"
