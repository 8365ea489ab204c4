#!/usr/bin/env bash
# Installs, from Debian's packages, what building and running the module needs; does nothing when all is there.
# g++-multilib and libc6-dev-i386 give the 32-bit fuzz build its C and C++ libraries.
set -euo pipefail

packages=(cmake make g++-mingw-w64-i686 wine wine32:i386 xvfb xauth imagemagick fonts-wine fonts-liberation clang libclang-rt-14-dev googletest
          g++-multilib libc6-dev-i386
          x11-utils xdotool)
missing=()
for package in "${packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo dpkg --add-architecture i386
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
