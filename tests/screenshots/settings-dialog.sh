#!/usr/bin/env bash
# Photographs the settings dialog over the buddy list (default build/screenshots/settings-dialog.png).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
exec bash "$top/tests/screenshots/photograph.sh" 'SettingsScreenshot.DISABLED_TheSettingsDialogOverTheBuddyList' \
    "${1:-$build/screenshots/settings-dialog.png}" 640x480 "the settings dialog"
