#!/usr/bin/env bash
# Times Search History over LOGS whisper logs of SIZE_MB each (default 200 of 100 MB, 20 GB in all) beside a bare
# loop reading the same files: runs tests/benchmarks/LogSearchBench.cpp under a private Xvfb in the build's own
# Wine prefix (after a build). The shared disk has no room for 20 GB of distinct logs: one log of SIZE_MB is
# written and the others are hard links to it, so every log is a file of its own to the module (opened and read
# to its end through its own handle) while the disk holds one; all reads then come from the page cache, for the
# bare loop as for the search. The folder is deleted at the end.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
logs="${LOGS:-200}"
size_mb="${SIZE_MB:-100}"
folder="$build/log-search-bench"
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
display=150
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k >/dev/null 2>&1 || true; kill "$xvfb" >/dev/null 2>&1 || true; rm -rf "$folder"' EXIT
export DISPLAY=":$display"

rm -rf "$folder"
mkdir -p "$folder"
# A conversation of ordinary chat lines with a session line every 500 lines and "harbour" in a line every 10 MB,
# the first some 64 KB in.
python3 - "$folder/Player 000_log.txt" "$size_mb" <<'PY'
import random, sys
path, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
rng = random.Random(33)
words = "are you coming to the match tonight we need one more for the east gate bring potions and a map".split()
lines = []
for i in range(20000):
    name = ("Marrowen", "[", "Old Tam")[i % 3]
    text = " ".join(rng.choice(words) for _ in range(rng.randint(6, 14)))
    lines.append(("[ %s ]" % text) if name == "[" else "%s:  %s" % (name, text))
block = ""
for i, line in enumerate(lines):
    if i % 500 == 0:
        block += "\r\nSession started Friday 18/12/2026 9:%02d\r\n" % (i // 500 % 60)
    block += line + "\r\n"
block = block.encode("ascii")
match = b"Marrowen:  the harbour is closed tonight\r\n"
with open(path, "wb") as out:
    out.write(b"Tolvaris Whisper Log---------------")
    written, next_match = 35, 64 * 1024
    while written < size:
        piece = block[: min(len(block), size - written)]
        out.write(piece)
        written += len(piece)
        if written >= next_match:
            out.write(match)
            written += len(match)
            next_match += 10 * 1024 * 1024
PY
for ((i = 1; i < logs; i++)); do ln "$folder/Player 000_log.txt" "$folder/$(printf 'Player %03d_log.txt' "$i")"; done

for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
bash "$top/tools/wine-prefix.sh" unmanaged
LOG_SEARCH_FOLDER="Z:${folder//\//\\}" wine "$build/bin/tolvaris_log_search_bench.exe" | tr -d '\r' |
    grep -E '^Log search|^  |^Baseline|FAILED|Failure|Expected|Which is' ||
    { echo "the benchmark did not run" >&2; exit 1; }
