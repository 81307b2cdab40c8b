#!/usr/bin/env bash
# Installs, when missing, the system packages that widen what the tests
# reach but that nothing needs: a package that cannot be installed is named
# in one line and the run goes on without it. (install-deps.sh installs
# what the build and the tests need, all or nothing.)
#
# qemu-user-static runs Wine's 32-bit loader on a machine whose kernel runs
# no 32-bit code, so that the shipped 32-bit program is tested there too
# (scripts/lib/wineprefix.sh, wine_mode).
set -uo pipefail

packages=(qemu-user-static "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
echo "installing (optional): ${missing[*]}"
# One at a time: one that fails keeps none of the others out.
for p in "${missing[@]}"; do
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$p" \
    >/dev/null 2>&1 && continue
  # The package lists may be older than the archive.
  $sudo apt-get update -qq >/dev/null 2>&1
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$p" \
    >/dev/null 2>&1 || echo "not installed (optional, going on without it): $p"
done
exit 0
