#!/usr/bin/env bash
# Installs the system packages the build and the tests need, when missing.
set -euo pipefail

packages=(cmake ninja-build g++ python3 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
          wine wine64 xvfb xauth jq locales clang libclang-rt-14-dev cppcheck clang-tidy googletest libgtest-dev)
# The 32-bit Wine runs the 32-bit program on machines that can run 32-bit code.
packages_i386=(wine32:i386)
extra=("$@")

missing=()
for p in "${packages[@]}" "${packages_i386[@]}" "${extra[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
