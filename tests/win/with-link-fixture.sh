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
#   C:\kestrelvin-link-fixture\emptytop       -> outside\emptytop (an empty folder)
#
# Look-alikes, names that differ from the tree's only by dots and spaces at
# their end, which Wine drops from the names it gives. Beside "spaced\in",
# "in " and "in.." hold sentinel files that links in "in" lead to; in "in"
# also a real folder "dot." with a file (a legitimate name ending in a dot).
# Beside "dotted\in", "in." holds one:
#   C:\kestrelvin-link-fixture\alike\spaced\in\own.txt, in\dot.\inner.txt
#   C:\kestrelvin-link-fixture\alike\spaced\in\g.txt -> "..\in \g.txt"
#   C:\kestrelvin-link-fixture\alike\spaced\in\h.txt -> ..\in..\h.txt
#   C:\kestrelvin-link-fixture\alike\dotted\in\own.txt
#   C:\kestrelvin-link-fixture\alike\dotted\in\f.txt -> ..\in.\f.txt
# Beside "sibling\in", a file whose name is the folder's, "_" and the name
# of a link in it that leads there: Wine names the file as long as the link.
#   C:\kestrelvin-link-fixture\alike\sibling\in\own.txt, sibling\in_x
#   C:\kestrelvin-link-fixture\alike\sibling\in\x -> ..\in_x
# A tree reached through a link higher up:
#   C:\kestrelvin-link-fixture\uplink -> real, real\top\own.txt, real\top\sub\s.txt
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
mkdir -p "$base/outside/emptytop"
ln -s outside/emptytop "$base/emptytop"
spaced=$base/alike/spaced dotted=$base/alike/dotted
mkdir -p "$spaced/in/dot." "$spaced/in " "$spaced/in.." "$dotted/in" "$dotted/in."
echo own >"$spaced/in/own.txt"
echo inner >"$spaced/in/dot./inner.txt"
echo g >"$spaced/in /g.txt"
echo h >"$spaced/in../h.txt"
ln -s "../in /g.txt" "$spaced/in/g.txt"
ln -s ../in../h.txt "$spaced/in/h.txt"
echo own >"$dotted/in/own.txt"
echo f >"$dotted/in./f.txt"
ln -s ../in./f.txt "$dotted/in/f.txt"
sibling=$base/alike/sibling
mkdir -p "$sibling/in"
echo own >"$sibling/in/own.txt"
echo x >"$sibling/in_x"
ln -s ../in_x "$sibling/in/x"
mkdir -p "$base/real/top/sub"
echo own >"$base/real/top/own.txt"
echo sub >"$base/real/top/sub/s.txt"
ln -s real "$base/uplink"

# Where the 32-bit loader is emulated, the deletion of a folder pending
# deletion as its last handle closes has crashed the emulated side of Wine
# under qemu-user 7.2 (a segmentation fault, "stack smashing detected"):
# that one test, which Wine skips anyway, is left out there, unless a
# filter is given.
if [ "${KESTRELVIN_WINE_LOADER:-}" = emulated ] && [ "${KESTRELVIN_APP_LOADER:-}" = "${KESTRELVIN_WINE32:-}" ]; then
  export GTEST_FILTER=${GTEST_FILTER:--WinStorage.AFolderPendingDeletionCountsAsGone}
fi

# The program under test through its own loader (tests/wine-run).
exec "${KESTRELVIN_APP_LOADER:-$WINE}" "$exe" "$@"
