#!/usr/bin/env bash
# Photographs the buddy list's Add Buddy, Add Group and note dialogs and an IM window with its Find dialog
# (default build/screenshots/dialogs.png).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
# At another screen scale (SCREEN_DPI) the picture is named after it.
scale=""
[ "${SCREEN_DPI:-96}" = 96 ] || scale="-$SCREEN_DPI"
exec bash "$top/tests/screenshots/photograph.sh" 'DialogsScreenshot.DISABLED_TheBuddyListsDialogsAndFind' \
    "${1:-$build/screenshots/dialogs$scale.png}" 800x500 "the dialogs"
