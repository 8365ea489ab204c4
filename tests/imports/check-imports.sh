#!/usr/bin/env bash
# Fails when the built module imports a function that is not in the list of functions Windows XP SP3 has.
# Usage: check-imports.sh <objdump> <module.dll> <list>
set -euo pipefail
objdump=$1 module=$2 list=$3
imports="$("$objdump" -p "$module" | awk '
    /^[ \t]*DLL Name:/ { dll = toupper($3); next }
    /^[ \t]*$/ { dll = "" }
    dll != "" && /^\t[0-9a-f]+\t +[0-9]+ +[^ ]/ { print dll " " $3 }
    dll != "" && /^\t[0-9a-f]+\t +<none> +[0-9a-f]+/ { print dll " #" $3 }' | sort -u)"
[ -n "$imports" ] || { echo "no imports read from $module" >&2; exit 1; }
known="$(sed -e 's/#.*//' -e 's/[ \t]*$//' "$list" | grep -v '^$' | sort -u)"
unknown="$(comm -23 <(printf '%s\n' "$imports") <(printf '%s\n' "$known"))"
echo "$(wc -l <<<"$imports") imports of $(basename "$module") read"
if [ -n "$unknown" ]; then
    echo "imports not known to exist on Windows XP SP3 (see $list):"
    sed 's/^/  /' <<<"$unknown"
    exit 1
fi
echo "every import is on the Windows XP SP3 list"
