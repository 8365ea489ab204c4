#!/bin/sh
# Runs a test program under Wine in the prefix and on the display of the CTest slot it was given, so that tests
# running side by side never share a wineserver, a desktop or a foreground window. Without a slot (a plain
# ctest run, or test discovery) it runs in slot 0, or in $WINEPREFIX on $DISPLAY when no slots are set up.
slot=0
case "${CTEST_RESOURCE_GROUP_0_WINESLOT:-}" in
id:*) slot=${CTEST_RESOURCE_GROUP_0_WINESLOT#id:}; slot=${slot%%,*} ;;
esac
if [ -n "${TOLVARIS_WINE_BASE:-}" ]; then
    export WINEPREFIX="$TOLVARIS_WINE_BASE-$slot"
    export DISPLAY=":$((TOLVARIS_DISPLAY_BASE + slot))"
fi
exec wine "$@"
