#!/usr/bin/env bash
# Photographs the Transfers window over the buddy list, with an online notice at the bottom right
# (default build/screenshots/transfer-history.png).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
# At another screen scale (SCREEN_DPI) the picture is named after it.
scale=""
[ "${SCREEN_DPI:-96}" = 96 ] || scale="-$SCREEN_DPI"
exec bash "$top/tests/screenshots/photograph.sh" 'TransferHistoryScreenshot.DISABLED_TheTransfersWindowAndAnOnlineNotice' \
    "${1:-$build/screenshots/transfer-history$scale.png}" 900x520 "the Transfers window"
