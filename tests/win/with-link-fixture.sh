#!/usr/bin/env bash
# Runs a Windows test program after laying out, from the Unix side of the
# prefix's drive C:, a tree that holds symbolic links: Windows code running
# under Wine cannot make them itself. Meant to be run by tests/wine-run,
# which exports WINE and WINEPREFIX for a throwaway prefix.
#
# Wine 8 follows a link whatever it is asked, so deleting one through what
# it opened deletes the file or empty folder it leads to: the targets here
# are the fixture's own.
#
#   C:\kestrelvin-link-fixture\outside\keep.txt, outside\inner\deep.txt, outside\empty
#   C:\kestrelvin-link-fixture\tree\own.txt, tree\sub\s.txt
#   C:\kestrelvin-link-fixture\tree\dirlink   -> ..\outside
#   C:\kestrelvin-link-fixture\tree\filelink  -> ..\outside\keep.txt
#   C:\kestrelvin-link-fixture\tree\emptylink -> ..\outside\empty
#   C:\kestrelvin-link-fixture\toplink        -> outside
set -eu
: "${WINE:?run this through tests/wine-run}" "${WINEPREFIX:?run this through tests/wine-run}"
exe=$1; shift

# Only ever inside a prefix that tests/wine-run made for this run.
case $WINEPREFIX in
  */kestrelvin-wine.*/prefix) ;;
  *) echo "refusing to lay out links in $WINEPREFIX: not a tests/wine-run prefix" >&2; exit 1 ;;
esac

base=$WINEPREFIX/drive_c/kestrelvin-link-fixture
rm -rf -- "$base"
mkdir -p "$base/outside/inner" "$base/outside/empty" "$base/tree/sub"
echo keep >"$base/outside/keep.txt"
echo deep >"$base/outside/inner/deep.txt"
echo own >"$base/tree/own.txt"
echo sub >"$base/tree/sub/s.txt"
ln -s ../outside "$base/tree/dirlink"
ln -s ../outside/keep.txt "$base/tree/filelink"
ln -s ../outside/empty "$base/tree/emptylink"
ln -s outside "$base/toplink"

# The program under test through its own loader (tests/wine-run).
exec "${KESTRELVIN_APP_LOADER:-$WINE}" "$exe" "$@"
