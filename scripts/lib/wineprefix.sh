# Wine prefixes cut off from this machine. Source this file.
#
# A fresh Wine prefix links the profile's Desktop, Documents and the like to
# $HOME and maps drive Z: to /. A removal that goes wrong inside such a
# prefix would delete this machine's files. Every prefix made here has HOME
# in a temporary folder, real folders in place of the profile's links, and
# no drive but C:.

: "${WINEDEBUG:=-all}"
export WINEDEBUG
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

wine_bin() { if command -v wine64 >/dev/null 2>&1; then echo wine64; elif [ -x /usr/lib/wine/wine64 ]; then echo /usr/lib/wine/wine64; else echo wine; fi; }
wineserver_bin() { if command -v wineserver >/dev/null 2>&1; then echo wineserver; else echo /usr/lib/wine/wineserver; fi; }

# isolate_prefix PREFIX: cuts an existing prefix off from the machine.
isolate_prefix() {
  local prefix=$1 link
  [ -d "$prefix/drive_c" ] || { echo "isolate_prefix: no prefix at $prefix" >&2; return 1; }
  # Profile folders that point outside become real, empty folders.
  while IFS= read -r -d '' link; do
    rm -f "$link" && mkdir -p "$link"
  done < <(find "$prefix/drive_c" -type l -print0)
  # No drive but C:, and no device that maps a Unix path.
  find "$prefix/dosdevices" -mindepth 1 -maxdepth 1 ! -name 'c:' -exec rm -rf {} +
  [ "$(readlink "$prefix/dosdevices/c:")" = "../drive_c" ] || return 1
  assert_isolated "$prefix"
}

# assert_isolated PREFIX: fails unless the prefix reaches nothing outside.
assert_isolated() {
  local prefix=$1
  [ -d "$prefix/drive_c" ] || { echo "not a prefix: $prefix" >&2; return 1; }
  if [ -n "$(find "$prefix/dosdevices" -mindepth 1 -maxdepth 1 ! -name 'c:' | head -n 1)" ]; then
    echo "prefix $prefix still has a drive other than C:" >&2; return 1
  fi
  if [ -n "$(find "$prefix/drive_c" -type l | head -n 1)" ]; then
    echo "prefix $prefix still has a link out of its drive:" >&2
    find "$prefix/drive_c" -type l | head -n 3 >&2; return 1
  fi
}

# make_prefix PREFIX: a new 64-bit prefix, booted with HOME in a temporary
# folder beside it, then isolated. Wine's own DPI stays at 96.
make_prefix() {
  local prefix=$1
  mkdir -p "$prefix.home"
  HOME="$prefix.home" WINEPREFIX="$prefix" WINEARCH=win64 "$(wine_bin)" wineboot -i >/dev/null 2>&1
  HOME="$prefix.home" WINEPREFIX="$prefix" "$(wineserver_bin)" -w
  isolate_prefix "$prefix"
}

# clone_prefix TEMPLATE PREFIX: a copy of an isolated template.
clone_prefix() {
  local template=$1 prefix=$2
  assert_isolated "$template" || return 1
  mkdir -p "$prefix.home"
  cp -a --reflink=auto "$template" "$prefix"
  assert_isolated "$prefix"
}
