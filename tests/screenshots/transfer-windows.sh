#!/usr/bin/env bash
# Photographs two transfer windows, a finished download and a send held half-way
# (default build/screenshots/transfer-windows.png).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
# At another screen scale (SCREEN_DPI) the picture is named after it.
scale=""
[ "${SCREEN_DPI:-96}" = 96 ] || scale="-$SCREEN_DPI"
exec bash "$top/tests/screenshots/photograph.sh" 'TransferScreenshot.DISABLED_ASendingAndAReceivingWindow' \
    "${1:-$build/screenshots/transfer-windows$scale.png}" 640x400 "the transfer windows"
