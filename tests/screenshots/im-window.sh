#!/usr/bin/env bash
# Photographs an IM window with a short conversation (default build/screenshots/im-window.png).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
# At another screen scale (SCREEN_DPI) the picture is named after it.
scale=""
[ "${SCREEN_DPI:-96}" = 96 ] || scale="-$SCREEN_DPI"
exec bash "$top/tests/screenshots/photograph.sh" 'ImTest.DISABLED_ScreenshotOfAShortConversation' \
    "${1:-$build/screenshots/im-window$scale.png}" 640x400 "the IM window"
